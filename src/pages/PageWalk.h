#pragma once

#include <cstddef>
#include <string_view>

namespace velmo::pages {

// Small moves over a page view that the readers share besides CutBetween. Where a reader drops
// a number of characters, it counts characters: pages are UTF-8 in memory, and a Cyrillic letter
// is one character although it takes two bytes.

// Drops the first `count` characters of `view` (all of it when shorter).
void DropCharacters(std::string_view& view, std::size_t count);

// Drops everything up to and including the first character of the first `marker`, so the view
// starts inside the marker; leaves the view alone when the marker is absent.
void DropThroughFirstCharacterOf(std::string_view& view, std::string_view marker);

// Drops everything up to and including the first `marker`; when the marker is absent, drops the
// first `fallbackCount` characters instead.
void DropThrough(std::string_view& view, std::string_view marker, std::size_t fallbackCount);

// True when `text` occurs in `source`; an empty text occurs nowhere.
bool Contains(std::string_view source, std::string_view text);

}  // namespace velmo::pages
