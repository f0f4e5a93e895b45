/*
 * Turns the running build tasks, farm table rows and farm entries into lines of text and back, and
 * keeps them on disk between runs. On the way out, a timer tick calls Save, which collects the
 * live state, formats it and writes it only when the text differs from the last one written. On
 * the way in, ResumeAfterInitialization reads the file, parses it as a whole and applies what
 * still matches the present villages. The `keeping` flag gates each write: it is off until that
 * call, and goes off again after an unreadable file or Stop.
 */
#include "features/TaskResume.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

#include <QTimer>

#include "features/AccountModel.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "util/Context.h"
#include "util/Files.h"

namespace velmo::features {

using troops::FarmPhase;
using troops::FarmRow;
using troops::FarmSendMode;
using troops::kFarmColumns;
using troops::TFarmTask;
using util::FileRead;
using util::FileState;

namespace {

// The first line must equal this exactly, so changing it makes the parser refuse files written
// before the change.
constexpr std::string_view kHeader = "velmo_bot tasks 1";

// Keeps the characters that structure the file out of a field. '%' has to be escaped too, or a
// text that really holds "%3B" would come back as ';'. For example, "a;5%" becomes "a%3B5%25".
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '%':
                out += "%25";
                break;
            case ';':
                out += "%3B";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses Escaped, though it takes any two hex digits after '%', not just the four codes written
// there. A '%' without two hex digits gives nothing, which makes the parser refuse the whole text.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2
        // refuses it before anything past the end is read.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        // The end check catches a half-read pair: "%2G" parses as 2 without an error but stops one
        // character early.
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) {
            return std::nullopt;
        }
        out += static_cast<char>(value);
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
    }
    return out;
}

// Without a format, to_chars gives the shortest text that reads back as the same double, with a
// point whatever the locale. So times survive the round trip exactly, and an unchanged value gives
// unchanged text for Save to compare.
std::string Number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// True only when the number takes up the whole text: "", " 5", "+5" and "12x" all fail. After
// "12x" the value already holds 12, so callers must not use it on false.
template <typename T>
bool Parse(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits at each semicolon and keeps empty fields: "a;;b" gives three, and an empty line gives
// one. The results are views into `line`, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t semicolon = line.find(';', start);
        fields.push_back(line.substr(
            start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
        if (semicolon == std::string_view::npos) {
            return fields;
        }
        start = semicolon + 1;
    }
}

std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ";") + fields[i];
    }
    return line;
}

// The village part of a line: its place and its name.
bool ParseVillage(const std::vector<std::string_view>& fields, int& village, std::string& name) {
    // A line with fewer than three fields leaves `text` empty, and the test below then stops
    // before it touches fields[1].
    std::optional<std::string> text = fields.size() > 2 ? Unescaped(fields[2]) : std::nullopt;
    if (!text || !Parse(fields[1], village) || village < 0) {
        return false;
    }
    name = std::move(*text);
    return true;
}

// Reads an entry line of exactly 14 fields; the first three (kind, village, name) were already
// handled by ParseVillage. The indexes here must stay in step with the order in which ResumeText
// joins them.
std::optional<TFarmTask> ParseEntry(const std::vector<std::string_view>& f, int village) {
    if (f.size() != 14) {
        return std::nullopt;
    }
    TFarmTask entry;
    entry.villageIndex = village;
    int mode = 0;
    int phase = 0;
    const std::optional<std::string> target = Unescaped(f[8]);
    const std::optional<std::string> sentTarget = Unescaped(f[9]);
    const std::optional<std::string> taskText = Unescaped(f[13]);
    // Mode and phase are held to 0..1 and 0..2 here because they are cast to enums below; a new
    // enum value needs its limit raised, or files holding it count as damaged.
    const bool read = Parse(f[3], mode) && mode >= 0 && mode <= 1 && Parse(f[4], phase) && phase >= 0 &&
                      phase <= 2 && Parse(f[5], entry.row) && Parse(f[6], entry.rowCount) &&
                      Parse(f[7], entry.dueTime) && target && sentTarget && Parse(f[10], entry.sent.x) &&
                      Parse(f[11], entry.sent.y) && Parse(f[12], entry.sent.travelDays) && taskText;
    if (!read) {
        return std::nullopt;
    }
    entry.sendMode = static_cast<FarmSendMode>(mode);
    entry.phase = static_cast<FarmPhase>(phase);
    entry.target = *target;
    entry.sent.target = *sentTarget;
    entry.sent.taskText = *taskText;
    return entry;
}

}  // namespace

