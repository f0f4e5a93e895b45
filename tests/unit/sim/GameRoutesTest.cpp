// The game over real sockets: sessions, the village switch, construction links, the two troop
// forms and the failure switches, with the program's own readers and form builders on the client
// side.

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "SimTestSupport.h"
#include "pages/Construction.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "session/Transport.h"
#include "sim/Login.h"
#include "sim/Server.h"
#include "troops/TroopFields.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Text.h"

using namespace velmo::util;
using namespace velmo::pages;
using velmo::session::EncodeFormBody;
using namespace velmo::troops;

namespace {

// Found in the login page. That page is answered with status 200 like a game page, so the body has
// to tell them apart.
constexpr std::string_view kLoginMarker = "name=\"login\" value=\"";

struct Answer {
    bool ok = false;  // an HTTP answer arrived
    int status = 0;
    std::string body;
};

// Gives each test its own running server with the sample account and an open session, since
// GoogleTest builds a new fixture per test. Pages are fetched over a local socket, while direct
// looks into the game go through lockState(). The tests keep that lock in small scopes and don't
// hold it across a request or a call to a helper that takes it too.
class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Before start() the game needs no lock.
        LoadSample("demo.json", server.game(), server.account());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test talks to a
        // server that did not start.
        ASSERT_TRUE(server.start());
        auto lock = server.lockState();
        session = server.account().OpenSession();
    }

    httplib::Headers Cookies(bool withSession) const {
        if (!withSession) {
            return {};
        }
        // The second cookie makes the server pick its own out of a list.
        return {{"Cookie", std::string(sim::kSessionCookie) + "=" + session + "; lang=ru"}};
    }

    // Without an HTTP answer, as after a dropped connection, the defaults stay: ok is false and
    // status is 0.
    static Answer From(const httplib::Result& result) {
        Answer answer;
        if (result) {
            answer.ok = true;
            answer.status = result->status;
            answer.body = result->body;
        }
        return answer;
    }

    Answer Get(const std::string& target, bool withSession = true) {
        // A new client per request, so what lasts between requests comes from the session cookie
        // and the server, not from a kept connection.
        httplib::Client client("127.0.0.1", server.port());
        return From(client.Get(target.c_str(), Cookies(withSession)));
    }

    Answer Post(const std::string& target, const std::vector<std::string>& fields, bool withSession = true) {
        httplib::Client client("127.0.0.1", server.port());
        // The body is encoded by the program's own function, so the server's form checks run
        // against what the program really sends.
        return From(client.Post(target.c_str(), Cookies(withSession), EncodeFormBody(fields),
                                "application/x-www-form-urlencoded"));
    }

    void Advance(double seconds) {
        auto lock = server.lockState();
        server.game().AdvanceClock(seconds);
    }

    std::vector<std::string> FormProblems() {
        auto lock = server.lockState();
        // Returned by value: the copy is made before the lock is released.
        return server.game().formProblems;
    }

    std::array<resource, 4> Stock(const std::string& page) {
        std::array<resource, 4> res{};
        double stamp = 0;
        EXPECT_TRUE(ReadResources(page, res, stamp, clock));
        return res;
    }

    // The program's view of the current village after reading its resource and centre pages.
    Village ReadVillage() {
        GameState state;
        // The readers are given village index 0, so that entry has to exist first.
        state.villages.resize(1);
        state.villageCount = 1;
        // Fetched once and used for both the stock and the fields, so the two come from the same
        // moment.
        const std::string dorf1 = Get("/dorf1.php").body;
        ReadResources(dorf1, state.villages[0].resources, state.resStamp, clock);
        EventLog log(clock);
        ReadResourceFields(state, 0, dorf1, tables, log);
        ReadVillageCentre(state, 0, Get("/dorf2.php").body, tables, {});
        return state.villages[0];
    }

    ConstructionInfo Constructions(const std::string& dorf1) {
        GameState state;
        state.villages.resize(1);
        EventLog log(clock);
        ReadResourceFields(state, 0, dorf1, tables, log);
        // Runs second because it is handed the state that ReadResourceFields has just filled from
        // the same page.
        return ReadConstruction(state, dorf1, 0);
    }

    void SetStock(int villageId, double amount) {
        auto lock = server.lockState();
        server.game().SetStock(villageId, {amount, amount, amount, amount});
    }

    sim::GameServer server;
    std::string session;
    // The readers' clock, separate from the game's: Advance() does not move it.
    ManualClock clock{40000};
    CostTables tables = FillCostTables();
};

