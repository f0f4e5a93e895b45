#pragma once

#include <string>
#include <string_view>

// The program's files are Windows-1251 on disk and UTF-8 in memory; these convert at that boundary.

// A character Windows-1251 lacks becomes '?'; invalid UTF-8 bytes become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// Invalid UTF-8 sequences replaced by U+FFFD, so a page text is always valid UTF-8.
std::string SanitizeUtf8(std::string_view bytes);
