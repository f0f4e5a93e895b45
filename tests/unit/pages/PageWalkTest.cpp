/*
 * Checks the helpers that walk through a page by shortening a string_view from the front, plus a
 * search for a piece of text. The Drop functions change the view they are given and leave the text
 * behind it alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "pages/PageWalk.h"

using velmo::pages::Contains;
using velmo::pages::DropCharacters;
using velmo::pages::DropThrough;
using velmo::pages::DropThroughFirstCharacterOf;

struct DropCase {
    const char* name;
    std::string text;
    std::size_t count;
    std::string expected;
};

// A Cyrillic letter takes two bytes in UTF-8, so dropping three characters of the second text
// removes five bytes.
TEST(DropCharacters, CountsCharactersNotBytes) {
    // clang-format off
    const DropCase kCases[] = {
        {"ascii",                "<td>name", 4,  "name"},
        {"cyrillic",             "ЖЖab",     3,  "b"},
        {"more than the text",   "Жa",       10, ""},
        {"nothing",              "abc",      0,  "abc"},
    };
    // clang-format on
    for (const DropCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string_view view = c.text;
        DropCharacters(view, c.count);
        EXPECT_EQ(view, c.expected);
    }
}

TEST(DropThrough, FallsBackToCharacterCountWithoutMarker) {
    std::string_view found = "abc<map>rest";
    DropThrough(found, "<map>", 2);
    EXPECT_EQ(found, "rest");

    std::string_view missing = "ЖЖЖrest";
    // Two of the three letters go, since the marker is absent; above, the count of 2 played no
    // part.
    DropThrough(missing, "<map>", 2);
    EXPECT_EQ(missing, "Жrest");
}

TEST(DropThroughFirstCharacterOf, KeepsTheMarkerButItsFirstCharacter) {
    std::string_view view = "xx<div id=\"a\">";
    DropThroughFirstCharacterOf(view, "<div");
    EXPECT_EQ(view, "div id=\"a\">");

    std::string_view absent = "xx";
    DropThroughFirstCharacterOf(absent, "<div");
    EXPECT_EQ(absent, "xx");
}

TEST(Contains, FindsNoEmptyText) {
    EXPECT_TRUE(Contains("Лесопилка уровень 3", "Лесопилка"));
    EXPECT_FALSE(Contains("Лесопилка уровень 3", "Ферма"));
    EXPECT_FALSE(Contains("Лесопилка уровень 3", ""));
}