TEST_F(GameServerTest, EveryGamePageWantsASession) {
    // The last entry switches the village, which is why the game stands at 205 after the loop.
    const std::vector<std::string> pages = {"/dorf1.php",       "/dorf2.php",
                                            "/dorf3.php",       "/build.php?id=1",
                                            "/build.php?gid=0", "/spieler.php?uid=4711",
                                            "/a2b.php",         "/dorf1.php?newdid=205"};
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const Answer without = Get(page, false);
        EXPECT_EQ(without.status, 200);
        EXPECT_NE(without.body.find(kLoginMarker), std::string::npos);
        const Answer with = Get(page);
        EXPECT_EQ(with.body.find(kLoginMarker), std::string::npos);
        // The link to the player's own profile shows that a real game page came back, not merely
        // something other than the login page.
        EXPECT_NE(with.body.find("spieler.php?uid=4711"), std::string::npos);
    }
    EXPECT_NE(Post("/a2b.php", {"t1=1", "c=4"}, false).body.find(kLoginMarker), std::string::npos);

    {
        auto lock = server.lockState();
        EXPECT_EQ(server.game().current().id, 205);
    }
    server.EndSession();
    // The client still sends the old cookie, which no longer counts after EndSession().
    EXPECT_NE(Get("/dorf1.php?newdid=311").body.find(kLoginMarker), std::string::npos);
    auto lock = server.lockState();
    EXPECT_EQ(server.game().current().id, 205);  // the switch without a session did nothing
}

TEST_F(GameServerTest, NewdidSwitchesTheVillageForEveryPage) {
    EXPECT_EQ(ReadVillageName(Get("/dorf1.php").body), "Велесово");
    EXPECT_EQ(ReadVillageName(Get("/dorf1.php?newdid=205").body), "Новгородок");
    // No newdid here: the earlier switch is kept on the server and holds for other pages.
    EXPECT_EQ(ReadVillageName(Get("/dorf2.php").body), "Новгородок");
    // There is no village 999, so the current one stays.
    EXPECT_EQ(ReadVillageName(Get("/dorf1.php?newdid=999").body), "Новгородок");
    Village read;
    // The switch also works on the troop page, and the page answering it already shows the new
    // village's troops.
    ReadTroops(Get("/a2b.php?newdid=311").body, read);
    EXPECT_EQ(read.troops[0].count, 6);
    EXPECT_EQ(ReadVillageName(Get("/dorf1.php").body), "Заречье");
}

