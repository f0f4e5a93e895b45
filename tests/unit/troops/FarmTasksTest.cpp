/*
 * Drives farm entries through their ticks with a clock moved by hand and an in-memory world in
 * place of the game. An entry goes from WaitingStart to MovingToTarget to Returning and back, at
 * most one step a tick, and only once the clock is later than its due time. The list tests fill
 * the grids of World, append entries, move the clock and tick, then compare the list with what
 * World recorded. Its duringSend hook changes the list in the middle of a tick, as a user's click
 * would. Entry making, row checks, step planning and check boxes are also tested on their own.
 */
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "troops/FarmTasks.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"
#include "util/Task.h"
#include "util/Text.h"

using velmo::util::ConversionError;
using velmo::util::EncodeDateTime;
using velmo::util::ManualClock;
using velmo::util::Random;
using velmo::util::Spawn;
using velmo::util::Task;
using namespace velmo::troops;

namespace {

// Times are doubles counted in days, so a second is 1/86400 and ten minutes are 10.0 / 1440.
constexpr double kSecond = 1.0 / 86400;

// The player cell is fixed because no test here depends on it.
FarmRow Row(const std::string& name, const std::string& x, const std::string& y, const std::string& travel,
            const std::string& task) {
    return {name, x, y, "Игрок", travel, task};
}

// Runs a tick to its end. The world's steps never wait, so the tick ends inside Spawn; what
// escapes it is thrown here.
void RunToItsEnd(Task<void> task) {
    // Two levels of "nothing" are kept apart: an empty optional means the tick has not ended, a
    // null exception_ptr inside it means it ended without an error. The callback shares ownership,
    // so the slot outlives this function if the task does.
    auto end = std::make_shared<std::optional<std::exception_ptr>>();
    Spawn(std::move(task), [end](std::exception_ptr failure) { end->emplace(failure); });
    if (!end->has_value()) {
        ADD_FAILURE() << "the tick did not end";
        return;
    }
    // The first star reaches the optional and the second its exception_ptr; the check above made
    // sure there is one.
    if (**end) {
        std::rethrow_exception(**end);
    }
}

// A farm tick's outside world: task grids per village, and a record of what the tick did.
struct World : FarmTickSteps {
    // A fixed start at noon makes the times in status rows predictable, such as 12:10:03 for
    // troops sent shortly after it.
    ManualClock clock{EncodeDateTime(2009, 3, 5, 12, 0, 0)};
    // A fixed seed makes the random pauses the same on each run; the tests still check just their
    // range.
    Random random{7};
    // Task rows by village index. Tests change them between ticks to play a user editing the
    // table.
    std::map<int32_t, FarmTaskRows> grids;
    std::vector<std::string> log;
    std::vector<std::pair<int32_t, std::string>> sends;  // village, target
    std::vector<int32_t> restarts;
    std::vector<std::pair<FarmAction, std::string>> moves;  // arrivals and returns, with their target
    std::vector<std::pair<size_t, FarmPhase>> shown;        // index, phase after the step
    double sendSeconds = 2;                                 // how long an exchange takes on the clock
    // Runs inside a send, while the list is walking its entries. It stays set until a test clears
    // it, so hooks meant for one send reset it themselves.
    std::function<void()> duringSend;

    // A village without a grid gets an empty one here, so it reads as having no rows.
    FarmTaskRows TaskRows(int32_t v) override { return grids[v]; }
    std::string VillageName(int32_t v) override {
        return v == 0 ? std::string("Alpha") : std::string("Beta");
    }
    // The send is recorded before the clock moves and the hook runs, so it counts even when the
    // hook throws. The clock moves within the step, which lets the tests tell a travel time
    // counted from the end of the exchange from one counted from its start.
    Task<void> SendTroops(int32_t v, SendableTask task) override {
        sends.emplace_back(v, task.target);
        clock.advanceSeconds(sendSeconds);
        if (duringSend) {
            duringSend();
        }
        co_return;
    }
    Task<void> RestartBuildTask(int32_t v) override {
        restarts.push_back(v);
        co_return;
    }
    void LogLine(std::string_view line) override { log.emplace_back(line); }
    // Drops are checked through the log lines and the entry count, so this step records nothing.
    void EntryDropped(std::string_view) override {}
    void TroopsMoved(int32_t, FarmAction action, const SendableTask& task) override {
        moves.emplace_back(action, task.target);
    }
    // The phase is copied at the time of the call, since the entry goes on changing in later
    // ticks.
    void ShowEntry(size_t index, const TFarmTask& entry) override { shown.emplace_back(index, entry.phase); }

