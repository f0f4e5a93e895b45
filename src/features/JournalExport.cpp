/*
 * Gathers the journal's events from a time span into one CSV text in memory, then hands it to a
 * single file write. Cells are escaped first and joined into lines afterwards, so the joining step
 * relies on its callers. Failures come back as a message, and an empty string means success.
 */
#include "features/JournalExport.h"

#include <cerrno>

#include "features/Journal.h"
#include "util/DateTime.h"
#include "util/Files.h"
#include "util/JournalEvent.h"

namespace velmo::features {

using util::JournalEvent;

// A leading apostrophe makes spreadsheets take the cell as text, not a formula. It is added before
// quoting, so it lands inside the quotes: =a"b becomes "'=a""b".
std::string CsvCell(std::string_view text) {
    std::string cell;
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
        cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += (i == 0 ? "" : ",") + cells[i];
    }
    return line + "\r\n";
}

std::string ExportJournalCsv(Journal& journal, double from, double to, const std::string& path) {
    if (!journal.isOpen()) {
        return "Журнал не ведётся: выгружать нечего";
    }
    std::string text = CsvLine({"время", "событие", "номер деревни", "деревня", "что", "слот", "уровень",
                                "дерево", "глина", "железо", "зерно", "подробности"});
    const auto number = [](int value) { return std::to_string(value); };
    const bool read = journal.ForEachEvent(from, to, [&](const JournalEvent& e) {
        // Numbers skip CsvCell, which would put an apostrophe before a negative one; a village
        // below 0 leaves its cell empty.
        text += CsvLine({CsvCell(util::DateTimeText(e.time)), CsvCell(util::JournalKindText(e.kind)),
                         e.village < 0 ? std::string() : number(e.village), CsvCell(e.villageName),
                         CsvCell(e.subject), number(e.slot), number(e.level), number(e.cost[0]),
                         number(e.cost[1]), number(e.cost[2]), number(e.cost[3]), CsvCell(e.detail)});
        return true;
    });
    // Rows gathered before a failed read are dropped, so no partial export is written.
    if (!read) {
        return "Журнал не прочитан: файл не записан";
    }
    // Cleared so that a leftover error from an earlier call is not reported as the reason for this
    // write failing.
    errno = 0;
    const util::FileState state = util::WriteFileWhole(path, text);
    if (state != util::FileState::Ok) {
        return "Файл " + path + " не записан: " +
               (state == util::FileState::WriteFailed && errno != 0 ? util::WriteErrorText(errno)
                                                                    : util::FileStateText(state));
    }
    return {};
}

}  // namespace velmo::features
