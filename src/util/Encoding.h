#pragma once

#include <string>
#include <string_view>

namespace velmo::util {

// The program's files are Windows-1251 on disk and UTF-8 in memory; these convert at that boundary.

// A character Windows-1251 lacks becomes '?'; invalid UTF-8 bytes become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// Invalid UTF-8 sequences replaced by U+FFFD, so a page text is always valid UTF-8.
std::string SanitizeUtf8(std::string_view bytes);
// The same in place: valid text is left as it is, without a copy.
void MakeValidUtf8(std::string& text);

// The text as it comes back from a Windows-1251 file: what the code page lacks has become '?'.
// Texts that must match after a round trip (a village name in the option file) are compared in
// this form.
std::string ThroughCp1251(std::string_view utf8);

// Whether Windows-1251 holds every character of the text, so that it comes back unchanged.
bool FitsCp1251(std::string_view utf8);

}  // namespace velmo::util