    void Tick(FarmTaskList& list) { RunToItsEnd(list.RunTick(clock, random, *this)); }
};

TEST(FarmStatusText, NamesEachPhase) {
    EXPECT_EQ(FarmStatusText(FarmPhase::WaitingStart), "Ожидание запуска");
    EXPECT_EQ(FarmStatusText(FarmPhase::MovingToTarget), "Движение до цели");
    EXPECT_EQ(FarmStatusText(FarmPhase::Returning), "Вовращение назад");
}

// A sequential entry covers all the rows and starts at row 1; individual entries each get a row of
// their own. Rows count from 1, and both kinds carry the full row count. With no rows there is no
// entry, even with both modes switched on.
TEST(MakeFarmEntries, MakesOneSequentialEntryOrOnePerRow) {
    const std::vector<TFarmTask> sequential = MakeFarmEntries(2, 3, true, false, 10.5);
    ASSERT_EQ(sequential.size(), 1u);
    EXPECT_EQ(sequential[0].villageIndex, 2);
    EXPECT_EQ(sequential[0].dueTime, 10.5);
    EXPECT_EQ(sequential[0].sendMode, FarmSendMode::Sequential);
    EXPECT_EQ(sequential[0].phase, FarmPhase::WaitingStart);
    EXPECT_EQ(sequential[0].row, 1);
    EXPECT_EQ(sequential[0].rowCount, 3);

    const std::vector<TFarmTask> individual = MakeFarmEntries(2, 3, false, true, 10.5);
    ASSERT_EQ(individual.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(individual[k].sendMode, FarmSendMode::Individual);
        EXPECT_EQ(individual[k].row, k + 1);
        EXPECT_EQ(individual[k].rowCount, 3);
        EXPECT_EQ(individual[k].dueTime, 10.5);
    }

    EXPECT_TRUE(MakeFarmEntries(2, 0, true, true, 10.5).empty());
}

// An empty problem means the row is accepted. The numbers are compared just in that case, so the
// zeros in refused cases are fillers.
struct RowCase {
    const char* name;
    FarmTaskRows rows;
    int32_t row;
    std::string problem;
    int32_t x, y;
    double travelDays;
};

// Coordinates may have blanks around them but must be whole numbers, and a target name cannot
// stand in for them. The travel time may sit among words, as in "через 0:10:00 ч.", which gives
// 10.0 / 1440 days; left empty it means no wait, and 24 hours is already too long. The row number
// must lie between 1 and the row count, so with one row both 0 and 2 are reported as gone.
TEST(ReadFarmTaskRow, AcceptsOnlyRowsThatCanBeSent) {
    const FarmTaskRows good = {Row("A", "-12", "7", "через 0:10:00 ч.", "t1=5&c=4&")};
    const std::string coords = "X и Y должны быть целыми числами";
    const std::string time = "время до цели должно быть временем меньше 24 часов";
    const std::string gone = "такой строки в списке заданий больше нет";
    const RowCase cases[] = {
        {"usual row", good, 1, "", -12, 7, 10.0 / 1440},
        {"blanks around coordinates", {Row("A", " 3 ", " 4", "0:01:00", "")}, 1, "", 3, 4, 1.0 / 1440},
        {"empty travel time is no wait", {Row("A", "1", "2", "", "")}, 1, "", 1, 2, 0},
        {"target by name only", {Row("A", "", "", "0:01:00", "")}, 1, coords, 0, 0, 0},
        {"blank y from a loaded file", {Row("A", "1", " ", "0:01:00", "")}, 1, coords, 0, 0, 0},
        {"y not an integer", {Row("A", "1", "2a", "0:01:00", "")}, 1, coords, 0, 0, 0},
        {"travel time of 24 hours", {Row("A", "1", "2", "24:00:00", "")}, 1, time, 0, 0, 0},
        {"row deleted", good, 2, gone, 0, 0, 0},
        {"row zero", good, 0, gone, 0, 0, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FarmRowCheck check = ReadFarmTaskRow(c.rows, c.row);
        EXPECT_EQ(check.problem, c.problem);
        if (c.problem.empty()) {
            EXPECT_EQ(check.task.x, c.x);
            EXPECT_EQ(check.task.y, c.y);
            EXPECT_NEAR(check.task.travelDays, c.travelDays, 1e-9);
        }
    }
}

// The comparison is strict: at the due time nothing happens yet, a second later the entry is sent.
// This is why the helpers below move the clock one second past a due time.
TEST(PlanFarmStep, WaitsWhileNowEqualsTheDueTime) {
    Random random;
    const FarmTaskRows rows = {Row("A", "1", "2", "0:10:00", "t1=1&c=4&")};
    const TFarmTask entry = MakeFarmEntries(0, 1, true, false, 100.0)[0];
    EXPECT_EQ(PlanFarmStep(entry, 100.0, rows, "Alpha", random).action, FarmAction::NotDue);
    EXPECT_EQ(PlanFarmStep(entry, 100.0 + kSecond, rows, "Alpha", random).action, FarmAction::Send);
}

// Moves the clock one second past the earliest due entry and ticks.
void TickWhenNextDue(World& world, FarmTaskList& list) {
    // An empty list has no front entry to read.
    if (list.farmTaskCount() == 0) {
        return;
    }
    double earliest = list.farmTasks().front().dueTime;
    for (const TFarmTask& entry : list.farmTasks()) {
        earliest = std::min(earliest, entry.dueTime);
    }
    // The larger of the two keeps the clock from running backwards: an entry can be overdue
    // already, since each send moves the clock on by two seconds.
    world.clock.set(std::max(world.clock.now(), earliest) + kSecond);
    world.Tick(list);
}

TEST(FarmTaskList, RunsOneCycleWithTravelTimesCountedFromTheEndOfTheSend) {
    World world;
    world.grids[0] = {Row("Цель", "-12", "7", "0:10:00", "t1=5&c=4&")};
    FarmTaskList list;
    const double start = world.clock.now();
    list.Append(MakeFarmEntries(0, 1, false, true, start));

    world.Tick(list);  // due at now, not later than it
    EXPECT_TRUE(world.sends.empty());

    world.clock.advanceSeconds(1);
    world.Tick(list);
    ASSERT_EQ(world.sends.size(), 1u);
    // A copy, because the next tick changes the entry in the list.
    TFarmTask entry = list.farmTasks()[0];
    EXPECT_EQ(entry.phase, FarmPhase::MovingToTarget);
    EXPECT_EQ(entry.target, "Цель");
    // The tick starts at 12:00:01, the exchange takes two seconds and the way ten minutes, so the
    // troops arrive at 12:10:03.
    EXPECT_NEAR(entry.dueTime, start + 3 * kSecond + 10.0 / 1440, 1e-9);
    EXPECT_EQ(FarmStatusRow(entry, "Alpha"),
              (std::array<std::string, 4>{"Alpha", "12:10:03", "Цель", "Движение до цели"}));
    EXPECT_EQ(
        world.log.back(),
        "Отправка войск в Деревне:Alpha По координатам(x,y):-12,7 задание:t1=5&c=4& Время до цели:0:10:00");

    // Exactly at the due time the troops are still under way, the same strict rule as for the
    // start.
    world.clock.set(entry.dueTime);
    world.Tick(list);
    EXPECT_EQ(list.farmTasks()[0].phase, FarmPhase::MovingToTarget);
    world.clock.advanceSeconds(1);
    world.Tick(list);
    entry = list.farmTasks()[0];
    EXPECT_EQ(entry.phase, FarmPhase::Returning);
    EXPECT_EQ(world.moves, (std::vector<std::pair<FarmAction, std::string>>{{FarmAction::Arrived, "Цель"}}));
    // The way back counts from the tick that noticed the arrival, 12:10:04, and not from the due
    // time one second before it. That makes the return due at 12:20:04.
    EXPECT_NEAR(entry.dueTime, start + 4 * kSecond + 20.0 / 1440, 1e-9);
    EXPECT_EQ(FarmStatusRow(entry, "Alpha")[3], "Вовращение назад");
    EXPECT_EQ(
        world.log.back(),
        "Войска из деревни:Alpha дошли до координат(x,y):-12,7 задание:t1=5&c=4& Время возврата:0:10:00");
    // The build task is restarted on the return, not on the arrival.
    EXPECT_TRUE(world.restarts.empty());

    world.clock.set(entry.dueTime + kSecond);
    const double returnedAt = world.clock.now();
    world.Tick(list);
    entry = list.farmTasks()[0];
    EXPECT_EQ(entry.phase, FarmPhase::WaitingStart);
    EXPECT_EQ(entry.row, 1);
    // After the return the entry rests for a random 15 to 34 seconds before it may be sent again.
    // The 1e-9 days of slack, under a tenth of a millisecond, absorbs rounding.
    EXPECT_GE(entry.dueTime, returnedAt + 15 * kSecond - 1e-9);
    EXPECT_LE(entry.dueTime, returnedAt + 34 * kSecond + 1e-9);
    EXPECT_EQ(FarmStatusRow(entry, "Alpha")[3], "Ожидание запуска");
    EXPECT_EQ(
        world.log.back(),
        "Войска из деревни:Alpha по заданию(x,y):-12,7 задание:t1=5&c=4& вернулись и ожидают отправки на "
        "следующее задание.");
    EXPECT_EQ(world.restarts, std::vector<int32_t>{0});
    EXPECT_EQ(world.moves, (std::vector<std::pair<FarmAction, std::string>>{{FarmAction::Arrived, "Цель"},
                                                                            {FarmAction::Returned, "Цель"}}));

    // The cycle closes: the rested entry is sent a second time.
    TickWhenNextDue(world, list);
    EXPECT_EQ(world.sends.size(), 2u);
}

TEST(FarmTaskList, SequentialEntryWalksTheRowsInTurn) {
    World world;
    world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"),
                      Row("R2", "2", "2", "0:02:00", "t1=1&c=4&"),
                      Row("R3", "3", "3", "0:03:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 3, true, false, world.clock.now()));
    // Four sends over three rows show the walk going back to row 1 after the last one.
    while (world.sends.size() < 4) {
        TickWhenNextDue(world, list);
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "R1"}, {0, "R2"}, {0, "R3"}, {0, "R1"}};
    EXPECT_EQ(world.sends, expected);
    // One entry did the whole walk; moving to the next row adds none.
    EXPECT_EQ(list.farmTaskCount(), 1);
    // The return is reported for the task just finished, not for the next one.
    const auto firstReturn = std::find_if(world.log.begin(), world.log.end(), [](const std::string& line) {
        return line.find("вернулись") != std::string::npos;
    });
    ASSERT_NE(firstReturn, world.log.end());
    EXPECT_NE(firstReturn->find("по заданию(x,y):1,1 задание:"), std::string::npos) << *firstReturn;
}

TEST(FarmTaskList, IndividualEntriesAreAllSentInTheFirstTick) {
    World world;
    world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"),
                      Row("R2", "2", "2", "0:02:00", "t1=1&c=4&"),
                      Row("R3", "3", "3", "0:03:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 3, false, true, world.clock.now()));
    world.clock.advanceSeconds(1);
    world.Tick(list);
    // The second and third entries go out in the same tick although each send before them took two
    // seconds.
    const std::vector<std::pair<int32_t, std::string>> expected = {{0, "R1"}, {0, "R2"}, {0, "R3"}};
    EXPECT_EQ(world.sends, expected);
    // Each entry stays on its own row after the return.
    while (world.sends.size() < 6) {
        TickWhenNextDue(world, list);
    }
    // R1 is back after about two minutes and R3 after six, so R1 can go out again before R3 has
    // returned and the order of sends proves little. Each entry is therefore compared with its own
    // row; rows count from 1, hence the minus one.
    for (const TFarmTask& entry : list.farmTasks()) {
        EXPECT_EQ(world.grids[0][entry.row - 1][0], entry.target);
    }
}

TEST(FarmTaskList, DropsAnUnsendableRowOnceAndGoesOnWithTheOthers) {
    World world;
    world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"), Row("R2", "", "", "0:02:00", "t1=1&c=4&"),
                      Row("R3", "3", "3", "0:03:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 3, false, true, world.clock.now()));
    world.clock.advanceSeconds(1);
    world.Tick(list);
    const std::vector<std::pair<int32_t, std::string>> sent = {{0, "R1"}, {0, "R3"}};
    EXPECT_EQ(world.sends, sent);
    // Each entry that took its step is shown where it stands during the walk; the dropped one not.
    const std::vector<std::pair<size_t, FarmPhase>> shown = {{0, FarmPhase::MovingToTarget},
                                                             {2, FarmPhase::MovingToTarget}};
    EXPECT_EQ(world.shown, shown);
    // After the tick the dropped entry is gone and the other two have moved together.
    ASSERT_EQ(list.farmTaskCount(), 2);
    EXPECT_EQ(list.farmTasks()[0].row, 1);
    EXPECT_EQ(list.farmTasks()[1].row, 3);
    const std::string dropLine =
        "Деревня: Alpha. Задание на фарм в строке 2 снято: X и Y должны быть целыми числами";
    // Six more ticks give the bad row a chance to be reported again, which the count below would
    // show.
    for (int i = 0; i < 6; ++i) {
        TickWhenNextDue(world, list);
    }
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), dropLine), 1);
    EXPECT_EQ(list.farmTaskCount(), 2);
}

// Counts whole lines, so the expected text has to match from start to end.
size_t CountLines(const World& world, const std::string& line) {
    return static_cast<size_t>(std::count(world.log.begin(), world.log.end(), line));
}

// Ticks until `sends` sends in all were made, or the list ran empty, or far too many ticks went by.
void TickUntilSent(World& world, FarmTaskList& list, size_t sends) {
    for (int i = 0; i < 100 && world.sends.size() < sends && list.farmTaskCount() > 0; ++i) {
        TickWhenNextDue(world, list);
    }
}

TEST(FarmTaskList, SequentialEntrySkipsARowDeletedWhileItsTroopsAreAway) {
    World world;
    world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"),
                      Row("R2", "2", "2", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 2, true, false, world.clock.now()));
    TickWhenNextDue(world, list);  // sends R1
    world.grids[0].pop_back();     // the user deletes row 2 while the troops are away
    // Eight ticks are arrival, return, send, arrival, return, send, arrival, return. With the send
    // before the loop that makes three sends and three returns, so skipping the deleted row costs
    // no tick of its own.
    for (int i = 0; i < 8; ++i) {
        TickWhenNextDue(world, list);
    }
    // The walk goes on with the row that is left, and the troops' returns are reported.
    ASSERT_EQ(list.farmTaskCount(), 1);
    const std::vector<std::pair<int32_t, std::string>> sent = {{0, "R1"}, {0, "R1"}, {0, "R1"}};
    EXPECT_EQ(world.sends, sent);
    // One restart for each of the three returns.
    EXPECT_EQ(world.restarts.size(), 3u);
    // Row 2 is skipped at every round, but reported only once.
    EXPECT_EQ(CountLines(world,
                         "Деревня: Alpha. Строка 2 списка заданий на фарм пропущена: такой строки в "
                         "списке заданий больше нет"),
              1u);
}

