#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::features {

class Journal;

// One cell of a CSV line (RFC 4180): quoted when it holds a comma, a quote or a line break, its
// quotes doubled. A text cell that starts with '=', '+', '-' or '@' gets a leading apostrophe, so a
// spreadsheet shows it instead of running it as a formula (a target at "-38|30" stays text).
std::string CsvCell(std::string_view text);
// Cells joined with commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& cells);

// Writes the journal's events with time in [from, to) to `path` as CSV (UTF-8, a header row), whole
// or not at all. Empty on success, else why nothing was written, in Russian.
std::string ExportJournalCsv(Journal& journal, double from, double to, const std::string& path);

}  // namespace velmo::features
