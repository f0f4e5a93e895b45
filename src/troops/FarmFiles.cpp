/*
 * Turns a village's task rows into numbered text files and back. Saving converts each row with
 * FarmTaskFileBytes, names it with FarmTaskFilePath and moves on to higher numbers while the file
 * in the way is one a load would step over. Loading walks the numbers from 1 to the first gap and
 * hands the bytes to FarmRowFromFileBytes. Both directions must agree on names and on which files
 * are passed over, or a load followed by a save would move rows to other files. A failed read or
 * write becomes a log line in the report, and the walk goes on.
 */
#include "troops/FarmFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/Encoding.h"
#include "util/Files.h"

namespace velmo::troops {

using namespace util;

namespace {

// The byte is unsigned because UTF-8 sequences use bytes from 0x80 up: as negative signed chars
// they would pass `c < 0x20` and be replaced.
bool IsForbiddenByte(unsigned char c) {
    if (c < 0x20 || c == 0x7F) {
        return true;
    }
    switch (c) {
        case '/':
        case '\\':
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
        case '#':  // reserved as the separator before the row number
            return true;
        default:
            return false;
    }
}

}  // namespace

// One pass over the bytes, and replaced text is not looked at again: "a..b" gives "a_b" and "..."
// gives "_.". Bytes of other multi-byte characters are copied unchanged.
std::string FarmFileSafeName(std::string_view name) {
    std::string safe;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsForbiddenByte(c)) {
            safe += '_';
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // The UTF-8 form of the control characters U+0080..U+009F.
            safe += '_';
            ++i;
        } else if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
            safe += '_';
            ++i;
        } else {
            safe += name[i];
        }
    }
    // ".." needs no case here, since the loop has already turned it into "_".
    if (safe.empty() || safe == ".") {
        return "_";
    }
    return safe;
}