TEST(FarmTaskList, TroopsUnderWayAreReportedBackWhenTheirRowBreaks) {
    struct Case {
        const char* name;
        FarmSendMode mode;
        FarmRow broken;  // what row 1 holds after the send
    };
    const Case cases[] = {
        {"sequential, coordinates erased", FarmSendMode::Sequential, Row("R1", "", "", "0:01:00", "t1=1&")},
        {"individual, travel time spoilt", FarmSendMode::Individual,
         Row("R1", "1", "1", "99:00:00", "t1=1&")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"),
                          Row("R2", "2", "2", "0:02:00", "t1=1&c=4&")};
        FarmTaskList list;
        const bool sequential = c.mode == FarmSendMode::Sequential;
        // Taking the first entry leaves one for row 1 in either mode; the individual mode would
        // otherwise add a second one for row 2.
        list.Append({MakeFarmEntries(0, 2, sequential, !sequential, world.clock.now())[0]});
        TickWhenNextDue(world, list);  // sends R1
        // The row breaks after the send, so the arrival and return have to use the task the entry
        // took along, not the grid.
        world.grids[0][0] = c.broken;
        TickWhenNextDue(world, list);  // arrival
        TickWhenNextDue(world, list);  // return
        // The troops left with the row as it was: their arrival and return use that.
        EXPECT_EQ(world.log.back(),
                  "Войска из деревни:Alpha по заданию(x,y):1,1 задание:t1=1&c=4& вернулись и ожидают "
                  "отправки на следующее задание.");
        EXPECT_EQ(world.restarts, std::vector<int32_t>{0});
        ASSERT_EQ(list.farmTaskCount(), 1);
        // The broken row has not cost the entry its place yet; the row is read again at the next
        // send.
        EXPECT_EQ(list.farmTasks()[0].phase, FarmPhase::WaitingStart);
    }
}