std::string ResumeText(const ResumeState& state) {
    std::vector<std::string> lines{std::string(kHeader)};
    for (const ResumedBuild& b : state.builds) {
        lines.push_back(
            Join({"build", std::to_string(b.village), Escaped(b.name), b.autoMode ? "auto" : "queue"}));
    }
    for (const ResumedFarmRows& farm : state.farms) {
        // A village's rows go out on consecutive lines, which the parser relies on to group them
        // again. A village with no rows leaves no line.
        for (const FarmRow& row : farm.rows) {
            std::vector<std::string> fields{"farm", std::to_string(farm.village), Escaped(farm.name)};
            for (const std::string& cell : row) {
                fields.push_back(Escaped(cell));
            }
            lines.push_back(Join(fields));
        }
    }
    for (const ResumedEntry& e : state.entries) {
        const TFarmTask& t = e.entry;
        lines.push_back(
            Join({"entry", std::to_string(t.villageIndex), Escaped(e.name),
                  std::to_string(static_cast<int>(t.sendMode)), std::to_string(static_cast<int>(t.phase)),
                  std::to_string(t.row), std::to_string(t.rowCount), Number(t.dueTime), Escaped(t.target),
                  Escaped(t.sent.target), std::to_string(t.sent.x), std::to_string(t.sent.y),
                  Number(t.sent.travelDays), Escaped(t.sent.taskText)}));
    }
    return util::JoinCrLf(lines);
}

// All or nothing: one bad line drops everything read so far, so Apply never gets half a file.
std::optional<ResumeState> ParseResumeText(std::string_view text) {
    const std::vector<std::string> lines = util::SplitLines(text);
    if (lines.empty() || lines.front() != kHeader) {
        return std::nullopt;
    }
    ResumeState state;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        // The fields point into lines[i], which stays unchanged for the whole loop.
        const std::vector<std::string_view> f = Fields(lines[i]);
        int village = 0;
        std::string name;
        if (!ParseVillage(f, village, name)) {
            return std::nullopt;
        }
        if (f[0] == "build" && f.size() == 4 && (f[3] == "queue" || f[3] == "auto")) {
            state.builds.push_back({village, name, f[3] == "auto"});
        } else if (f[0] == "farm" && f.size() == 3 + kFarmColumns) {
            FarmRow row;
            for (int col = 0; col < kFarmColumns; ++col) {
                std::optional<std::string> cell = Unescaped(f[3 + col]);
                if (!cell) {
                    return std::nullopt;
                }
                row[col] = std::move(*cell);
            }
            // Starts a new group when the village differs from that of the last farm line: lines
            // for villages 0, 0, 2 give two groups, with two rows and one row.
            if (state.farms.empty() || state.farms.back().village != village) {
                state.farms.push_back({village, name, {}});
            }
            state.farms.back().rows.push_back(std::move(row));
        } else if (f[0] == "entry") {
            std::optional<TFarmTask> entry = ParseEntry(f, village);
            if (!entry) {
                return std::nullopt;
            }
            state.entries.push_back({name, std::move(*entry)});
        } else {
            return std::nullopt;
        }
    }
    return state;
}

// Makes the timer but doesn't start it; ResumeAfterInitialization does that. The timer is a child
// of this object and is deleted with it.
TaskResume::TaskResume(util::Context& context, AccountModel& model, BuildAutomation& build,
                       FarmAutomation& farm, std::function<bool()> enabled)
    : ctx(context), accountModel(model), building(build), farming(farm), resumeEnabled(std::move(enabled)) {
    saveTimer = new QTimer(this);
    saveTimer->setObjectName(QStringLiteral("ResumeSaveTimer"));
    saveTimer->setInterval(kSaveIntervalMs);
    // The result is dropped: after a failed write `written` keeps its old text, so the next tick
    // tries again.
    connect(saveTimer, &QTimer::timeout, this, [this] { Save(); });
}

// Takes a snapshot of the live state, with each village's name beside its place so that Apply can
// check both.
ResumeState TaskResume::Collect() const {
    ResumeState state;
    const util::GameState& records = ctx.state;
    // The smallest of the three counts, so that an index below it is valid in the records and has
    // a page.
    const int villages = std::min({static_cast<int>(records.villageCount),
                                   static_cast<int>(records.villages.size()), accountModel.villagePages()});
    const std::vector<construction::TBuildTask>& tasks = building.buildTasks();
    for (int v = 0; v < villages; ++v) {
        const std::string& name = records.villages[v].name;
        // The task list may be shorter than the village list, so its size is checked before
        // tasks[v] is used.
        if (v < static_cast<int>(tasks.size()) && building.isRunning(v)) {
            state.builds.push_back({v, name, tasks[v].mode == construction::kBuildAutoMode});
        }
        const std::vector<FarmRow>& rows = accountModel.page(v).farmRows;
        // A table with no rows counts as blank too, as all_of is true for an empty range. Blank
        // tables get no lines.
        const bool blank = std::all_of(rows.begin(), rows.end(), [](const FarmRow& row) {
            return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
        });
        if (!blank) {
            state.farms.push_back({v, name, rows});
        }
    }
    for (const TFarmTask& entry : farming.farmTasks()) {
        // The name is looked up by this index, so an entry outside the known villages is left out.
        if (entry.villageIndex >= 0 && entry.villageIndex < villages) {
            state.entries.push_back({records.villages[entry.villageIndex].name, entry});
        }
    }
    return state;
}

