/*
 * Checks what is read about the player and the villages: the profile link, the profile table and
 * its text form, the village list with its coordinates, the village heading and the link marked as
 * shown. Pages come from fixtures or are put together in the test, and most readers fill a
 * structure passed in by the test. Several tests therefore put old values there first, to pin down
 * what is overwritten, cleared or kept when a page lacks something.
 */
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "pages/Profile.h"

using velmo::pages::ActiveVillageSuffix;
using velmo::pages::ProfileLink;
using velmo::pages::ProfileText;
using velmo::pages::ReadProfile;
using velmo::pages::ReadVillageList;
using velmo::pages::ReadVillageName;
using velmo::util::ConversionError;
using velmo::util::Tuser_info;
using velmo::util::TVillage;

namespace {

// A profile page as the game draws it, with `allianceCell` as the alliance row's value cell.
std::string ProfilePage(const std::string& allianceCell) {
    // The village total and population follow the alliance row, so a reader that loses its place
    // in that cell also gets these two wrong.
    return "<table class=\"tbg\"><tr><td class=\"rbg\" colspan=\"3\">Велес</td></tr>"
           "<tr class=\"s7\"><td>Ранг:</td><td class=\"s7\">77</td></tr>"
           "<tr class=\"s7\"><td>Расса:</td><td>Галлы</td></tr>"
           "<tr class=\"s7\"><td>Альянс:</td><td>" +
           allianceCell +
           "</td></tr>"
           "<tr class=\"s7\"><td>Деревни:</td><td>1</td></tr>"
           "<tr class=\"s7\"><td>Население:</td><td>2</td></tr></table>";
}

}  // namespace

TEST(ProfileLink, KeepsTheMarkerAndThePlayerNumber) {
    EXPECT_EQ(ProfileLink(LoadPage("dorf1.html")), "spieler.php?uid=4711");
    // A page without a profile link gives an empty text, not an error.
    EXPECT_EQ(ProfileLink("<a href=\"dorf1.php\">x</a>"), "");
}

TEST(ReadProfile, ReadsAllSixFieldsFromTheProfilePage) {
    Tuser_info info;
    ReadProfile(LoadPage("spieler.html"), info);
    EXPECT_EQ(info.name, "Велес");
    EXPECT_EQ(info.rank, 1234);
    EXPECT_EQ(info.tribe, "Римляне");
    EXPECT_EQ(info.alliance, "Северяне");
    EXPECT_EQ(info.villageTotal, 3);
    EXPECT_EQ(info.population, 812);
}

// Only the text of a link counts as an alliance, so the bare word in the last row gives the dash
// just as an empty cell does.
TEST(ReadProfile, AllianceIsTheLinkTextOrADash) {
    struct Case {
        const char* name;
        std::string cell;
        std::string alliance;
    };
    const Case kCases[] = {
        {"link", "<a href=\"allianz.php?aid=3\">Ветер</a>", "Ветер"},
        {"no alliance", "", "-"},
        {"plain text", "Ветер", "-"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Tuser_info info;
        ReadProfile(ProfilePage(c.cell), info);
        EXPECT_EQ(info.alliance, c.alliance);
        // The rows after the alliance are still read in place.
        EXPECT_EQ(info.villageTotal, 1);
        EXPECT_EQ(info.population, 2);
    }
}

TEST(ReadProfile, EmptyPageGivesEmptyProfile) {
    // Old values in all six fields show that a page without a profile clears them; the alliance
    // becomes the dash, not an empty text.
    Tuser_info info{"старое", 5, "Римляне", "Ветер", 4, 900};
    ReadProfile("", info);
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.rank, 0);
    EXPECT_EQ(info.tribe, "");
    EXPECT_EQ(info.alliance, "-");
    EXPECT_EQ(info.villageTotal, 0);
    EXPECT_EQ(info.population, 0);
}

TEST(ReadProfile, NumberCellThatIsNoNumberRaisesConversionError) {
    // The name is fine and the rank cell holds 1-2, so the error comes from the number.
    const std::string page = "<td class=\"rbg\">Велес</td><tr class=\"s7\"><td class=\"s7\">1-2</td>";
    Tuser_info info;
    EXPECT_THROW(ReadProfile(page, info), ConversionError);
}