TEST(FarmTaskList, SequentialEntrySkipsBadRowsAndIsDroppedOnlyWhenNoRowCanBeSent) {
    World world;
    world.grids[0] = {Row("R1", "1", "1", "0:01:00", "t1=1&c=4&"), Row("R2", "", "", "0:01:00", "t1=1&c=4&"),
                      Row("R3", "x", "3", "0:01:00", "t1=1&c=4&"),
                      Row("R4", "4", "4", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 4, true, false, world.clock.now()));
    // The walk is R1, past rows 2 and 3 to R4, then round to R1 again.
    TickUntilSent(world, list, 3);
    const std::vector<std::pair<int32_t, std::string>> sent = {{0, "R1"}, {0, "R4"}, {0, "R1"}};
    EXPECT_EQ(world.sends, sent);
    const std::string skip2 =
        "Деревня: Alpha. Строка 2 списка заданий на фарм пропущена: X и Y должны быть целыми числами";
    const std::string skip3 =
        "Деревня: Alpha. Строка 3 списка заданий на фарм пропущена: X и Y должны быть целыми числами";
    EXPECT_EQ(CountLines(world, skip2), 1u);
    EXPECT_EQ(CountLines(world, skip3), 1u);

    // A row mended and spoilt again is reported again.
    world.grids[0][1] = Row("R2", "2", "2", "0:01:00", "t1=1&c=4&");
    // R1 was sent last, so the mended row 2 is next.
    TickUntilSent(world, list, 4);
    EXPECT_EQ(world.sends.back().second, "R2");
    world.grids[0][1][kFarmXColumn].clear();
    // Sends 5 to 7 are R4, R1 and R4. Row 3 is passed over twice more without a new line, since
    // its fault was reported before and has not gone away in between. Row 2 was sent in the
    // meantime, so its new fault counts as a fresh one.
    TickUntilSent(world, list, 7);
    EXPECT_EQ(CountLines(world, skip2), 2u);
    EXPECT_EQ(CountLines(world, skip3), 1u);

    // No row left to send: the entry ends, and says why.
    for (FarmRow& row : world.grids[0]) {
        row[kFarmYColumn].clear();
    }
    // The troops sent to R4 are still out, so their arrival and return come first and the entry is
    // dropped at the send after that.
    for (int i = 0; i < 4 && list.farmTaskCount() > 0; ++i) {
        TickWhenNextDue(world, list);
    }
    EXPECT_EQ(list.farmTaskCount(), 0);
    EXPECT_EQ(world.log.back(),
              "Деревня: Alpha. Задание на фарм снято: в списке заданий нет строки, которую можно отправить");
}

