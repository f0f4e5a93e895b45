#pragma once

#include <optional>
#include <string_view>

namespace velmo::pages {

// The building page (build.php?id=N) as a construction attempt cuts it: the link that starts the
// next level, and on an empty place's page the entry of one new building. Both answers view the
// page they were cut from; nothing is copied.

// The query of the link that starts a construction: the text after the first "dorf1.php?" (a
// field's page, `field` true) or "dorf2.php?" (a centre building's page or a new building's entry)
// up to the first `">` after it, e.g. "a=20&amp;c=4a1". Empty when the marker is missing or the
// link is cut off before its `">`; an empty answer means the page offers no construction.
std::string_view ConstructionLink(std::string_view page, bool field);

// The entry of the new building named `name` on an empty place's page (see build-gid0.html): from
// the byte after the first byte of the first occurrence of `name` up to the next "<h2>", which heads
// the next building, or to the end of the page after the last one. Starting one byte in is the cut
// the attempt has always made; what is read from the entry, its cost table and link, lies after the
// name. Nothing when `name` is empty or does not occur.
std::optional<std::string_view> NewBuildingSection(std::string_view page, std::string_view name);

}  // namespace velmo::pages