TEST(ReadProfile, TruncatedPagesNeverReadPastTheirEnd) {
    const std::string page = LoadPage("spieler.html");
    for (std::size_t length = 0; length < page.size(); length += 7) {
        Tuser_info info;
        // A string_view has no terminator, and the rest of the page still follows the cut in
        // memory, so the reader has to go by the length of the view.
        EXPECT_NO_THROW(ReadProfile(std::string_view(page).substr(0, length), info)) << length;
    }
}

// Lines are joined by a bare carriage return without a line feed, and none follows the last line.
TEST(ProfileText, JoinsSixLinesWithCarriageReturnsOnly) {
    const Tuser_info info{"Велес", 1234, "Римляне", "-", 3, 812};
    EXPECT_EQ(ProfileText(info),
              "Велес\rРанг: 1234\rРасса: Римляне\rАльянс: -\rКол-во деревень: 3\rНаселение: 812");
}

TEST(ReadVillageList, TakesSuffixesAndNamesOfTheLinksInPageOrder) {
    TVillage villages(3);
    ReadVillageList(LoadPage("dorf1.html"), villages, 3);
    EXPECT_EQ(villages[0].selectSuffix, "?newdid=101");
    EXPECT_EQ(villages[0].name, "Велесово");
    EXPECT_EQ(villages[1].selectSuffix, "?newdid=205");
    EXPECT_EQ(villages[1].name, "Новгородок");
    EXPECT_EQ(villages[2].selectSuffix, "?newdid=311");
    EXPECT_EQ(villages[2].name, "Заречье");
}

TEST(ReadVillageList, PageWithoutListChangesNothing) {
    TVillage villages(1);
    villages[0].name = "Велесово";
    // The newdid link alone is not enough: the lists built in the tests below open with a
    // dorf3.php link, which is absent here.
    ReadVillageList("<div class=\"dname\"><h1>Велесово</h1></div><a href=\"?newdid=5\">x</a>", villages, 1);
    EXPECT_EQ(villages[0].name, "Велесово");
    EXPECT_EQ(villages[0].selectSuffix, "");
}

TEST(ReadVillageList, MoreVillagesThanLinksLeavesTheRestWithoutSuffix) {
    TVillage villages(4);
    // The page has three links, so this fourth entry gets nothing from it and its old suffix and
    // name must be cleared.
    villages[3].selectSuffix = "?newdid=999";
    villages[3].name = "Старое имя";
    ReadVillageList(LoadPage("dorf1.html"), villages, 4);
    EXPECT_EQ(villages[2].selectSuffix, "?newdid=311");
    EXPECT_EQ(villages[3].selectSuffix, "");
    EXPECT_EQ(villages[3].name, "");
}

TEST(ReadVillageList, NeverWritesPastTheTable) {
    // A profile may claim more villages than the table was sized for.
    TVillage villages(2);
    // The smaller of table size and requested count sets the limit: 50 villages are asked for, two
    // entries exist, and the third link is dropped.
    ReadVillageList(LoadPage("dorf1.html"), villages, 50);
    ASSERT_EQ(villages.size(), 2u);
    EXPECT_EQ(villages[1].selectSuffix, "?newdid=205");
    // A negative count reads nothing and leaves the entries of the call before in place.
    ReadVillageList(LoadPage("dorf1.html"), villages, -3);
    EXPECT_EQ(villages[0].selectSuffix, "?newdid=101");
}