TEST(FarmTaskList, StopRemovesOnlyThatVillagesEntries) {
    FarmTaskList list;
    // The two villages alternate, so a removal has to leave the neighbours of each removed entry
    // alone.
    for (int32_t village : {0, 1, 0, 1}) {
        list.Append(MakeFarmEntries(village, 1, true, false, 0));
    }
    // No tick is running, so the entries go at once.
    list.StopVillage(1);
    ASSERT_EQ(list.farmTaskCount(), 2);
    EXPECT_EQ(list.farmTasks()[0].villageIndex, 0);
    EXPECT_EQ(list.farmTasks()[1].villageIndex, 0);
    list.StopVillage(0);
    EXPECT_EQ(list.farmTaskCount(), 0);
}

TEST(FarmTaskList, StopAndSendArmyDuringATickWaitForTheWalk) {
    World world;
    world.grids[0] = {Row("A1", "1", "1", "0:01:00", "t1=1&c=4&")};
    world.grids[1] = {Row("B1", "2", "2", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 1, true, false, world.clock.now()));
    list.Append(MakeFarmEntries(1, 1, true, false, world.clock.now()));
    // The send of A1 is under way when this runs, with the entry of village 1 still ahead in the
    // walk.
    world.duringSend = [&] {
        // While the first send pumps events: the user stops village 1 and starts village 0 again.
        list.StopVillage(1);
        list.Append(MakeFarmEntries(0, 1, true, false, 0));
        // Two old entries and the new one: the stopped entry is only marked, because removing it
        // would shift the positions the walk relies on.
        EXPECT_EQ(list.farmTaskCount(), 3);  // nothing removed while the tick walks
        world.duringSend = nullptr;
    };
    world.clock.advanceSeconds(1);
    world.Tick(list);
    const std::vector<std::pair<int32_t, std::string>> sent = {{0, "A1"}};
    // The stopped entry of village 1 was due as well, but the walk passed it by.
    EXPECT_EQ(world.sends, sent);
    ASSERT_EQ(list.farmTaskCount(), 2);
    EXPECT_EQ(list.farmTasks()[0].phase, FarmPhase::MovingToTarget);
    EXPECT_EQ(list.farmTasks()[1].villageIndex, 0);
    // With a due time of 0 the new entry is long overdue, yet it was not sent: entries appended
    // during a tick wait for the next one.
    EXPECT_EQ(list.farmTasks()[1].phase, FarmPhase::WaitingStart);
    EXPECT_FALSE(list.tickRunning());
}