TEST_F(GameServerTest, ConstructionLinkOnlyWhenAffordableAndTheBuildersAreFree) {
    SetStock(101, 10);
    // TextBetween gives an empty string when the page has no such link, which is how the tests see
    // that nothing can be started.
    EXPECT_EQ(TextBetween("dorf1.php?", "\">", Get("/build.php?id=1").body), "");

    SetStock(101, 3000);
    const std::string link = TextBetween("dorf1.php?", "\">", Get("/build.php?id=1").body);
    ASSERT_NE(link, "");
    // The link is requested as the page writes it, "&amp;" and all.
    EXPECT_NE(link.find("&amp;c="), std::string::npos);
    // Read before the link is requested, because the answer to that request already shows the
    // reduced stock.
    const std::array<resource, 4> before = Stock(Get("/dorf1.php").body);
    const std::string started = Get("/dorf1.php?" + link).body;
    EXPECT_TRUE(FormProblems().empty());

    const ConstructionInfo info = Constructions(started);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.firstIsField, 1);
    // Field 1 stands at level 3, so the order pays for level 4.
    const Quad cost = sim::LevelCost(1, 4);
    const std::array<resource, 4> after = Stock(started);
    for (int k = 0; k < 4; ++k) {
        // An exact comparison: it holds only if no production is added between the two readings.
        EXPECT_EQ(after[k].stock, before[k].stock - cost[k]) << k;
    }

    // Busy now: no link for another field; the page offers the level after the one in progress.
    const std::string busy = Get("/build.php?id=1").body;
    EXPECT_EQ(TextBetween("dorf1.php?", "\">", busy), "");
    EXPECT_EQ(TextBetween("dorf1.php?", "\">", Get("/build.php?id=5").body), "");
    Quad next{};
    GameState state;
    ReadBuildCost(state, 0, busy, next);
    // With level 4 under way the page quotes the price of level 5.
    EXPECT_EQ(next, sim::LevelCost(1, 5));

    // A second request of the same link starts nothing more.
    EXPECT_EQ(Constructions(Get("/dorf1.php?" + link).body).count, 1);

    // firstLeft is a fraction of a day. Multiplying by 86,400 gives seconds, and rounding removes
    // the floating-point remainder so that the next steps land on the exact second.
    const double left = std::round(info.firstLeft * 86400);
    // One second before the end the field is still at level 3; the next second brings level 4.
    Advance(left - 1);
    EXPECT_EQ(ReadVillage().towns[1].level, 3);
    Advance(1);
    const Village done = ReadVillage();
    EXPECT_EQ(done.towns[1].level, 4);
    EXPECT_EQ(Constructions(Get("/dorf1.php").body).count, 0);
    // The builders are free again and the remaining stock still pays for the next level, so the
    // link is back.
    EXPECT_NE(TextBetween("dorf1.php?", "\">", Get("/build.php?id=1").body), "");
}

TEST_F(GameServerTest, RomanBonusLetsAFieldAndACentreBuildingGoUpTogether) {
    for (bool bonus : {false, true}) {
        SCOPED_TRACE(bonus);
        {
            auto lock = server.lockState();
            // Reloads the sample so that the second pass does not start with the first pass's
            // construction running. No new session is opened, so the one from SetUp has to survive
            // the reload.
            LoadSample("demo.json", server.game(), server.account());
            server.game().SetRomanBonus(bonus);
        }
        SetStock(101, 3000);
        const std::string field = TextBetween("dorf1.php?", "\">", Get("/build.php?id=1").body);
        Get("/dorf1.php?" + field);
        const std::string centre = TextBetween("dorf2.php?", "\">", Get("/build.php?id=20").body);
        // With the field under way, the centre building gets a link with the bonus and none
        // without it.
        EXPECT_EQ(centre.empty(), !bonus);
        if (bonus) {
            Get("/dorf2.php?" + centre);
            const ConstructionInfo info = Constructions(Get("/dorf1.php").body);
            EXPECT_EQ(info.count, 2);
            // The bonus allows one field and one centre building together, not a second centre
            // building.
            EXPECT_EQ(TextBetween("dorf2.php?", "\">", Get("/build.php?id=22").body), "");
        }
    }
}