void TaskResume::Apply(const ResumeState& state) {
    const util::GameState& records = ctx.state;
    const int villages = std::min({static_cast<int>(records.villageCount),
                                   static_cast<int>(records.villages.size()), accountModel.villagePages()});
    // The range is checked before the name is looked up. A village saved as number 2 that now
    // stands at number 1 matches nothing, and its tasks are skipped.
    const auto matches = [&records, villages](int v, const std::string& name) {
        return v >= 0 && v < villages && records.villages[v].name == name;
    };
    for (const ResumedFarmRows& farm : state.farms) {
        if (!matches(farm.village, farm.name) || farm.rows.empty()) {
            continue;
        }
        // One more than the saved rows, because the table's row 0 is its header: three saved rows
        // need a count of 4 and fill rows 1 to 3.
        accountModel.setRowCount(farm.village, VillageGrid::FarmTasks,
                                 static_cast<int>(farm.rows.size()) + 1);
        for (size_t r = 0; r < farm.rows.size(); ++r) {
            for (int col = 0; col < kFarmColumns; ++col) {
                accountModel.setCellText(farm.village, VillageGrid::FarmTasks, col, static_cast<int>(r) + 1,
                                         farm.rows[r][col]);
            }
        }
    }
    for (const ResumedBuild& b : state.builds) {
        if (matches(b.village, b.name)) {
            building.ResumeBuildTask(b.village, b.autoMode);
            ctx.log.LogLine("Деревня: " + b.name + ". " + std::string(kBuildResumedLine));
        }
    }
    // Grouped by village so that RestoreEntries and the log line come once for each; within a
    // village the entries keep their order in the file.
    std::map<int, std::vector<TFarmTask>> entries;
    for (const ResumedEntry& e : state.entries) {
        if (matches(e.entry.villageIndex, e.name)) {
            entries[e.entry.villageIndex].push_back(e.entry);
        }
    }
    for (const auto& [v, list] : entries) {
        farming.RestoreEntries(list);
        ctx.log.LogLine("Деревня: " + records.villages[v].name + ". " + std::string(kFarmResumedLine));
    }
}

void TaskResume::ResumeAfterInitialization() {
    // Set first because the Save at the end does nothing without it; only the unreadable-file
    // branch takes it back.
    keeping = true;
    if (resumeEnabled && resumeEnabled()) {
        const FileRead read = util::ReadFileChecked(kResumeFileName);
        if (read.state == FileState::Ok) {
            if (const std::optional<ResumeState> state = ParseResumeText(read.bytes)) {
                Apply(*state);
            } else {
                // Moved away because the Save below writes a new file under the old name. The
                // error_code form of rename reports a failure instead of throwing, and the log
                // line names the new file only when the move worked.
                const std::string aside = std::string(kResumeFileName) + ".damaged";
                std::error_code error;
                std::filesystem::rename(kResumeFileName, aside, error);
                ctx.log.LogLine("Файл " + std::string(kResumeFileName) + " повреждён" +
                                (error ? "" : " и отложен как " + aside) + "; задания не возобновлены");
            }
        } else if (read.state != FileState::Missing) {
            // A file that is there but cannot be read is never replaced by what this run knows.
            ctx.log.LogLine("Файл " + std::string(kResumeFileName) + " не прочитан (" +
                            util::FileStateText(read.state) + "); задания не возобновлены и не сохраняются");
            // Leaves without saving; if the timer still runs from an earlier Initialization, its
            // ticks reach Save and change nothing.
            keeping = false;
            return;
        }
    }
    // The text always has its header line, so it never equals an empty `written`, and the Save
    // below writes even when no task runs.
    written.clear();
    Save();
    saveTimer->start();
}

bool TaskResume::Save() {
    if (!keeping) {
        return false;
    }
    const std::string text = ResumeText(Collect());
    if (text == written) {
        return true;
    }
    if (!util::WriteFileAtomically(kResumeFileName, text)) {
        return false;
    }
    // Updated only after a successful write, so a failed one isn't mistaken for saved.
    written = text;
    return true;
}

// The order matters: once `keeping` is off, Save returns without writing.
void TaskResume::Stop() {
    Save();
    keeping = false;
    saveTimer->stop();
}

}  // namespace velmo::features