namespace {

bool EndsInDigit(std::string_view text) {
    return !text.empty() && text.back() >= '0' && text.back() <= '9';
}

std::string FileName(std::string_view base, int32_t row) {
    return std::string(kFarmDirectory) + "/" + std::string(base) + std::to_string(row) + ".txt";
}

// Lines at CR LF, a lone CR or a lone LF; a last line without an ending counts.
std::vector<std::string_view> SplitAnyLineEnd(std::string_view text) {
    // The views point into `text`, so its bytes must outlive the returned vector.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        // Empty pieces are kept: "a\r\n\r\nb" gives "a", "" and "b", so later lines stay with
        // their cells.
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    // After a final line ending `start` equals the size, so no extra empty line is added.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Works on a copy, so the caller's row is unchanged. Each break byte is replaced by itself: CR LF
// becomes two blanks.
std::string OneLine(std::string cell) {
    for (char& c : cell) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return cell;
}

std::string WriteFailedLine(const std::string& path, FileState state) {
    std::string line = "Не удалось записать файл задания на фарм: " + path;
    // The sentence already says that the write failed, so only other states add their text.
    if (state != FileState::WriteFailed) {
        line += " (" + FileStateText(state, kFarmFileCap) + ")";
    }
    return line;
}

std::string ReadFailedLine(const std::string& path, FileState state) {
    return "Не удалось прочитать файл задания на фарм: " + path + " (" + FileStateText(state, kFarmFileCap) +
           ")";
}

// A file that a load skips (it exists, but is no file that can be read): a save passes over its
// number instead of writing there, so the rows keep the numbers a load gave them.
bool LoadSkips(FileState state) {
    // Missing is not in the set because it ends a load. WriteFailed is not either: that row is
    // reported as failed and uses up its number.
    return state == FileState::Unreadable || state == FileState::NotRegular || state == FileState::TooLarge;
}

// A save passes over at most this many such files in a row before it gives the row up.
constexpr int kMaxPassedOver = 100;

// Whether the plain-form file `path` could belong to another village of the table: a village whose
// safe name, followed by some row number, gives the same file name.
std::string OtherWriter(const std::string& path, std::string_view villageName,
                        const std::vector<std::string>& tableNames) {
    const std::string prefix = std::string(kFarmDirectory) + "/";
    // `path` must come from FileName, as both ends are cut off unchecked: "farm/Alpha11.txt"
    // leaves "Alpha11".
    const std::string stem = path.substr(prefix.size(), path.size() - prefix.size() - 4);  // less ".txt"
    for (const std::string& other : tableNames) {
        // Compares the raw names, so another village with the same safe name is still examined.
        if (other == villageName) {
            continue;
        }
        const std::string safe = FarmFileSafeName(other);
        // At least one character must follow the safe name, which also makes number.front() below
        // valid.
        if (stem.size() <= safe.size() || stem.compare(0, safe.size(), safe) != 0) {
            continue;
        }
        const std::string_view number = std::string_view(stem).substr(safe.size());
        // Rows count from 1 and std::to_string writes no leading zeros, so "Alpha01" cannot be a
        // row of "Alpha".
        if (number.front() != '0' &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return other;
        }
    }
    return {};
}

}  // namespace

std::string FarmTaskFilePath(std::string_view villageName, int32_t row) {
    std::string base = FarmFileSafeName(villageName);
    // Tested on the safe name, the text that really stands before the number.
    if (EndsInDigit(base)) {
        base += '#';
    }
    return FileName(base, row);
}

std::string PlainFarmTaskFilePath(std::string_view villageName, int32_t row) {
    return FileName(FarmFileSafeName(villageName), row);
}

std::string FarmTaskFileBytes(const FarmRow& row) {
    std::string bytes;
    for (const std::string& cell : row) {
        bytes += Utf8ToCp1251(OneLine(cell));
        bytes += "\r\n";
    }
    return bytes;
}

FarmRow FarmRowFromFileBytes(std::string_view bytes) {
    FarmRow row;
    const std::vector<std::string_view> lines = SplitAnyLineEnd(bytes);
    for (size_t k = 0; k < lines.size() && k < row.size(); ++k) {
        // An empty cell is saved as an empty line and so comes back as " ".
        row[k] = lines[k].empty() ? std::string(" ") : Cp1251ToUtf8(lines[k]);
    }
    return row;
}

FarmSaveReport SaveFarmTaskFiles(std::string_view villageName, const FarmTaskRows& taskRows) {
    FarmSaveReport report;
    std::error_code error;
    // This overload reports through `error` instead of throwing, and an existing directory is no
    // error. After a failure the rows are still tried, each with its own result.
    std::filesystem::create_directories(std::string(kFarmDirectory), error);
    if (error) {
        report.logLines.push_back("Не удалось создать папку " + std::string(kFarmDirectory));
    }
    // `number` goes into the file name while `k` counts rows. With file 2 unreadable, rows 1, 2
    // and 3 go to files 1, 3 and 4.
    int32_t number = 1;
    for (size_t k = 1; k <= taskRows.size(); ++k, ++number) {
        FarmFileResult file;
        file.row = static_cast<int32_t>(k);
        const std::string bytes = FarmTaskFileBytes(taskRows[k - 1]);
        FileState state = FileState::Ok;
        for (int passed = 0;; ++number, ++passed) {
            file.path = FarmTaskFilePath(villageName, number);
            state = WriteFileWhole(file.path, bytes, {0644, kFarmFileCap});
            // Ends on success, on an ordinary write failure, or when a hundred files were passed
            // and the next is blocked too; that last state then marks the row as failed.
            if (!LoadSkips(state) || passed == kMaxPassedOver) {
                break;
            }
            report.logLines.push_back("Файл задания на фарм " + file.path + " оставлен как есть (" +
                                      FileStateText(state, kFarmFileCap) + "), его номер пропущен");
        }
        file.ok = state == FileState::Ok;
        if (!file.ok) {
            report.logLines.push_back(WriteFailedLine(file.path, state));
        }
        report.files.push_back(std::move(file));
    }
    return report;
}

FarmLoadReport LoadFarmTaskFiles(std::string_view villageName, const std::vector<std::string>& tableNames) {
    FarmLoadReport report;
    std::error_code error;
    // The two forms are equal unless the safe name ends in a digit, and then the disk is not
    // asked. symlink_status looks at a link itself, so a dangling link counts as present, as does
    // a lookup that fails for a reason other than absence.
    const bool currentForm =
        FarmTaskFilePath(villageName, 1) == PlainFarmTaskFilePath(villageName, 1) ||
        std::filesystem::symlink_status(FarmTaskFilePath(villageName, 1), error).type() !=
            std::filesystem::file_type::not_found;
    for (int32_t k = 1;; ++k) {
        FarmFileResult file;
        // The number in the file name, not an index into `rows`, which has no gaps: with file 2
        // unreadable, file 3 becomes rows[1].
        file.row = k;
        file.path = currentForm ? FarmTaskFilePath(villageName, k) : PlainFarmTaskFilePath(villageName, k);
        const FileRead read = ReadFileChecked(file.path, kFarmFileCap);
        if (read.state == FileState::Missing) {
            break;
        }
        // Comes after the test for Missing, so a number without a file ends the load without a
        // line about another village.
        if (!currentForm) {
            if (const std::string other = OtherWriter(file.path, villageName, tableNames); !other.empty()) {
                report.logLines.push_back("Файл задания на фарм " + file.path +
                                          " не загружен: его могла записать деревня " + other);
                break;
            }
        }
        file.ok = read.state == FileState::Ok;
        if (file.ok) {
            report.rows.push_back(FarmRowFromFileBytes(read.bytes));
        } else {
            report.logLines.push_back(ReadFailedLine(file.path, read.state));
        }
        report.files.push_back(std::move(file));
    }
    return report;
}

}  // namespace velmo::troops
