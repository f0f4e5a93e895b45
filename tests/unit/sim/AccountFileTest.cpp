/*
 * Checks how account files are read and how the two troop forms are checked, by calling the
 * functions directly with no server running. An account passes through two stages: the reader
 * fills a setup or returns false with an error text, and ApplyAccount then carries the setup into
 * an account and a game. The form checks take the raw, still encoded body, hand back what they
 * read and collect complaints in a list the caller owns. The faulty inputs stand in tables, and
 * their messages are compared in part, so changing the start of an error or a quoted phrase breaks
 * a test.
 */
#include <string>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "sim/AccountFile.h"
#include "sim/Pages.h"
#include "sim/SendForms.h"

namespace {

TEST(AccountFile, SampleAccountGivesItsVillagesPlayerAndMap) {
    sim::AccountSetup setup;
    std::string error;
    // An ASSERT, because the lines below index into villages that a failed read would not have
    // filled.
    ASSERT_TRUE(sim::ReadAccountFile(AccountPath("demo.json"), setup, error)) << error;
    EXPECT_EQ(setup.login, "Велес");
    EXPECT_EQ(setup.player.uid, 4711);
    EXPECT_EQ(setup.player.tribe, sim::Tribe::Romans);
    EXPECT_TRUE(setup.options.romanBonus);
    ASSERT_EQ(setup.villages.size(), 3u);
    EXPECT_EQ(setup.villages[1].name, "Новгородок");
    EXPECT_EQ(setup.villages[1].id, 205);
    EXPECT_EQ(setup.villages[1].type, 6);
    EXPECT_TRUE(setup.villages[0].hasHero);
    EXPECT_FALSE(setup.villages[1].hasHero);
    // The slot number is the index into gid and level, so this is the building on slot 40.
    EXPECT_EQ(setup.villages[0].gid[40], 31);
    EXPECT_EQ(setup.villages[2].level[39], 0);
    EXPECT_EQ(setup.map.size(), 4u);
    ASSERT_EQ(setup.constructions.size(), 2u);
    // 91,800 seconds, more than a day: the hours of a time left may go past 23.
    EXPECT_EQ(setup.constructions[1].secondsLeft, 25 * 3600 + 30 * 60);

    sim::Account account;
    sim::Game game;
    game.clock().Freeze();
    sim::ApplyAccount(setup, account, game);
    EXPECT_EQ(account.userName, "Велес");
    EXPECT_EQ(account.password, "secret");
    EXPECT_EQ(game.current().id, 101);
    EXPECT_EQ(VillageById(game, 311).gid[27], 10);
}

// Gives a name, a tribe and one village with a place, and pins what the parser adds: the player's
// name serves as login, the village gets id 101, and slot 39 holds gid 16 at level 1 although no
// building is listed.
TEST(AccountFile, DefaultsFillWhatAFileLeavesOut) {
    sim::AccountSetup setup;
    std::string error;
    ASSERT_TRUE(sim::ParseAccount(
        R"({"player": {"name": "Ёж", "tribe": "gauls"}, "villages": [{"name": "Лес", "x": 1, "y": 2}]})",
        setup, error))
        << error;
    EXPECT_EQ(setup.login, "Ёж");
    EXPECT_FALSE(setup.options.romanBonus);
    // at() throws if no village was read, which fails the test instead of reading past the end.
    const sim::GameVillage& v = setup.villages.at(0);
    EXPECT_EQ(v.id, 101);
    EXPECT_EQ(v.type, 3);
    EXPECT_EQ(v.gid[39], 16);
    EXPECT_EQ(v.level[39], 1);
    EXPECT_EQ(v.stock[0], 750);
}

TEST(AccountFile, FaultsNameTheirPlace) {
    struct Case {
        const char* name;
        // Either a whole document or just its members, without the outer braces.
        std::string json;
        // The beginning of the expected error, not necessarily all of it.
        std::string error;
    };
    // Ends in a comma so that a case can append its next member directly.
    const std::string player = R"("player": {"name": "Я"}, )";
    // The last case also has an empty village list, yet expects the tribe error: the player is
    // checked before the villages.
    const Case kCases[] = {
        {"not JSON", "{", "account: not JSON"},
        {"misspelt key", player + R"("vilages": [])", "account: unknown key \"vilages\""},
        {"no villages", player + R"("villages": [])", "villages: the player needs a village"},
        {"no name", player + R"("villages": [{"x": 1, "y": 1}])", "villages[0]: \"name\" is missing"},
        {"fields short", player + R"("villages": [{"name": "А", "x": 1, "y": 1, "fields": [1, 2]}])",
         "villages[0].fields: expected 18 levels, found 2"},
        {"rally point slot", player + R"("villages": [{"name": "А", "x": 1, "y": 1,
            "buildings": [{"slot": 39, "gid": 10, "level": 1}]}])",
         "villages[0].buildings[0]: Склад (10) cannot stand on slot 39"},
        {"level too high", player + R"("villages": [{"name": "А", "x": 1, "y": 1,
            "buildings": [{"slot": 25, "gid": 23, "level": 11}]}])",
         "villages[0].buildings[0].level: expected a whole number from 0 to 10"},
        {"two heroes", player + R"("villages": [{"name": "А", "x": 1, "y": 1, "hero": true},
            {"name": "Б", "x": 2, "y": 1, "hero": true}])",
         "villages: the hero can live in one village only"},
        {"same place", player + R"("villages": [{"name": "А", "x": 1, "y": 1}],
            "map": [{"name": "Б", "player": "Он", "uid": 5, "x": 1, "y": 1}])",
         "map[0]: another village stands at (1|1)"},
        {"bad time left", player + R"("villages": [{"name": "А", "x": 1, "y": 1,
            "constructions": [{"slot": 1, "left": "1:60:00"}]}])",
         "villages[0].constructions[0].left: \"1:60:00\" is not a time left \"h:mm:ss\""},
        {"empty place without a type", player + R"("villages": [{"name": "А", "x": 1, "y": 1,
            "constructions": [{"slot": 30, "left": 60}]}])",
         "villages[0].constructions[0]: slot 30 is empty"},
        {"unknown tribe", R"("player": {"name": "Я", "tribe": "elves"}, "villages": [])",
         "player.tribe: \"elves\" is none of romans, teutons, gauls"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Text that already starts with a brace is used as it is, so "{" stays broken JSON.
        // front() needs a case with non-empty text.
        const std::string json = c.json.front() == '{' ? c.json : "{" + c.json + "}";
        sim::AccountSetup setup;
        std::string error;
        EXPECT_FALSE(sim::ParseAccount(json, setup, error));
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // A failed parse leaves no villages behind, even where the fault shows up after good ones,
        // as with two heroes or a map entry on the same place.
        EXPECT_TRUE(setup.villages.empty());
    }
}