TEST_F(GameServerTest, NamedNewBuildingStartsFromItsOwnSection) {
    SetStock(101, 3000);
    // Slot 21 of Велесово is an empty place: «21&Склад» in a queue.
    const std::string page = Get("/build.php?id=21").body;
    // The program's search: from the name's first occurrence up to the next heading.
    std::string section = page.substr(page.find("Склад") + 1);
    // If no heading follows, find returns npos and substr keeps the rest of the page, so the last
    // building works too.
    section = section.substr(0, section.find("<h2>"));
    const std::string link = TextBetween("dorf2.php?", "\">", section);
    ASSERT_NE(link, "");
    // a carries the type to build and id the slot: 10 on slot 21.
    EXPECT_NE(link.find("a=10&amp;id=21"), std::string::npos);
    Quad cost{};
    GameState state;
    ReadBuildCost(state, 0, section, cost);
    // A new building costs its level 1, though the slot shows level 0 while the work runs.
    EXPECT_EQ(cost, sim::LevelCost(10, 1));

    Get("/dorf2.php?" + link);
    const Village read = ReadVillage();
    EXPECT_EQ(read.towns[21].gid, 10);
    // The slot takes the new type as soon as work starts; the ">>>" in the title marks it as under
    // construction.
    EXPECT_EQ(read.towns[21].title, ">>> Склад уровень 0");
    EXPECT_TRUE(FormProblems().empty());
}

TEST_F(GameServerTest, TroopsGoOutWithTheTwoFormsAndComeBack) {
    const std::string a2b = Get("/a2b.php").body;
    Village village;
    ReadTroops(a2b, village);
    ASSERT_EQ(village.troops[3].count, 4);
    std::string_view rest = a2b;
    // Works on a view into a2b, so that string has to stay alive and unchanged.
    const HiddenInput hidden = CutHiddenInput(rest);
    const FieldList first =
        BuildFirstForm(BuildTroopFields(village, "t1=10&t4=all&c=4&"), hidden, TargetAt(16, -4));

    const std::string confirmation = Post("/a2b.php", first).body;
    // front() on an empty list would be undefined, but GoogleTest evaluates the streamed message
    // only when the check fails, and then the list has an entry.
    EXPECT_TRUE(FormProblems().empty()) << FormProblems().front();
    const ConfirmationPage read = ReadConfirmationPage(confirmation);
    ASSERT_FALSE(read.refused);
    EXPECT_EQ(read.name, "Хутор Лесной");
    EXPECT_EQ(read.player, "Добрыня");
    // In days, hence the factor 86,400 further down.
    const double travelDays = TimeFromText(read.travelTime);
    EXPECT_GT(travelDays, 0);

    // The second form sends back the hidden inputs of the confirmation page, so it can be built
    // only after the first form was accepted.
    Post("/a2b.php", BuildSecondForm(ReadHiddenInputs(confirmation, kSecondFormHiddenInputs)));
    EXPECT_TRUE(FormProblems().empty()) << FormProblems().front();
    ReadTroops(Get("/a2b.php").body, village);
    // 15 at home less the 10 sent leaves 5; "all" took the whole 4 of the fourth type.
    EXPECT_EQ(village.troops[0].count, 5);
    EXPECT_EQ(village.troops[3].count, 0);

    // There and back takes twice the travel time. A second earlier the troops are still away; at
    // the full time all 10 and 4 are home.
    Advance(2 * travelDays * 86400 - 1);
    ReadTroops(Get("/a2b.php").body, village);
    EXPECT_EQ(village.troops[0].count, 5);
    Advance(1);
    ReadTroops(Get("/a2b.php").body, village);
    EXPECT_EQ(village.troops[0].count, 15);
    EXPECT_EQ(village.troops[3].count, 4);
}

