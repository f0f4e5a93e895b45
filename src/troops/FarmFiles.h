#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "troops/FarmRow.h"

namespace velmo::troops {

// The farm task files: one file per task row in the directory "farm" below the current directory,
// six lines (the row's cells in column order), each ended by CR LF, Windows-1251 on disk and UTF-8
// in memory.
//
// File names. The village name comes from the server, so it is made safe before it becomes part
// of a path: every "/", "\", NUL, control character, character of <>:"|?* and "#" becomes "_", as
// does every "..", and a name left empty, "." or ".." becomes "_". A row's file is then
// "farm/" + safe name + row + ".txt", as the files have always been named, except for a name that
// ends in a digit: there "#" stands between name and row ("farm/Alpha1#2.txt"), so that row 2 of
// Alpha1 and row 12 of Alpha never share a file. Since no safe name holds "#", two different safe
// names never share a file. (Names that differ only in replaced characters, "a/b" and "a_b", do.)

inline constexpr std::string_view kFarmDirectory = "farm";

// The largest task file read: six cells, far below this in any real file.
inline constexpr size_t kFarmFileCap = size_t{1} << 20;

// The village name as it may stand in a file name.
std::string FarmFileSafeName(std::string_view villageName);

// The file a save writes for task row `row` (1-based).
std::string FarmTaskFilePath(std::string_view villageName, int32_t row);

// The file as it was named before the "#" separator: "farm/" + safe name + row + ".txt". Read when
// a village has no file in the current form. (For a name that needed no replacing, this is exactly
// the file the program has always written.)
std::string PlainFarmTaskFilePath(std::string_view villageName, int32_t row);

// A row's file contents: its six cells, Windows-1251, each followed by CR LF. A line break inside a
// cell (a target name from the server may hold one) becomes a blank, so the file keeps six lines.
std::string FarmTaskFileBytes(const FarmRow& row);

// A row from a file's contents: lines end at CR LF, a lone CR or a lone LF, and a last line
// without an ending counts. Line k fills cell k; an empty line gives a single blank " "; cells
// without a line stay empty; lines beyond the sixth are dropped.
FarmRow FarmRowFromFileBytes(std::string_view bytes);

// The outcome for one task row's file.
struct FarmFileResult {
    int32_t row = 0;
    std::string path;
    bool ok = false;
};

struct FarmSaveReport {
    std::vector<FarmFileResult> files;  // one per task row, in row order
    std::vector<std::string> logLines;  // one per failure
};

// SaveFarmTask: creates "farm" when missing and writes task row k (index k - 1) to its file, whole
// or not at all. A row that cannot be written (the file is write-protected, the write failed) is
// logged and the remaining rows are still written. A file that a load skips (unreadable, no regular
// file, larger than kFarmFileCap) is left alone and its number passed over, with a line: the row
// goes to the next number, so the rows after it keep the numbers a load gave them and a later load
// brings no row twice. Files of higher row numbers from an earlier save stay as they are.
FarmSaveReport SaveFarmTaskFiles(std::string_view villageName, const FarmTaskRows& taskRows);

struct FarmLoadReport {
    FarmTaskRows rows;                  // the task rows read, in row order
    std::vector<FarmFileResult> files;  // one per file found, readable or not
    std::vector<std::string> logLines;  // one per file that exists but cannot be read
};

// LoadFarmTask: reads the files for rows 1, 2, ... until the first row that has no file. The
// current naming is used when row 1 has a file of that form; otherwise the plain naming, so files
// written before the separator was introduced are still read, but never a plain file that another
// village of `tableNames` (the whole village table) could have written: "Alpha" with twelve rows
// writes farm/Alpha11.txt, which is also the plain name of row 1 of "Alpha1". The load stops there
// with a line naming that village. A file that exists but cannot be read (or is no regular file,
// or is larger than kFarmFileCap) is logged and left out, and the rows after it are still read.
FarmLoadReport LoadFarmTaskFiles(std::string_view villageName,
                                 const std::vector<std::string>& tableNames = {});

}  // namespace velmo::troops