// The first form as the program builds it for 10 legionnaires to (-12|5).
std::string FirstForm(const std::string& x = "%2D12") {
    // x goes in exactly as given, so the caller encodes it: "%2D12" is -12. The body has 18
    // fields, and the last one also ends with '&'.
    return "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=4&b=1&x=" + x + "&y=5&dname=&s1.x=38&s1.y=5&";
}

TEST(SendForms, FirstFormIsCheckedFieldByField) {
    struct Case {
        const char* name;
        std::string body;
        std::string problem;  // empty: accepted
    };
    // Messages count fields from 1: t1 to t11 come first, then c is 12, b is 13 and s1.y is 18.
    // "%2D%312" decodes to the same -12 as the accepted form and is still refused, so the encoding
    // itself is checked and not just the decoded value.
    const Case kCases[] = {
        {"as the program sends it", FirstForm(), ""},
        {"no final &", FirstForm().substr(0, FirstForm().size() - 1), "the body does not end with '&'"},
        {"minus unencoded", FirstForm("-12"), "holds the byte '-' unencoded"},
        {"lower-case escape", FirstForm("%2d12"), "without two upper-case hex digits"},
        {"digit escaped", FirstForm("%2D%312"), "escapes a letter or digit"},
        {"fields swapped",
         "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&t11=&b=1&c=4&x=1&y=5&dname=&s1.x=38&s1.y=5&",
         "field 12 is 'b', expected 'c'"},
        {"hidden value changed",
         "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=4&b=2&x=1&y=5&dname=&s1.x=38&s1.y=5&",
         "field 13 'b' has the value '2', expected '1'"},
        {"second button coordinate",
         "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=4&b=1&x=1&y=5&dname=&s1.x=38&s1.y=10&",
         "field 18 's1.y' has the value '10', expected '5'"},
        {"name in a single-byte code page",
         "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=4&b=1&x=&y=&dname=%C1%EE&s1.x=38&s1.y=5&",
         "dname is not UTF-8"},
        {"a field missing",
         "t1=10&t2=&t3=&t4=&t5=&t6=&t7=&t8=&t9=&t10=&c=4&b=1&x=1&y=5&dname=&s1.x=38&s1.y=5&",
         "17 fields, expected 18"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::SendRequest request;
        std::vector<std::string> problems;
        // Even the faulty bodies count as a first form; telling the forms apart is a looser test
        // than checking one.
        EXPECT_TRUE(sim::IsFirstSendForm(c.body));
        const bool ok = sim::CheckFirstSendForm(c.body, sim::TroopPageHiddenInput(), request, problems);
        EXPECT_EQ(ok, c.problem.empty());
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty());
            EXPECT_EQ(request.troops[0], "10");
            // The request holds the decoded value, not "%2D12".
            EXPECT_EQ(request.x, "-12");
            EXPECT_EQ(request.mission, "4");
        } else {
            ASSERT_FALSE(problems.empty());
            // Only the first problem is compared, and the phrase may stand anywhere in it.
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

TEST(SendForms, SecondFormNeedsFifteenHiddenFieldsAndTheButton) {
    std::string hidden;
    // 15 hidden fields, h0=0 to h14=14; the two button coordinates bring the body to 17 fields.
    for (int i = 0; i < 15; ++i) {
        hidden += "h" + std::to_string(i) + "=" + std::to_string(i) + "&";
    }
    std::vector<sim::HiddenField> fields;
    std::vector<std::string> problems;
    EXPECT_FALSE(sim::IsFirstSendForm(hidden));
    EXPECT_TRUE(sim::CheckSecondSendForm(hidden + "s1.x=38&s1.y=10&", fields, problems));
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[14].name, "h14");
    EXPECT_EQ(fields[14].value, "14");
    EXPECT_TRUE(problems.empty());
    // The button's y must be 10 here, while the first form wants 5. That single fault gives
    // exactly one problem.
    EXPECT_FALSE(sim::CheckSecondSendForm(hidden + "s1.x=38&s1.y=5&", fields, problems));
    EXPECT_EQ(problems.size(), 1u);
    // Emptied so that problems[0] below comes from the next call.
    problems.clear();
    // The leading "=&" is a field with neither name nor value. It is counted, not skipped, which
    // makes 18.
    EXPECT_FALSE(sim::CheckSecondSendForm("=&" + hidden + "s1.x=38&s1.y=10&", fields, problems));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("18 fields, expected 17"), std::string::npos);
}

TEST(SendForms, Utf8Check) {
    EXPECT_TRUE(sim::IsUtf8("Осиновка abc"));
    // 0xC1 can't occur in UTF-8 at all.
    EXPECT_FALSE(sim::IsUtf8("\xC1\xEE"));
    // 0xD0 opens a two-byte sequence whose second byte is absent.
    EXPECT_FALSE(sim::IsUtf8("\xD0"));
    EXPECT_TRUE(sim::IsUtf8(""));
}

}  // namespace