TEST_F(GameServerTest, FirstFormIsRefusedOrRecorded) {
    Village village;
    ReadTroops(Get("/a2b.php").body, village);
    const HiddenInput hidden{"b", "1"};
    struct Case {
        const char* name;
        FieldList form;
        // True if the form itself is recorded as faulty. The other cases are well formed, and the
        // game just refuses them.
        bool problem;
    };
    const Case kCases[] = {
        {"bad coordinates", BuildFirstForm(BuildTroopFields(village, "t1=1&c=4&"), hidden, TargetAt(0, 0)),
         false},
        {"no troops", BuildFirstForm(BuildTroopFields(village, "c=4&"), hidden, TargetAt(16, -4)), false},
        {"unknown target name",
         BuildFirstForm(BuildTroopFields(village, "t1=1&c=4&"), hidden, ProbeTarget("Нигде", "", "")), false},
        {"wrong hidden input",
         BuildFirstForm(BuildTroopFields(village, "t1=1&c=4&"), {"b", "2"}, TargetAt(16, -4)), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string answer = Post("/a2b.php", c.form).body;
        EXPECT_TRUE(ReadConfirmationPage(answer).refused);
        // The list is not emptied between cases, so the one case that fills it stands last.
        EXPECT_EQ(!FormProblems().empty(), c.problem);
    }
    // By name, as the probe sends a target without coordinates.
    const std::string byName = Post("/a2b.php", BuildFirstForm(BuildTroopFields(village, "t1=1&c=3&"), hidden,
                                                               ProbeTarget("Осиновка", "", "")))
                                   .body;
    const ConfirmationPage read = ReadConfirmationPage(byName);
    EXPECT_FALSE(read.refused);
    EXPECT_EQ(read.name, "Осиновка");
    // The form held only the name, so the coordinates (5|-12) must have been looked up by the
    // server and come back in the page's link.
    const LinkCoordinates at = CoordinatesFromLink(read.targetLink);
    EXPECT_TRUE(at.found);
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, -12);
}

TEST_F(GameServerTest, PagesFailDropAndSlowDownOnDemand) {
    // The last two arguments are how many requests pass first and how many then fail: 200, 500,
    // 200.
    server.FailPage("/dorf2.php", 500, 1, 1);
    EXPECT_EQ(Get("/dorf2.php").status, 200);
    EXPECT_EQ(Get("/dorf2.php").status, 500);
    EXPECT_EQ(Get("/dorf2.php").status, 200);

    // Without counts the fault stays until ClearFaults(). The query is part of the match, so id=39
    // still answers.
    server.FailPage("/build.php?id=40", 404);
    EXPECT_EQ(Get("/build.php?id=40").status, 404);
    EXPECT_EQ(Get("/build.php?id=40").status, 404);
    EXPECT_EQ(Get("/build.php?id=39").status, 200);

    // A failing form post is still recorded whole, and the game does nothing with it (this one,
    // to an empty spot, would otherwise be refused).
    const FieldList first =
        BuildFirstForm(BuildTroopFields(Village(), "t1=10&c=4&"), {"b", "1"}, TargetAt(0, 0));
    server.FailPage("/a2b.php", 500, 0, 1);
    EXPECT_EQ(Post("/a2b.php", first).status, 500);
    EXPECT_EQ(server.requests().back().body, EncodeFormBody(first));
    server.DropConnection("/a2b.php");
    // ok is false because no HTTP answer arrives at all, unlike the 500 above.
    EXPECT_FALSE(Get("/a2b.php").ok);
    EXPECT_FALSE(Post("/a2b.php", first).ok);
    EXPECT_EQ(server.requests().back().body, EncodeFormBody(first));
    EXPECT_EQ(Get("/dorf1.php").status, 200);
    {
        auto lock = server.lockState();
        // Had the game handled one of these posts, the empty target spot would have left a refusal
        // here.
        EXPECT_TRUE(server.game().lastRefusal.empty()) << server.game().lastRefusal;
        EXPECT_TRUE(server.game().formProblems.empty());
    }

    server.SetSlowAnswer("/dorf1.php", 200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/dorf1.php").status, 200);
    // Only a lower bound, as the upper one would depend on the machine. The steady clock is immune
    // to changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    server.ClearFaults();
    // Lifts the dropped connection and the lasting 404 alike.
    EXPECT_EQ(Get("/a2b.php").status, 200);
    EXPECT_EQ(Get("/build.php?id=40").status, 200);
}

}  // namespace