TEST(FarmTaskList, StopDuringATickKeepsTheEntriesSentAfterIt) {
    World world;
    world.grids[0] = {Row("A1", "1", "1", "0:01:00", "t1=1&c=4&"),
                      Row("A2", "2", "2", "0:01:00", "t1=1&c=4&")};
    world.grids[1] = {Row("B1", "3", "3", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(1, 1, true, false, world.clock.now()));
    list.Append(MakeFarmEntries(0, 2, false, true, world.clock.now()));
    // Village 1 stands first in the list, so this runs before either of the old entries of village
    // 0 gets its turn.
    world.duringSend = [&] {
        // While the first send pumps events, the user stops village 0 and sends it out again, twice.
        list.StopVillage(0);
        list.Append(MakeFarmEntries(0, 2, true, false, 0));
        list.StopVillage(0);
        // A stop reaches the entries that exist when it is called. The second one therefore takes
        // the entry appended just before it, and this one stays.
        list.Append(MakeFarmEntries(0, 2, true, false, 0));
        list.Append(MakeFarmEntries(1, 1, true, false, 0));
        world.duringSend = nullptr;
    };
    world.clock.advanceSeconds(1);
    world.Tick(list);
    // Village 0's entries from before each stop are gone; the one sent after the last stop stays.
    ASSERT_EQ(list.farmTaskCount(), 3);
    EXPECT_EQ(list.farmTasks()[0].villageIndex, 1);
    EXPECT_EQ(list.farmTasks()[0].phase, FarmPhase::MovingToTarget);
    EXPECT_EQ(list.farmTasks()[1].villageIndex, 0);
    // Sequential mode and a due time of 0 tell this entry from the old ones, which were individual
    // and due at noon.
    EXPECT_EQ(list.farmTasks()[1].sendMode, FarmSendMode::Sequential);
    EXPECT_EQ(list.farmTasks()[1].dueTime, 0);
    EXPECT_EQ(list.farmTasks()[2].villageIndex, 1);
    EXPECT_EQ(list.farmTasks()[2].phase, FarmPhase::WaitingStart);
}

TEST(FarmTaskList, ClearDuringATickKeepsTheEntriesSentAfterIt) {
    World world;
    world.grids[0] = {Row("A1", "1", "1", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 1, true, false, world.clock.now()));
    // Clear follows the same rule as a stop: it takes the entries present at the call, including
    // the one being sent, and spares the one appended after it.
    world.duringSend = [&] {
        list.Clear();
        list.Append(MakeFarmEntries(0, 1, true, false, 0));
        world.duringSend = nullptr;
    };
    world.clock.advanceSeconds(1);
    world.Tick(list);
    ASSERT_EQ(list.farmTaskCount(), 1);
    // WaitingStart shows that this is the new entry; the old one would have moved on to
    // MovingToTarget.
    EXPECT_EQ(list.farmTasks()[0].phase, FarmPhase::WaitingStart);
}

TEST(FarmTaskList, ClearDuringATickEndsTheWalkAndEmptiesTheList) {
    World world;
    world.grids[0] = {Row("A1", "1", "1", "0:01:00", "t1=1&c=4&"),
                      Row("A2", "2", "2", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(0, 2, false, true, world.clock.now()));
    // The hook is not reset here, as a second send would already fail the count below.
    world.duringSend = [&] { list.Clear(); };
    world.clock.advanceSeconds(1);
    world.Tick(list);
    // A2 was due in the same tick, but Clear came before its turn.
    EXPECT_EQ(world.sends.size(), 1u);
    EXPECT_EQ(list.farmTaskCount(), 0);
}

TEST(FarmTaskList, AConversionErrorEndsTheTickWithTheListConsistent) {
    World world;
    world.grids[1] = {Row("B1", "2", "2", "0:01:00", "t1=1&c=4&")};
    FarmTaskList list;
    list.Append(MakeFarmEntries(1, 1, true, false, world.clock.now()));
    // The stop is still pending when the error breaks out of the send, so the removal has to
    // happen on the error path too.
    world.duringSend = [&] {
        list.StopVillage(1);
        throw ConversionError("'-' is not a valid integer value");
    };
    world.clock.advanceSeconds(1);
    // The error passes from the send through the tick, and RunToItsEnd throws it here.
    EXPECT_THROW(world.Tick(list), ConversionError);
    // A flag left set would make later stops wait for a walk that is already over.
    EXPECT_FALSE(list.tickRunning());
    EXPECT_EQ(list.farmTaskCount(), 0);
}

// The boxes are listed in the order of the comparison below: three for the kind of attack, then
// two for the send mode. The focus flag tells a user's click from a change made by the program.
struct BoxCase {
    const char* name;
    FarmCheckBoxes before;
    FarmCheckBox clicked;
    bool focus;
    FarmCheckBoxes after;
};

bool operator==(const FarmCheckBoxes& a, const FarmCheckBoxes& b) {
    return a.farmPodkrep == b.farmPodkrep && a.farmNapadenie == b.farmNapadenie &&
           a.farmNabeg == b.farmNabeg && a.sendCom == b.sendCom && a.sendParal == b.sendParal;
}

// A click ticks its box, clears the others of the same group and leaves the other group alone, so
// choosing an attack keeps the send mode. Clicking a ticked box unticks it before the call, as in
// "attack clicked again", and the function ticks it again, so a group does not end up empty.
// Without focus the boxes come back unchanged, even with two ticked in one group.
TEST(ApplyCheckBoxClick, KeepsEachGroupExclusiveOnAUsersClick) {
    const FarmCheckBoxes initial;  // raid, sequential
    // clang-format off
    const BoxCase cases[] = {
        {"attack over raid",         initial, FarmCheckBox::FarmNapadenie, true,  {false, true,  false, true,  false}},
        {"attack clicked again",     {false, false, false, true, false}, FarmCheckBox::FarmNapadenie, true,
                                                                                  {false, true,  false, true,  false}},
        {"raid back",                {false, true, false, true, false},  FarmCheckBox::FarmNabeg, true,
                                                                                  {false, false, true,  true,  false}},
        {"reinforcement",            initial, FarmCheckBox::FarmPodkrep,   true,  {true,  false, false, true,  false}},
        {"individual",               initial, FarmCheckBox::SendParal,     true,  {false, false, true,  false, true}},
        {"sequential back",          {false, false, true, false, true},  FarmCheckBox::SendCom, true,
                                                                                  {false, false, true,  true,  false}},
        {"program's change ignored", {false, true, true, true, false},   FarmCheckBox::FarmNapadenie, false,
                                                                                  {false, true,  true,  true,  false}},
    };
    // clang-format on
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is written out here because EXPECT_EQ would make it inside a gtest
        // template, where lookup searches the namespace of the type and would miss the operator
        // defined above.
        EXPECT_TRUE(ApplyCheckBoxClick(c.before, c.clicked, c.focus) == c.after);
    }
}

}  // namespace