TEST(ReadVillageList, TakesEachEntrysCoordinatesOrLeavesThemUnknown) {
    TVillage fromPage(3);
    ReadVillageList(LoadPage("dorf1.html"), fromPage, 3);
    EXPECT_TRUE(fromPage[0].located);
    EXPECT_EQ(fromPage[0].x, -12);
    EXPECT_EQ(fromPage[0].y, 34);
    EXPECT_EQ(fromPage[2].x, 15);
    EXPECT_EQ(fromPage[2].y, -88);

    struct Case {
        const char* name;
        std::string cell;
        bool located;
        int x, y;
    };
    // Anything but two numbers with a bar between them counts as unknown. A number beyond 32 bits
    // is no error here, unlike in the profile, and the good half of such a pair is not kept
    // either.
    const Case kCases[] = {
        {"plain", "<td class=\"aligned_coords\">(3|-4)</td>", true, 3, -4},
        {"no cell", "", false, 0, 0},
        {"no bar", "<td class=\"aligned_coords\">(34)</td>", false, 0, 0},
        {"not a number", "<td class=\"aligned_coords\">(x|4)</td>", false, 0, 0},
        {"too large", "<td class=\"aligned_coords\">(1|99999999999)</td>", false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TVillage villages(2);
        // Old coordinates must not survive a bad cell: located has to fall back to false and x to
        // 0.
        villages[0].located = true;
        villages[0].x = 77;
        // The second entry's cell must not be taken for the first's.
        const std::string page = "<a href=\"dorf3.php\">Деревни</a><a href=\"?newdid=1\">А</a></td>" +
                                 c.cell +
                                 "<a href=\"?newdid=2\">Б</a></td><td class=\"aligned_coords\">(9|9)</td>";
        ReadVillageList(page, villages, 2);
        EXPECT_EQ(villages[0].located, c.located);
        EXPECT_EQ(villages[0].x, c.x);
        EXPECT_EQ(villages[0].y, c.y);
        EXPECT_TRUE(villages[1].located);
        EXPECT_EQ(villages[1].x, 9);
    }
}

TEST(ReadVillageName, ReadsTheHeadingOrGivesEmpty) {
    EXPECT_EQ(ReadVillageName(LoadPage("dorf1.html")), "Велесово");
    // The heading counts only inside the dname element.
    EXPECT_EQ(ReadVillageName("<h1>Велесово</h1>"), "");
}

// A mark counts only on a link behind the dorf3.php link that opens the list. Without such a mark,
// without the list or with a link cut off before its end, the result is empty.
TEST(ActiveVillageSuffix, NamesTheLinkTheListMarksAsShown) {
    struct Case {
        const char* name;
        std::string page;
        std::string expected;
    };
    const std::string list = "<a href=\"dorf3.php\">Деревни:</a>";
    const Case cases[] = {
        {"the fixture's first village", LoadPage("dorf1.html"), "?newdid=101"},
        {"a later link marked",
         list + "<a href=\"?newdid=5\">A</a><a href=\"?newdid=7\" class=\"active_vl\">B</a>", "?newdid=7"},
        {"none marked", list + "<a href=\"?newdid=5\">A</a><a href=\"?newdid=7\">B</a>", ""},
        {"a mark before the list", "<a href=\"?newdid=9\" class=\"active_vl\">X</a>" + list, ""},
        {"no list", "<a href=\"?newdid=5\" class=\"active_vl\">A</a>", ""},
        {"an unclosed link", list + "<a href=\"?newdid=5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActiveVillageSuffix(c.page), c.expected);
    }
}

// All three readers of names apply the same rule. Each CR and each LF becomes one space, so a name
// cannot begin a new line in the log. A name of 250 letters keeps 199 and gets an ellipsis, which
// makes 200 characters, though more bytes, as the ellipsis takes three in UTF-8.
TEST(ServerNames, ArriveWithoutLineBreaksAndAtMost200Characters) {
    const std::string longName(250, 'N');
    struct Case {
        const char* name;
        std::string raw;
        std::string kept;
    };
    const Case kCases[] = {
        {"CR LF", "Вел\r\nесово", "Вел  есово"},
        {"a line of the log", "A\n05.03.2009 7:04:09 >>> B", "A 05.03.2009 7:04:09 >>> B"},
        {"too long", longName, std::string(199, 'N') + "…"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadVillageName("<div class=\"dname\"><h1>" + c.raw + "</h1></div>"), c.kept);
        TVillage villages(1);
        ReadVillageList("<a href=\"dorf3.php\">x</a><a href=\"?newdid=5\">" + c.raw + "</a>", villages, 1);
        EXPECT_EQ(villages[0].name, c.kept);
        Tuser_info info;
        ReadProfile("<td class=\"rbg\">" + c.raw + "</td>", info);
        EXPECT_EQ(info.name, c.kept);
    }
}
