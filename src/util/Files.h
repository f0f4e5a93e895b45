#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files are written whole or not at all: a temporary file beside the target is written,
// flushed and renamed over it, so a crash or a full disk never leaves a cut file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Lines of a text as the program's files hold them: split at LF, a CR before it dropped.
// A final line without an ending is kept; an empty text gives no line.
std::vector<std::string> SplitLines(std::string_view text);

// Lines joined with CR LF after each.
std::string JoinCrLf(const std::vector<std::string>& lines);
