#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/BuildPage.h"

using velmo::pages::ConstructionLink;
using velmo::pages::NewBuildingSection;

namespace {

// A view cut from `page` lies inside it: the attempt keeps no copy, and the text around the view is
// the page's own.
bool Inside(std::string_view part, std::string_view page) {
    return part.data() >= page.data() && part.data() + part.size() <= page.data() + page.size();
}

}  // namespace

TEST(ConstructionLinkTest, CutsTheLinkOfTheFieldOrCentreForm) {
    struct Case {
        const char* file;
        bool field;
        std::string link;
    };
    const Case cases[] = {
        {"build.html", false, "a=20&amp;c=4a1"},
        {"build.html", true, ""},  // the menu's bare "dorf1.php" is no construction link
        {"build-field.html", true, "a=3&amp;c=4a1"},
        {"build-field.html", false, ""},
        {"build-full.html", false, ""},
        {"build-full.html", true, ""},
        {"build-cut.html", false, ""},                           // the page ends inside the link: no `">`
        {"build-gid0.html", false, "a=12&amp;id=27&amp;c=7f3"},  // the first of several entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.field ? " as a field" : " as a centre building"));
        const std::string page = LoadPage(c.file);
        const std::string_view link = ConstructionLink(page, c.field);
        EXPECT_EQ(link, c.link);
        EXPECT_TRUE(link.empty() || Inside(link, page));
    }
}

TEST(ConstructionLinkTest, EndsAtTheFirstCloseAfterTheMarkerOfItsForm) {
    struct Case {
        std::string page;
        bool field;
        std::string link;
    };
    const Case cases[] = {
        {"", false, ""},
        {"dorf2.php?\">", false, ""},
        {"dorf2.php?a=1\">x\">", false, "a=1"},
        {"\">dorf2.php?a=1\">", false, "a=1"},  // a close before the marker does not count
        {"dorf1.php?a=1\"> dorf2.php?a=2\">", false, "a=2"},
        {"dorf1.php?a=1\"> dorf2.php?a=2\">", true, "a=1"},
        {"dorf2.php?a=1 dorf2.php?a=2\">", false, "a=1 dorf2.php?a=2"},
        {"dorf2.php?a=1\"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ConstructionLink(c.page, c.field), c.link);
    }
}

TEST(NewBuildingSectionTest, CutsANamedEntryUpToTheNextHeading) {
    struct Case {
        const char* file;
        std::string name;
        std::optional<std::string> link;  // the entry's link; nothing when there is no entry
        std::string tail;                 // what the entry ends with
    };
    const Case cases[] = {
        {"build-gid0.html", "Кузница оружия", "a=12&amp;id=27&amp;c=7f3", "Построить здание</a>\n"},
        {"build-gid0.html", "Кузница доспехов", "a=13&amp;id=27&amp;c=7f3", "Построить здание</a>\n"},
        // The first building whose name holds the text is the one cut.
        {"build-gid0.html", "Кузница", "a=12&amp;id=27&amp;c=7f3", "Построить здание</a>\n"},
        // The last entry runs to the end of the page.
        {"build-gid0.html", "Тайник", "a=23&amp;id=27&amp;c=7f3", "</html>\n"},
        // A page without any heading: from the name to the end.
        {"build.html", "Склад", "a=20&amp;c=4a1", "</html>\n"},
        {"build-gid0.html", "Казарма", std::nullopt, ""},
        {"build-gid0.html", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.name);
        const std::string page = LoadPage(c.file);
        const std::optional<std::string_view> section = NewBuildingSection(page, c.name);
        ASSERT_EQ(section.has_value(), c.link.has_value());
        if (!section) {
            continue;
        }
        EXPECT_TRUE(Inside(*section, page));
        // One byte into the name's first occurrence, up to just before the next heading.
        EXPECT_EQ(section->data(), page.data() + page.find(c.name) + 1);
        EXPECT_TRUE(section->starts_with(std::string_view(c.name).substr(1)));
        EXPECT_TRUE(section->ends_with(c.tail)) << *section;
        EXPECT_EQ(section->find("<h2>"), std::string_view::npos);
        EXPECT_EQ(ConstructionLink(*section, false), *c.link);
    }
}

TEST(NewBuildingSectionTest, EdgesOfTheEntry) {
    struct Case {
        std::string page;
        std::string name;
        std::optional<std::string> section;
    };
    const Case cases[] = {
        {"", "a", std::nullopt},
        {"", "", std::nullopt},
        {"a", "a", ""},                               // the name ends the page
        {"ab<h2>c", "ab", "b"},                       // a heading right after the name
        {"<h2>ab<h2>c<h2>d", "ab", "b"},              // the heading before the name does not count
        {"<h2>x</h2>ab cd</h2>", "ab", "b cd</h2>"},  // only an opening "<h2>" ends it
        {"ab<h2", "ab", "b<h2"},                      // a cut-off heading ends nothing
        {"xab yab<h2>", "ab", "b yab"},               // the first occurrence
        {"<h2>", "<h2>", "h2>"},  // the search for the next heading starts inside the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " / " + c.name);
        const std::optional<std::string_view> section = NewBuildingSection(c.page, c.name);
        ASSERT_EQ(section.has_value(), c.section.has_value());
        if (section) {
            EXPECT_EQ(*section, *c.section);
        }
    }
}
