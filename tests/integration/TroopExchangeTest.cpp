/*
 * Runs the exchanges with a2b.php against the local game server: reading the troops at home,
 * probing a farm task and sending troops. Most tests put an account on the server, fill the troop
 * and task grids, then click a button or call the farm object while a pump drives the loop. They
 * judge the result from four sides: the requests recorded, the log messages, the grid cells and
 * the server's own troops and movements. The cases of a table share one fixture, so each case
 * first resets what the one before it may have changed. The later tests use three villages, where
 * an exchange for one village may have to switch the server away from another.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "FarmServerFixture.h"
#include "TestPump.h"
#include "session/Login.h"
#include "util/Text.h"

using velmo::features::VillageButton;
using velmo::session::ExchangeHold;
using velmo::session::Login;
using velmo::util::GameState;
using velmo::util::TimeFromText;

namespace {

using Lines = std::vector<std::string>;

constexpr int kSingleVillageId = 77;  // "Одинокая" at (-40, 33): 12 of unit 1, 1 of unit 4
// The line logged when an exchange finds the session ended and tries a new login; it comes before
// any line about that login failing.
constexpr const char* kRelogin = "Требуется опять залогиниться, пробуем...";

// The fields of a form body in order (the body's closing '&' ends the last one).
Lines Fields(const std::string& body) {
    // "a=1&b=2&" gives {"a=1", "b=2"}: after the last '&' start equals the size, so no empty field
    // is added. An empty body gives an empty list.
    Lines fields;
    size_t start = 0;
    while (start < body.size()) {
        const size_t end = body.find('&', start);
        fields.push_back(body.substr(start, end - start));
        if (end == std::string::npos) {
            // A body without a closing '&' ends here, its last field already taken. Going on would
            // add 1 to npos, which wraps to 0 and starts over from the first field.
            break;
        }
        start = end + 1;
    }
    return fields;
}

// Tests on an account of one village. Grid cells are addressed column first, then row: the troop
// grid has the name in column 0, the count at home in 1 and the count to send in 2, with unit n in
// row n.
class TroopExchangeTest : public FarmServerTest {
protected:
    void SetUp() override { StartAccount("single.json"); }

    // A live session, a clean log and request record, and the village's troops at home set.
    void Reset(int firstUnitCount) {
        // Faults and the password are put right before the login, since an earlier case may have
        // left a failing page or a wrong password that would make this login fail too.
        server.ClearFaults();
        login.password = server.account().password;
        std::string page;
        ASSERT_TRUE(RunToEnd(Login(*transport, form->state(), login, form->eventLog(), page), pump));
        {
            // The game is changed under the server's lock, held for this block only. troops[0] is
            // unit 1, which the grid shows in row 1.
            auto lock = server.lockState();
            server.game().FindVillage(kSingleVillageId)->troops[0] = firstUnitCount;
        }
        // Cleared last, so that the login above leaves nothing in the log lines and requests a
        // test compares.
        form->eventLog().Clear();
        server.clearRequests();
    }

    // Troop grid "Отправить" cells of rows 1..11.
    void SetSendColumn(const Lines& cells) {
        // cells[0] goes to row 1. Rows past the end of the list are emptied, so {"3"} after {"10",
        // "", "0", "all"} leaves nothing of the longer list behind.
        for (int row = 1; row <= 11; ++row) {
            Army(0)->setCellText(2, row, row <= static_cast<int>(cells.size()) ? cells[row - 1] : "");
        }
    }

    // The columns are name, x, y, the player's name, the travel time and the troops as form text
    // such as "t1=10&c=4&". Cells not given are emptied, so no text of an earlier case stays in
    // the row.
    void SetTaskRow(int row, const Lines& cells) {
        for (int col = 0; col < 6; ++col) {
            Tasks(0)->setCellText(col, row, col < static_cast<int>(cells.size()) ? cells[col] : "");
        }
    }

    // The expected time comes from the server's own game rules, not from a fixed number. The array
    // counts by unit from index 0: {10, 0, 0, 1} is ten of unit 1 and one of unit 4, the rest
    // zero.
    double TravelSeconds(int x, int y, const std::array<int, sim::kUnitKinds + 1>& troops) {
        auto lock = server.lockState();
        return server.game().TravelSeconds(*server.game().FindVillage(kSingleVillageId), x, y, troops);
    }
};

// ---- GetArmyB ----

TEST_F(TroopExchangeTest, GetArmyReadsTheTroopPageWithItsReloginRule) {
    // setup runs after Reset, so what it breaks is still broken when the button is clicked. read
    // tells whether the grid must show the new count or keep the old one.
    struct Case {
        const char* name;
        std::function<void()> setup;
        Lines requests;
        Lines log;  // the last lines
        bool read;
    };
    // An ended session costs three login requests and then a second reading of the page. With the
    // login refused the exchange stops at its post: neither the page after login nor the troop
    // page is asked for.
    const Case cases[] = {
        {"session open", [] {}, {"GET /a2b.php"}, {}, true},
        {"session ended",
         [this] { server.EndSession(); },
         {"GET /a2b.php", "GET /login.php", "POST /dorf1.php", "GET /dorf1.php", "GET /a2b.php"},
         {kRelogin},
         true},
        {"session ended, login refused",
         [this] {
             server.EndSession();
             login.password = "wrong";
         },
         {"GET /a2b.php", "GET /login.php", "POST /dorf1.php"},
         {kRelogin, "Войти игру не получилось, следующая попытка через 5 мин"},
         false},
        {"page fails",
         [this] { server.FailPage("/a2b.php", 500); },
         {"GET /a2b.php"},
         {"no connection..."},
         false},
    };
    // Raised before each Reset, so the cases run with 31, 32, 33 and 34 troops. As each number is
    // new, a grid that was not updated can't pass for one that was: after the refused login it
    // must still show 32 while the server has 33.
    int count = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Army(0)->cellText(1, 1);
        Reset(++count);
        c.setup();
        Click(VillageButton::GetArmy);
        EXPECT_EQ(Requests(), c.requests);
        const Lines log = LogMessages();
        // Guards the next line: with fewer messages than expected, the start of the tail would lie
        // before the start of the vector. An empty expected list compares equal whatever was
        // logged.
        ASSERT_GE(log.size(), c.log.size());
        EXPECT_EQ(Lines(log.end() - static_cast<long>(c.log.size()), log.end()), c.log);
        EXPECT_EQ(Army(0)->cellText(1, 1), c.read ? std::to_string(count) : before);
        EXPECT_EQ(server.requests()[0].header("Referer"), form->state().dorf2Url);
    }
    // Units in the grid as the page lists them, with the row's field name.
    EXPECT_NE(Army(0)->cellText(0, 1).find(" (t1)"), std::string::npos);
    EXPECT_EQ(Army(0)->cellText(1, 4), "1");
    EXPECT_EQ(Army(0)->cellText(0, 11), "Герой (t11)");
}

// ---- The probe of AddFarmTask ----

TEST_F(TroopExchangeTest, ProbeWithoutTroopsOrRowContactsNoServer) {
    struct Case {
        const char* name;
        Lines sendColumn;
        int selectedRow;
        const char* log;
    };
    // Eleven cells of "0" count as no troops, just as empty ones would give nothing to send. In
    // the second case troops are stated, so the missing row is what stops the probe.
    const Case cases[] = {
        {"no troops stated", Lines(11, "0"), 1, "Войска не заданы"},
        {"no row selected", {"5"}, -1, "Не выбрана строка задания"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->eventLog().Clear();
        SetSendColumn(c.sendColumn);
        SetTaskRow(1, {"", "-38", "30"});
        if (c.selectedRow < 0) {
            // An invalid index leaves the grid without a current row, which is how -1 in the table
            // is carried out.
            Tasks(0)->setCurrentIndex(QModelIndex());
        } else {
            Tasks(0)->setSelectedRow(c.selectedRow);
        }
        Click(VillageButton::AddFarmTask);
        EXPECT_EQ(LogMessages(), Lines{c.log});
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_EQ(Row(Tasks(0), 1), (Lines{"", "-38", "30", "", "", ""}));
        EXPECT_EQ(Tasks(0)->rowCount(), 2);
    }
}

TEST_F(TroopExchangeTest, ProbeAnswerIsNotWrittenWhenRowsWereDeletedMeanwhile) {
    // The tasks around the probed row are complete and differ from each other, so a result written
    // to a wrong row would show in the comparison at the end.
    const Lines first = {"Хутор", "1", "1", "Кто-то", "0:10:00", "t1=1&c=4&"};
    const Lines third = {"Погост", "2", "2", "Лихо", "0:20:00", "t1=2&c=4&"};
    // Rows 1 to 3 take the tasks and row 4 stays empty; deleting one row must leave 4.
    Tasks(0)->setRowCount(5);
    SetTaskRow(1, first);
    SetTaskRow(2, {"", "-38", "30"});
    SetTaskRow(3, third);
    SetSendColumn({"4"});
    Tasks(0)->setSelectedRow(2);
    // While the probe of row 2 waits for the server, the user deletes row 1.
    bool deleted = false;
    // Called while the click below waits. A recorded request means the probe is already under way,
    // and the flag keeps later calls from deleting a second row.
    pump.onPump = [&] {
        if (!deleted && !server.requests().empty()) {
            deleted = true;
            Tasks(0)->setSelectedRow(1);
            QTest::mouseClick(form->VillagePage(0).button(VillageButton::DelFarmTask), Qt::LeftButton);
        }
    };
    Click(VillageButton::AddFarmTask);
    // The hook holds a reference to a local variable of this test, so it is taken off before that
    // variable goes away.
    pump.onPump = nullptr;
    ASSERT_TRUE(deleted);
    // The probe did post its form; only the writing of its answer was given up.
    EXPECT_EQ(PostsToA2b().size(), 1u);
    EXPECT_EQ(LogMessages(), Lines{"Список заданий изменился во время проверки, задание не записано"});
    // Row 2 now holds the third task, untouched.
    ASSERT_EQ(Tasks(0)->rowCount(), 4);
    EXPECT_EQ(Row(Tasks(0), 1), (Lines{"", "-38", "30", "", "", ""}));
    EXPECT_EQ(Row(Tasks(0), 2), third);
}

TEST_F(TroopExchangeTest, ProbeFillsTheEntryRowAndAddsANewOne) {
    // Covers the ways a cell can be filled. Both "" and "0" leave the field blank in the post, and
    // "all" is sent as the number at home, here 1 of unit 4. The task's own text leaves out the
    // first two and keeps the word: "t1=10&t4=all&c=4&".
    SetSendColumn({"10", "", "0", "all"});
    SetTaskRow(1, {"", "-38", "30"});
    Tasks(0)->setSelectedRow(1);
    Click(VillageButton::AddFarmTask);

    EXPECT_EQ(LogMessages(), Lines{});
    EXPECT_EQ(FormProblems(), Lines{});
    // The first step only: no troops move.
    const auto posts = PostsToA2b();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              "t1=10&t2=&t3=&t4=1&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=4&b=1&x=%2D38&y=30&dname=&s1.x=38&s1.y=5&");
    EXPECT_EQ(posts[0].header("Referer"), form->state().a2bUrl);
    // Still the 12 the account starts with, though 10 were stated in the form.
    EXPECT_EQ(TroopsAtHome(kSingleVillageId)[0], 12);
    EXPECT_TRUE(Movements().empty());

    ASSERT_EQ(Tasks(0)->rowCount(), 3);
    const Lines row = Row(Tasks(0), 1);
    EXPECT_EQ(Lines(row.begin(), row.begin() + 4), (Lines{"Болото", "-38", "30", "Леший"}));
    EXPECT_EQ(row[5], "t1=10&t4=all&c=4&");
    const double travel = TravelSeconds(-38, 30, {10, 0, 0, 1});
    // The cell's time is read as a fraction of a day, so 0:10:00 times 86400 is 600 seconds. Both
    // sides are rounded to whole seconds before they are compared.
    EXPECT_EQ(std::lround(TimeFromText(row[4]) * 86400), std::lround(travel)) << row[4];
    // Six empty strings: the new row for the next task.
    EXPECT_EQ(Row(Tasks(0), 2), Lines(6));

    // Probed again, the task row changes in place.
    SetSendColumn({"3"});
    // Row 1 is no longer the last row, so this time none is added and the count stays at 3.
    Tasks(0)->setSelectedRow(1);
    Click(VillageButton::AddFarmTask);
    EXPECT_EQ(Tasks(0)->rowCount(), 3);
    EXPECT_EQ(Tasks(0)->cellText(5, 1), "t1=3&c=4&");
}

// One coordinate alone counts as none: with x "5" and no y the form still goes out with both blank
// and the name filled in, and the row then gets -38 and 30 from the answer.
TEST_F(TroopExchangeTest, ProbeOfATargetByNameTakesItsCoordinatesFromTheAnswer) {
    struct Case {
        const char* name;
        const char* x;
        const char* y;
    };
    const Case cases[] = {{"no coordinates", "", ""}, {"x only", "5", ""}, {"y only", "", "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        SetSendColumn({"2"});
        // The case before added a third row; cutting back to 2 makes row 1 the last row again, so
        // each case must add one.
        Tasks(0)->setRowCount(2);
        SetTaskRow(1, {"Болото", c.x, c.y});
        Tasks(0)->setSelectedRow(1);
        Click(VillageButton::AddFarmTask);
        const auto posts = PostsToA2b();
        ASSERT_EQ(posts.size(), 1u);
        // The name goes out as percent-encoded UTF-8, two bytes for each of its six Cyrillic
        // letters.
        EXPECT_NE(posts[0].body.find("&x=&y=&dname=%D0%91%D0%BE%D0%BB%D0%BE%D1%82%D0%BE&"), std::string::npos)
            << posts[0].body;
        // The travel time is compared with itself and so left out of this check.
        EXPECT_EQ(Row(Tasks(0), 1),
                  (Lines{"Болото", "-38", "30", "Леший", Tasks(0)->cellText(4, 1), "t1=2&c=4&"}));
        EXPECT_EQ(Tasks(0)->rowCount(), 3);
    }
    EXPECT_EQ(FormProblems(), Lines{});
}

TEST_F(TroopExchangeTest, ProbeFailuresLeaveTheRowUntouched) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        Lines cells;
        Lines log;  // the last lines
    };
    // Reset leaves 12 of unit 1 at home, so 13 is one too many and the server's answer gives no
    // target to write. In "post fails" the fault lets the first request for the page through and
    // hits the one after it, which is the post.
    const Case cases[] = {
        {"no village there", [] {}, {"old", "0", "0", "", "", "t1=9&c=3&"}, {"Данные заданы неверно"}},
        {"more troops than at home",
         [this] { SetSendColumn({"13"}); },
         {"", "-38", "30", "", "", ""},
         {"Данные заданы неверно"}},
        {"troop page fails",
         [this] { server.FailPage("/a2b.php", 500); },
         {"", "-38", "30"},
         {"Ошибка получения страницы отправки войск"}},
        {"post fails",
         [this] { server.FailPage("/a2b.php", 500, 1, 1); },
         {"", "-38", "30"},
         {"Ошибка отправки данных страницы отправки войск"}},
        {"login refused",
         [this] {
             server.EndSession();
             login.password = "wrong";
         },
         {"", "-38", "30"},
         {kRelogin, "Войти игру не получилось"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(12);
        SetSendColumn({"5"});
        Tasks(0)->setRowCount(2);
        SetTaskRow(1, c.cells);
        // Runs after Reset and after the grids are filled: Reset would clear its faults and
        // password, and the case with 13 troops replaces the 5 set above.
        c.setup();
        const Lines before = Row(Tasks(0), 1);
        Tasks(0)->setSelectedRow(1);
        Click(VillageButton::AddFarmTask);
        const Lines log = LogMessages();
        ASSERT_GE(log.size(), c.log.size());
        EXPECT_EQ(Lines(log.end() - static_cast<long>(c.log.size()), log.end()), c.log);
        EXPECT_EQ(Row(Tasks(0), 1), before);
        EXPECT_EQ(Tasks(0)->rowCount(), 2);
    }
}

// ---- SendTroops ----

TEST_F(TroopExchangeTest, SendFailuresSendNothing) {
    // posts counts the posts that reached the server, a failed one included; sent tells whether
    // the troops must have left.
    struct Case {
        const char* name;
        std::function<void()> setup;
        Lines log;  // the last lines
        size_t posts;
        bool sent;
    };
    // The last case is the counterpart to the failures: an ended session alone is mended by a new
    // login, and then both posts are made.
    const Case cases[] = {
        {"troop page fails",
         [this] { server.FailPage("/a2b.php", 500); },
         {"Ошибка получения страницы отправки войск"},
         0,
         false},
        {"login refused",
         [this] {
             server.EndSession();
             login.password = "wrong";
         },
         {kRelogin, "Войти игру не получилось"},
         0,
         false},
        {"first post fails",
         [this] { server.FailPage("/a2b.php", 500, 1, 1); },
         {"no connection..."},
         1,
         false},
        {"session ended, login again", [this] { server.EndSession(); }, {kRelogin}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(12);
        c.setup();
        {
            // SendTroops is called with the exchange guard held by its caller, whereas the click
            // handlers in these tests are called without a hold. The block gives the guard back
            // before the checks.
            ExchangeHold hold(guard);
            RunToEnd(farm->SendTroops(0, -38, 30, "t1=2&c=4&"), pump);
        }
        const Lines log = LogMessages();
        ASSERT_GE(log.size(), c.log.size());
        EXPECT_EQ(Lines(log.end() - static_cast<long>(c.log.size()), log.end()), c.log);
        EXPECT_EQ(PostsToA2b().size(), c.posts);
        // Two of unit 1 are sent, so 12 become 10 after a send and stay 12 after a failure.
        EXPECT_EQ(TroopsAtHome(kSingleVillageId)[0], c.sent ? 10 : 12);
    }
}

TEST_F(TroopExchangeTest, AClosingDuringTheSendsPauseEndsItBeforeItsFirstPost) {
    Reset(12);
    // The program closes while the send waits between reading the troop page and its first post:
    // the troop table shows the count read from the page (12) once it is read.
    form->state().villages[0].troops[0].count = 0;
    // The grid must start from a number other than 12. Otherwise the hook below would close the
    // program at its first call, before the page was asked for.
    ASSERT_EQ(Army(0)->cellText(1, 1), "0");
    pump.onPump = [this] {
        if (Army(0)->cellText(1, 1) == "12") {
            pump.closingSignal().Close();
        }
    };
    {
        ExchangeHold hold(guard);
        RunToEnd(farm->SendTroops(0, -38, 30, "t1=2&c=4&"), pump);
    }
    pump.onPump = nullptr;
    ASSERT_TRUE(pump.closingSignal().closed());
    // The page was read and no post followed, which places the closing in the pause between them.
    EXPECT_EQ(Requests(), Lines{"GET /a2b.php"});
    EXPECT_EQ(LogMessages(), Lines{});
    EXPECT_EQ(TroopsAtHome(kSingleVillageId)[0], 12);
}

// With three villages a send for one that is not current has to begin with a switch, the request
// with newdid.
class TroopExchangeThreeVillagesTest : public FarmServerTest {
protected:
    void SetUp() override { StartAccount("demo.json"); }
};

TEST_F(TroopExchangeThreeVillagesTest, SendTroopsPostsBothFormsAsTheServerExpects) {
    // Village 1, "Новгородок" (205) at (15, -10): 30 of unit 1, 5 of unit 2, 2 of unit 4.
    {
        ExchangeHold hold(guard);
        RunToEnd(farm->SendTroops(1, 16, -4, "t1=all&t4=1&c=3&"), pump);
    }
    const GameState& state = form->state();
    EXPECT_EQ(LogMessages(), Lines{});
    EXPECT_EQ(FormProblems(), Lines{});
    const auto requests = server.requests();
    // The order is the switch, the troop page, the form with the troops and its confirmation. It
    // must match exactly, because the checks below pick requests by index.
    ASSERT_EQ(Requests(),
              (Lines{"GET /dorf1.php?newdid=205", "GET /a2b.php", "POST /a2b.php", "POST /a2b.php"}));
    EXPECT_EQ(requests[0].header("Referer"), state.dorf1Url);
    EXPECT_EQ(requests[1].header("Referer"), state.dorf2Url);
    EXPECT_EQ(requests[2].header("Referer"), state.a2bUrl);
    EXPECT_EQ(requests[3].header("Referer"), state.a2bUrl);
    EXPECT_EQ(state.currentVillage, 1);

    EXPECT_EQ(requests[2].body,
              "t1=30&t2=&t3=&t4=1&t5=&t6=&t7=&t8=&t9=&t10=&t11=&c=3&b=1&x=16&y=%2D4&dname=&s1.x=38&s1.y=5&");
    // The confirmation page's fifteen hidden inputs in page order, then the button.
    const Lines second = Fields(requests[3].body);
    // The inputs are id, a, c, kid and t1 to t11, which makes 15; the button adds s1.x and s1.y,
    // 17 in all. For a and kid only the field name is checked, not the value the server gave.
    ASSERT_EQ(second.size(), 17u) << requests[3].body;
    EXPECT_EQ(second[0], "id=205");
    EXPECT_EQ(second[1].rfind("a=", 0), 0u);
    EXPECT_EQ(second[2], "c=3");
    EXPECT_EQ(second[3].rfind("kid=", 0), 0u);
    EXPECT_EQ(Lines(second.begin() + 4, second.end()),
              (Lines{"t1=30", "t2=0", "t3=0", "t4=1", "t5=0", "t6=0", "t7=0", "t8=0", "t9=0", "t10=0",
                     "t11=0", "s1.x=38", "s1.y=10"}));

    // The troops are gone from the village and on their way.
    const auto home = TroopsAtHome(205);
    // All 30 of unit 1 left, the 5 of unit 2 stayed, and 1 of the 2 of unit 4 remains.
    EXPECT_EQ(home[0], 0);
    EXPECT_EQ(home[1], 5);
    EXPECT_EQ(home[3], 1);
    const auto moving = Movements();
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0].villageId, 205);
    EXPECT_EQ(moving[0].targetName, "Хутор Лесной");
    EXPECT_EQ(moving[0].mission, 3);
    // The way back takes as long as the way there: troops arriving 100 seconds after they leave
    // are home after 200.
    EXPECT_DOUBLE_EQ(moving[0].returns - moving[0].departs, 2 * (moving[0].arrives - moving[0].departs));
    // The troop grid shows the counts read at the start of the send.
    EXPECT_EQ(Army(1)->cellText(1, 1), "30");
}

}  // namespace

namespace {

// The three exchanges of a2b.php on an account of three villages ("Велесово" 101, "Новгородок"
// 205, "Заречье" 311), for "Велесово" while the server shows "Новгородок".
class VillageSwitchTest : public FarmServerTest {
protected:
    void SetUp() override { StartAccount("demo.json"); }

    enum class Step { ArmyRead, Probe, Send };

    // Moves both sides to village 205: the server's selection and the client's index 1 for it. An
    // exchange for index 0 then has to begin with a switch.
    void ShowSecondVillage() {
        {
            auto lock = server.lockState();
            server.game().SelectVillage(205);
        }
        form->state().currentVillage = 1;
    }

    void Run(Step step) {
        switch (step) {
            case Step::ArmyRead:
                RunToEnd(farm->GetArmyBClick(0), pump);
                break;
            case Step::Probe:
                // The probe takes its input from the grids, so the troops, the target and the
                // selected row are set first; the send below gets the same target and troops as
                // arguments.
                Army(0)->setCellText(2, 1, "5");
                Tasks(0)->setCellText(1, 1, "16");
                Tasks(0)->setCellText(2, 1, "-4");
                Tasks(0)->setSelectedRow(1);
                RunToEnd(farm->AddFarmTaskClick(0), pump);
                break;
            case Step::Send: {
                ExchangeHold hold(guard);
                RunToEnd(farm->SendTroops(0, 16, -4, "t1=5&c=4&"), pump);
                break;
            }
        }
    }

    // Only the methods are kept, in order: {"GET"} means the troop page was read and no form was
    // posted.
    std::vector<std::string> RequestsOfA2b() const {
        std::vector<std::string> seen;
        for (const sim::RecordedRequest& r : server.requests()) {
            if (r.path() == "/a2b.php") {
                seen.push_back(r.method);
            }
        }
        return seen;
    }
};

// A switch that fails, or one the server answers without making it, leaves another village on the
// server: nothing of it is read into the intended village and none of its troops leave.
TEST_F(VillageSwitchTest, NoExchangeGoesOnForAVillageTheServerDoesNotShow) {
    struct Case {
        const char* name;
        Step step;
        bool ignored;  // the switch is answered but not made
        const char* line;
    };
    const Case cases[] = {
        {"army read, switch fails", Step::ArmyRead, false,
         "Не удалось перейти в деревню Велесово: сведения об армии не получены"},
        {"probe, switch fails", Step::Probe, false,
         "Не удалось перейти в деревню Велесово: задание не проверено"},
        {"send, switch fails", Step::Send, false,
         "Не удалось перейти в деревню Велесово: войска не отправлены"},
        {"army read, switch ignored", Step::ArmyRead, true,
         "Страница отправки войск открыта не для деревни Велесово: сведения об армии не получены"},
        {"probe, switch ignored", Step::Probe, true,
         "Страница отправки войск открыта не для деревни Велесово: задание не проверено"},
        {"send, switch ignored", Step::Send, true,
         "Страница отправки войск открыта не для деревни Велесово: войска не отправлены"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        ShowSecondVillage();
        // A marker that differs from the 30 of unit 1 in village 205. If that village's page were
        // read into the first one, 999 would be overwritten.
        form->state().villages[0].troops[0].count = 999;
        const auto secondAtHome = TroopsAtHome(205);
        form->eventLog().Clear();
        server.clearRequests();
        if (c.ignored) {
            // Either fault is set for a single switch, the next one.
            server.IgnoreVillageSwitches(1);
        } else {
            server.FailPage("/dorf1.php?newdid=101", 500, 0, 1);
        }

        Run(c.step);

        const Lines log = LogMessages();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.line);
        // A failed switch stops the exchange before the troop page. An ignored one looks like
        // success and is noticed only from the page itself, hence one GET and still no post.
        EXPECT_EQ(RequestsOfA2b(), c.ignored ? Lines{"GET"} : Lines{});
        EXPECT_EQ(TroopsAtHome(205), secondAtHome);
        EXPECT_TRUE(Movements().empty());
        EXPECT_EQ(form->state().villages[0].troops[0].count, 999);
        EXPECT_EQ(Tasks(0)->rowCount(), 2);
    }

    // Once the switch works again, the troops leave from the village meant.
    server.ClearFaults();
    // The same send as in the cases, again starting from village 205, so that the switch is needed
    // and now works.
    ShowSecondVillage();
    const auto firstAtHome = TroopsAtHome(101);
    Run(Step::Send);
    EXPECT_EQ(TroopsAtHome(101)[0], firstAtHome[0] - 5);
    ASSERT_EQ(Movements().size(), 1u);
    EXPECT_EQ(Movements()[0].villageId, 101);
}

// A farm cycle of the first village while the user browses the second and the switches fail or
// are ignored now and then: every troop that leaves is the first village's, and the cycle goes on.
TEST_F(VillageSwitchTest, AFarmCycleWithSwitchFaultsSendsOnlyFromTheVillageOfTheTask) {
    Army(0)->setCellText(2, 1, "2");
    Tasks(0)->setCellText(1, 1, "16");
    Tasks(0)->setCellText(2, 1, "-4");
    Tasks(0)->setSelectedRow(1);
    Click(VillageButton::AddFarmTask);
    ASSERT_EQ(Tasks(0)->rowCount(), 3) << LogMessages().back();
    // Turns the task probed above into the one running entry that the timer works on below.
    Click(velmo::features::VillageButton::SendArmy);
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    const auto secondAtHome = TroopsAtHome(205);
    form->eventLog().Clear();
    server.clearRequests();

    // Five steps to a round of faults, so that every step of the entry's cycle meets each kind.
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        ShowSecondVillage();
        // A fault that met no switch in the step before would otherwise remain and upset the
        // pattern.
        server.ClearFaults();
        // In each five steps the first fails the switch, the second ignores it and the other three
        // run without a fault, so 30 steps give six of each kind.
        if (step % 5 == 0) {
            server.FailPage("/dorf1.php?newdid=101", 500, 0, 1);
        } else if (step % 5 == 1) {
            server.IgnoreVillageSwitches(1);
        }
        // Times are in days, so the difference is turned into seconds. An entry due in 90 seconds
        // moves the time on by 91, and one already overdue by 1, so the entry is due when the
        // timer runs.
        const double wait = (farm->farmTasks().at(0).dueTime - clock.now()) * 86400;
        AdvanceBoth(std::max(wait, 0.0) + 1);
        RunToEnd(farm->FarmTimerTimer(), pump);
        for (const sim::Movement& m : Movements()) {
            EXPECT_EQ(m.villageId, 101);
        }
        EXPECT_EQ(TroopsAtHome(205), secondAtHome);
        // A send that was refused must leave the entry in the list, or the cycle would end with
        // the first fault.
        ASSERT_EQ(farm->farmTasks().size(), 1u);
    }
    const Lines log = LogMessages();
    const auto count = [&log](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    // These two counts show that both kinds of fault really hit a send; without them the loop
    // could pass with no switch disturbed.
    EXPECT_GT(count("Не удалось перейти в деревню Велесово: войска не отправлены"), 0);
    EXPECT_GT(count("Страница отправки войск открыта не для деревни Велесово: войска не отправлены"), 0);
    int sendsOfTheFirst = 0;
    for (const sim::RecordedRequest& r : server.requests()) {
        sendsOfTheFirst += r.method == "POST" && r.path() == "/a2b.php" ? 1 : 0;
    }
    // The sends that got through made both steps; each came after a switch that worked.
    EXPECT_GT(sendsOfTheFirst, 0);
    // A send makes two posts, the form and its confirmation. An odd total would mean that one
    // stopped halfway.
    EXPECT_EQ(sendsOfTheFirst % 2, 0);
}

}  // namespace
