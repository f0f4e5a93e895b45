// The construction automation against the local game server: the window, the automation and the
// server's game, with the program's "now" moved by hand and the game's clock standing still, so
// the count-downs the program reads are exactly the game's.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "RunLoop.h"
#include "TempDir.h"
#include "TestPump.h"
#include "app/Bot.h"
#include "app/Initialization.h"
#include "features/BuildAutomation.h"
#include "pages/Fields.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "sim/AccountFile.h"
#include "sim/Server.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

using namespace velmo::util;
using velmo::construction::kBuildAutoMode;
using velmo::construction::kBuildQueueMode;
using velmo::construction::kBuildStopped;
using velmo::construction::kLongestBuildWait;
using velmo::construction::TBuildTask;
using velmo::features::BuildAutomation;
using velmo::features::kOptionFileName;
using velmo::pages::ComputeLack;
using velmo::session::ExchangeHold;
using velmo::session::LoginSettings;
using velmo::session::SwitchVillage;
using namespace velmo::shell;
using velmo::app::Bot;
using velmo::app::RunInitialization;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

// "Now" moves only when the test says so; the pauses between requests run on the wall clock, ten
// times faster, so they end without costing the tests much.
class SteppedClock : public Clock {
public:
    explicit SteppedClock(double start) : days(start) {}
    double now() const override { return days; }
    int64_t monotonicMs() const override {
        using namespace std::chrono;
        return 10 * duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void advanceSeconds(double seconds) { days += seconds * kSecond; }

private:
    double days;
};

// One village of a teuton player: no building bonus, so one construction at a time. Field slot 3
// and the empty place 21 are free to build; the stock covers a few cheap levels.
const char* const kBuilderAccount = R"({
  "login": "Строитель", "password": "secret",
  "player": {"name": "Строитель", "uid": 600, "tribe": "teutons"},
  "villages": [{
    "id": 501, "name": "Стройка", "x": 3, "y": 4, "type": 3,
    "fields": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
    "buildings": [{"slot": 19, "gid": 15, "level": 3}, {"slot": 40, "gid": 32, "level": 1}],
    "resources": [750, 750, 750, 750]
  }]
})";

// Two villages of a roman player with the building bonus; the second one is worked on.
const char* const kRomanAccount = R"({
  "login": "Римлянин", "password": "secret",
  "player": {"name": "Римлянин", "uid": 700, "tribe": "romans"},
  "options": {"romanBonus": true},
  "villages": [
    {"id": 601, "name": "Первая", "x": 1, "y": 1,
     "buildings": [{"slot": 19, "gid": 15, "level": 1}, {"slot": 40, "gid": 31, "level": 1}]},
    {"id": 602, "name": "Вторая", "x": 2, "y": 2, "type": 3,
     "fields": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
     "buildings": [{"slot": 19, "gid": 15, "level": 3}, {"slot": 22, "gid": 10, "level": 1},
                   {"slot": 40, "gid": 31, "level": 1}],
     "resources": [750, 750, 750, 750]}
  ]
})";

// Two villages of a teuton player, both able to build field slot 3 at once.
const char* const kTwoBuildersAccount = R"({
  "login": "Строитель", "password": "secret",
  "player": {"name": "Строитель", "uid": 600, "tribe": "teutons"},
  "villages": [
    {"id": 501, "name": "Стройка", "x": 3, "y": 4, "type": 3,
     "fields": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
     "buildings": [{"slot": 19, "gid": 15, "level": 3}, {"slot": 40, "gid": 32, "level": 1}],
     "resources": [750, 750, 750, 750]},
    {"id": 502, "name": "Застава", "x": 5, "y": 6, "type": 3,
     "fields": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1],
     "buildings": [{"slot": 19, "gid": 15, "level": 3}, {"slot": 40, "gid": 32, "level": 1}],
     "resources": [750, 750, 750, 750]}
  ]
})";

class BuildRunTest : public ::testing::Test {
protected:
    // Puts the account on the server, opens the window and reads the whole account as
    // "Инициализация" does; the log and the server's records start empty afterwards.
    void Start(const char* accountJson) {
        sim::AccountSetup setup;
        std::string error;
        ASSERT_TRUE(sim::ParseAccount(accountJson, setup, error)) << error;
        sim::ApplyAccount(setup, server.account(), server.game());
        server.game().clock().Freeze();
        ASSERT_TRUE(server.start());

        form = std::make_unique<TForm1>(clock, random, (dir.dir() / "config" / "secret.key").string());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        form->setNotifier([this](const QString&, const QString& message) { notes.push_back(message); });
        bot = std::make_unique<Bot>(*form);
        automation = &bot->building();
        form->ServerName->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        form->UserName->setText(QString::fromStdString(setup.login));
        form->UserPassword->setText(QString::fromStdString(setup.password));

        {
            ExchangeHold hold(bot->guard());
            ASSERT_TRUE(
                RunToEnd(RunInitialization(form->context(), bot->link(), bot->view(), automation, nullptr),
                         bot->link().pump))
                << Messages().back();
        }
        // The timers only ever tick when the test says so.
        automation->StopTimers();
        automation->BuildTimer->setInterval(24 * 3600 * 1000);
        server.clearRequests();
        form->eventLog().Clear();
    }

    // Types the queue into village v's edit, presses "Начать постройку" and lets a second pass.
    void StartQueue(int v, const std::string& queue) {
        form->VillagePage(v).edit(VillageEdit::Queue)->setText(QString::fromStdString(queue));
        automation->StartBuildClick(v);
        clock.advanceSeconds(1);
    }

    // Ends every construction, fills the stock of village v (`villageId` on the server), starts
    // its queue anew and forgets the server's records.
    void Restart(int v, int villageId, const std::string& queue) {
        FinishConstructions();
        {
            auto lock = server.lockState();
            server.game().SetStock(villageId, {750, 750, 750, 750});
        }
        automation->StopBuildClick(v);
        StartQueue(v, queue);
        server.clearRequests();
    }

    // One build timer tick, through the window's error boundary as the timer runs it, to its end.
    void Tick() {
        QMetaObject::invokeMethod(automation->BuildTimer, "timeout");
        RunSpawnedTasks();
    }

    // Moves "now" just past the task's due time.
    void AdvancePastDue(int v) {
        clock.advanceSeconds((automation->buildTasks()[v].nextTime - clock.now()) / kSecond + 1);
    }

    // Plays the game on until every construction of every village has ended.
    void FinishConstructions() {
        auto lock = server.lockState();
        double longest = 0;
        for (const sim::GameVillage& village : server.game().allVillages()) {
            for (const sim::Construction& c : village.constructions) {
                longest = std::max(longest, c.endTime - server.game().now());
            }
        }
        server.game().AdvanceClock(longest + 1);
    }

    // Seconds left on the constructions of the village the server shows, in page order.
    std::vector<double> SecondsLeft() {
        auto lock = server.lockState();
        std::vector<double> left;
        for (const sim::Construction& c : server.game().current().constructions) {
            left.push_back(c.endTime - server.game().now());
        }
        return left;
    }

    // Seconds from now to the task's due time, less `base` seconds.
    double ExtraSeconds(int v, double base) const {
        return (automation->buildTasks()[v].nextTime - clock.now()) / kSecond - base;
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string& line : form->eventLog().lines()) {
            const size_t at = line.find(" >>> ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 5));
        }
        return messages;
    }
    bool Logged(const std::string& message) const {
        const auto all = Messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    std::vector<std::string> Targets(const std::string& path) const {
        std::vector<std::string> targets;
        for (const sim::RecordedRequest& r : server.requests()) {
            if (r.path() == path) {
                targets.push_back(r.target);
            }
        }
        return targets;
    }
    // The requests that started a construction (a query naming a slot with "a=").
    std::vector<sim::RecordedRequest> ConstructionRequests() const {
        std::vector<sim::RecordedRequest> found;
        for (const sim::RecordedRequest& r : server.requests()) {
            if ((r.path() == "/dorf1.php" || r.path() == "/dorf2.php") &&
                r.target.find("?a=") != std::string::npos) {
                found.push_back(r);
            }
        }
        return found;
    }

    std::string queue(int v) const {
        return form->VillagePage(v).edit(VillageEdit::Queue)->text().toStdString();
    }
    const TBuildTask& task(int v) const { return automation->buildTasks()[v]; }
    std::string title(int v, int slot) const { return form->state().villages[v].towns[slot].title; }
    std::string base() const { return server.baseUrl(); }

    TempDir dir;
    sim::GameServer server;
    SteppedClock clock{EncodeDateTime(2009, 3, 5, 7, 4, 9)};
    Random random{5};
    std::unique_ptr<TForm1> form;
    std::unique_ptr<Bot> bot;
    BuildAutomation* automation = nullptr;  // the program's own, made and wired by the bot
    std::vector<QString> errors;
    std::vector<QString> notes;
};

// Runs `action` once, while a tick waits for the server, as soon as the server has received a
// request for `target`.
class OnRequest {
public:
    OnRequest(sim::GameServer& server, std::string target, std::function<void()> action) {
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [this, &server, target = std::move(target), action] {
            for (const sim::RecordedRequest& r : server.requests()) {
                if (r.target == target) {
                    poll.stop();
                    action();
                    return;
                }
            }
        });
        poll.start();
    }

private:
    QTimer poll;
};

TEST_F(BuildRunTest, AQueuedConstructionRunsFromTheQueueIntoTheAutomaticMode) {
    Start(kBuilderAccount);
    const std::string fieldTitle = title(0, 3);
    ASSERT_FALSE(fieldTitle.empty());
    StartQueue(0, "3;21&Склад;auto;");
    automation->ResTimer->start();

    // The field in slot 3: its link requested from its building page, the item taken off.
    Tick();
    EXPECT_TRUE(errors.empty());
    const auto started = ConstructionRequests();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].target.rfind("/dorf1.php?a=3&", 0), 0u) << started[0].target;
    EXPECT_EQ(started[0].header("Referer"), base() + "build.php?id=3");
    EXPECT_EQ(queue(0), "21&Склад;auto;");
    EXPECT_TRUE(Logged("Деревня: Стройка. Начато строительство: >>> " + fieldTitle + "  (id=3)"));
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
    EXPECT_TRUE(Logged("Следущее строительство: " + DateTimeText(task(0).nextTime)));
    const auto left = SecondsLeft();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GE(ExtraSeconds(0, left[0]), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, left[0]), 74 + 1e-3);
    EXPECT_EQ(form->StringGrid5->cell(2, 1), QStringLiteral("Ожидание окончания строительсва"));
    EXPECT_EQ(form->StringGrid5->cellText(1, 1), TimeText(task(0).nextTime));
    EXPECT_TRUE(automation->BuildTimer->isActive());
    EXPECT_TRUE(automation->ResTimer->isActive());  // held off for the attempt only
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Fields)->cellText(1, 3), ">>> " + fieldTitle);

    // Not yet due: nothing is asked of the server.
    server.clearRequests();
    Tick();
    EXPECT_EQ(server.requestCount(), 0u);

    // The named new building on the empty place 21, its link taken from its own entry.
    FinishConstructions();
    AdvancePastDue(0);
    Tick();
    const auto newBuilding = ConstructionRequests();
    ASSERT_EQ(newBuilding.size(), 1u);
    EXPECT_EQ(newBuilding[0].target.rfind("/dorf2.php?a=10&amp;id=21&", 0), 0u) << newBuilding[0].target;
    EXPECT_EQ(newBuilding[0].header("Referer"), base() + "build.php?id=21");
    EXPECT_EQ(queue(0), "auto;");
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
    {
        auto lock = server.lockState();
        EXPECT_EQ(server.game().current().gid[21], 10);
    }

    // "auto": the village goes over to the automatic mode without building anything.
    FinishConstructions();
    AdvancePastDue(0);
    server.clearRequests();
    Tick();
    EXPECT_EQ(Targets("/build.php"), std::vector<std::string>{"/build.php?gid=0"});
    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(queue(0), "");
    EXPECT_EQ(task(0).mode, kBuildAutoMode);
    EXPECT_EQ(task(0).status, "Ждем начала автоматич.строительства");
    EXPECT_TRUE(form->VillagePage(0).checkBox(VillageBox::AutoProportion)->isChecked());
    EXPECT_TRUE(form->VillagePage(0).edit(VillageEdit::Proportion)->isEnabled());
    EXPECT_TRUE(Logged("Деревня: Стройка. Переход на автоматический режим"));
    EXPECT_GE(ExtraSeconds(0, 0), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, 0), 74 + 1e-3);

    // The first automatic attempt builds the field the proportion asks for.
    AdvancePastDue(0);
    form->eventLog().Clear();
    server.clearRequests();
    Tick();
    const auto chosen = ConstructionRequests();
    ASSERT_EQ(chosen.size(), 1u);
    const std::string target = chosen[0].target;
    ASSERT_EQ(target.rfind("/dorf1.php?a=", 0), 0u) << target;
    const std::string slot = target.substr(13, target.find('&') - 13);
    EXPECT_EQ(chosen[0].header("Referer"), base() + "build.php?id=" + slot);
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].rfind("Не хватает производительности: ", 0), 0u) << messages[0];
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [&](const std::string& m) {
                               return m.rfind("Найдено минимальное по уровню поле: ", 0) == 0 &&
                                      m.find(" (id=" + slot + ")") != std::string::npos;
                           }),
              messages.end());
    EXPECT_EQ(queue(0), "");
    EXPECT_EQ(task(0).mode, kBuildAutoMode);
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
}

struct RequestOrderCase {
    const char* name;
    const char* queue;
    const char* slot;
    const char* linkPage;     // the page the construction link names
    const char* kindPage;     // the page re-read after the start for the slot's kind
    const char* costReferer;  // of the building page read again after the start
};

const RequestOrderCase kRequestOrderCases[] = {
    {"field", "3;", "3", "dorf1.php", "dorf1.php", "dorf1.php"},
    {"centre building", "19;", "19", "dorf2.php", "dorf2.php", "dorf2.php"},
};

TEST_F(BuildRunTest, AStartedAttemptReadsItsPagesInOrderWithTheirReferrers) {
    Start(kBuilderAccount);
    for (const RequestOrderCase& c : kRequestOrderCases) {
        SCOPED_TRACE(c.name);
        Restart(0, 501, c.queue);
        Tick();

        const std::string buildPage = "build.php?id=" + std::string(c.slot);
        // Path (a link's query only by its start) and referrer of every request of the tick.
        const std::vector<std::pair<std::string, std::string>> expected = {
            // The village re-read before the attempt.
            {"/dorf1.php", "dorf2.php"},
            {"/dorf1.php", "dorf2.php"},
            {"/dorf2.php", "dorf1.php"},
            {"/build.php?gid=0", "dorf1.php"},
            // The attempt: the building page, its link, then what the start changed.
            {"/" + buildPage, "dorf1.php"},
            {"/" + std::string(c.linkPage) + "?a=" + c.slot + "&", buildPage},
            {"/dorf1.php", buildPage},
            {"/" + std::string(c.kindPage), "dorf1.php"},
            {"/" + buildPage, c.costReferer},
            {"/build.php?gid=0", "dorf1.php"},
            // The constructions in progress.
            {"/dorf1.php", buildPage},
        };
        const auto& requests = server.requests();
        ASSERT_EQ(requests.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string& target = requests[i].target;
            if (expected[i].first.back() == '&') {
                EXPECT_EQ(target.rfind(expected[i].first, 0), 0u) << target;
            } else {
                EXPECT_EQ(target, expected[i].first);
            }
            EXPECT_EQ(requests[i].header("Referer"), base() + expected[i].second);
        }
        EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
    }
}

TEST_F(BuildRunTest, AStartedItemLeavesTheStoredQueueWithoutASavePress) {
    Start(kBuilderAccount);
    StartQueue(0, "3;5;");
    form->villageOptions().saveTimer()->setInterval(0);
    Tick();
    ASSERT_EQ(queue(0), "5;");
    QCoreApplication::processEvents();  // the save's wait is over
    // Were the program killed now, the next run would read the queue without the item it started.
    EXPECT_TRUE(Cp1251ToUtf8(ReadWholeFile(kOptionFileName).value_or("")).starts_with("Стройка>5;\r\n"));
}

TEST_F(BuildRunTest, WaitsForResourcesWithTheQueueKept) {
    Start(kBuilderAccount);
    {
        auto lock = server.lockState();
        server.game().SetStock(501, {10, 10, 10, 10});
    }
    StartQueue(0, "3;5;");
    Tick();

    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(Targets("/build.php"), (std::vector<std::string>{"/build.php?gid=0", "/build.php?id=3"}));
    EXPECT_EQ(queue(0), "3;5;");
    EXPECT_TRUE(Logged("Деревня: Стройка. Нехватает ресурсов для постройки: " + title(0, 3) + "  (id=3)"));
    EXPECT_EQ(task(0).status, "Нехватает ресурсов, ждем.");
    EXPECT_TRUE(Logged("Ждем до: " + DateTimeText(task(0).nextTime)));
    // The wait is what production needs to cover the slot's next level, looked at again within
    // the hour at the latest.
    const double slotWait = std::min(form->state().villages[0].towns[3].waitTime, kLongestBuildWait);
    EXPECT_GT(slotWait, 0);
    EXPECT_GE(ExtraSeconds(0, slotWait / kSecond), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, slotWait / kSecond), 74 + 1e-3);
    EXPECT_EQ(task(0).mode, kBuildQueueMode);
}

TEST_F(BuildRunTest, ANamedBuildingTakesItsLinkAndWaitOnlyFromItsOwnEntry) {
    Start(kBuilderAccount);
    // Enough for the granary, which the list shows right after the warehouse, but not for the
    // warehouse itself.
    {
        auto lock = server.lockState();
        server.game().SetStock(501, {100, 120, 80, 30});
    }
    StartQueue(0, "21&Склад;");
    Tick();

    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(queue(0), "21&Склад;");
    EXPECT_EQ(task(0).status, "Нехватает ресурсов, ждем.");
    // The wait is the warehouse's, from the cost its own entry states.
    const StringGrid& list = *form->VillagePage(0).grid(VillageGrid::NewBuildings);
    Quad cost{};
    for (int row = 1; row < list.rowCount(); ++row) {
        if (list.cellText(1, row) == "Склад") {
            ASSERT_TRUE(SplitDashes(list.cellText(2, row), cost));
        }
    }
    ASSERT_GT(cost[0], 100);
    Quad lack{};
    double wait = 0;
    ComputeLack(form->state().villages[0].resources, cost, lack, wait);
    EXPECT_GT(wait, 0);
    wait = std::min(wait, kLongestBuildWait);
    EXPECT_GE(ExtraSeconds(0, wait / kSecond), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, wait / kSecond), 74 + 1e-3);
}

TEST_F(BuildRunTest, ANameOnAFieldItemWaitsOnlyTheRandomExtra) {
    Start(kBuilderAccount);
    {
        auto lock = server.lockState();
        server.game().SetStock(501, {10, 10, 10, 10});
    }
    StartQueue(0, "3&Склад;");
    Tick();

    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(queue(0), "3&Склад;");
    EXPECT_EQ(task(0).status, "Нехватает ресурсов, ждем.");
    // The field's own wait is long; the named item does not use it.
    EXPECT_GT(form->state().villages[0].towns[3].waitTime, 100 * kSecond);
    EXPECT_GE(ExtraSeconds(0, 0), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, 0), 74 + 1e-3);
}

struct OutcomeCase {
    const char* name;
    const char* queue;
    const char* queueAfter;
    const char* line;  // after "Деревня: Стройка"
    const char* status;
    int32_t mode;
    bool buttonsStopped;
    bool pageRequested;  // a building page was fetched
};

const OutcomeCase kOutcomeCases[] = {
    {"busy builders", "4;", "4;", ". В данный момент в деревне идет строительство.", "Ждем (идет стройка)",
     kBuildQueueMode, false, true},
    {"building not offered", "21&Чудо света;3;", "3;", ". Здания нет в списке новых построек.",
     "Ждем начала строительства", kBuildQueueMode, false, true},
    {"invalid head item", "x;3;", "x;3;",
     ". Очередь строительства задана неверно, строительство остановлено.", "Ошибка в очереди", kBuildStopped,
     true, false},
    {"slot out of range", "41;", "41;", ". Очередь строительства задана неверно, строительство остановлено.",
     "Ошибка в очереди", kBuildStopped, true, false},
    {"no item left", "5", "5", ". Строительство закончено", "Закончено", kBuildStopped, true, false},
};

TEST_F(BuildRunTest, EveryOutcomeOfAnAttemptGetsItsReaction) {
    Start(kBuilderAccount);
    // A field level in progress for the busy case; it blocks nothing the other cases ask for.
    {
        auto lock = server.lockState();
        ASSERT_TRUE(server.game().AddConstruction(server.game().current(), 1, 0, 849));
    }
    for (const OutcomeCase& c : kOutcomeCases) {
        SCOPED_TRACE(c.name);
        automation->StopBuildClick(0);
        server.clearRequests();
        form->eventLog().Clear();
        StartQueue(0, c.queue);
        Tick();
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(ConstructionRequests().empty());
        EXPECT_EQ(queue(0), c.queueAfter);
        EXPECT_TRUE(Logged(std::string("Деревня: Стройка") + c.line)) << Messages().back();
        EXPECT_EQ(task(0).status, c.status);
        EXPECT_EQ(task(0).mode, c.mode);
        EXPECT_EQ(form->VillagePage(0).button(VillageButton::StartBuild)->isEnabled(), c.buttonsStopped);
        EXPECT_EQ(form->VillagePage(0).button(VillageButton::StopBuild)->isEnabled(), !c.buttonsStopped);
        const auto pages = Targets("/build.php");
        const bool buildingPage = std::any_of(pages.begin(), pages.end(), [](const std::string& t) {
            return t.rfind("/build.php?id=", 0) == 0;
        });
        EXPECT_EQ(buildingPage, c.pageRequested);
        EXPECT_EQ(form->StringGrid5->cellText(2, 1), c.status);
    }
    // The busy builders' wait is the time left on the field in progress.
    automation->StopBuildClick(0);
    StartQueue(0, "4;");
    Tick();
    EXPECT_GE(ExtraSeconds(0, 849), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, 849), 74 + 1e-3);
}

TEST_F(BuildRunTest, AnEndedSessionIsRestoredBeforeTheAttempt) {
    Start(kBuilderAccount);
    StartQueue(0, "3;");
    server.EndSession();
    Tick();

    EXPECT_TRUE(Logged("Требуется опять залогиниться, пробуем..."));
    EXPECT_EQ(Targets("/login.php").size(), 1u);
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(0), "");
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
}

TEST_F(BuildRunTest, AFailedReloginRetriesSoonThenEveryFiveMinutes) {
    Start(kBuilderAccount);
    StartQueue(0, "3;");
    {
        auto lock = server.lockState();
        server.account().password = "changed";
    }
    server.EndSession();
    struct Retry {
        double seconds;
        const char* text;
    };
    const Retry retries[] = {{15, "15 секунд"}, {30, "30 секунд"}, {60, "1 минуту"},
                             {120, "2 минуты"}, {300, "5 минут"},  {300, "5 минут"}};
    for (const Retry& retry : retries) {
        SCOPED_TRACE(retry.text);
        AdvancePastDue(0);
        form->eventLog().Clear();
        Tick();
        EXPECT_TRUE(Logged("Ошибка повторного логина!!!"));
        EXPECT_EQ(
            Messages().back(),
            std::string("Не получилось залогиниться при строительстве здания, следующая попытка через ") +
                retry.text);
        EXPECT_NEAR(ExtraSeconds(0, retry.seconds), 0, 1e-3);
        EXPECT_EQ(task(0).status, "Ошибка логина");
        EXPECT_EQ(task(0).mode, kBuildQueueMode);
        EXPECT_TRUE(automation->BuildTimer->isActive());
    }
    EXPECT_TRUE(Targets("/build.php").empty());
    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(queue(0), "3;");
    // The user hears of the outage once, at its start.
    EXPECT_EQ(notes,
              std::vector<QString>{QStringLiteral(
                  "Не получилось залогиниться при строительстве здания, следующая попытка через 15 секунд")});

    // The server takes the account again: the village builds, and a later outage starts short again.
    {
        auto lock = server.lockState();
        server.account().password = "secret";
    }
    AdvancePastDue(0);
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(0), "");
    {
        auto lock = server.lockState();
        server.account().password = "changed";
    }
    server.EndSession();
    form->VillagePage(0).edit(VillageEdit::Queue)->setText(QStringLiteral("4;"));
    AdvancePastDue(0);
    Tick();
    EXPECT_NEAR(ExtraSeconds(0, 15), 0, 1e-3);
}

TEST_F(BuildRunTest, VillagesMeetingOneOutageInOneTickTakeOneStepOfTheBackoff) {
    Start(kTwoBuildersAccount);
    for (int v = 0; v < 2; ++v) {
        StartQueue(v, "3;");
    }
    {
        auto lock = server.lockState();
        server.account().password = "changed";
    }
    server.EndSession();
    // Each round of retries lengthens the pause once, however many villages fail in it.
    for (const double seconds : {15.0, 30.0}) {
        SCOPED_TRACE(seconds);
        AdvancePastDue(automation->buildTasks()[0].nextTime > automation->buildTasks()[1].nextTime ? 0 : 1);
        Tick();
        for (int v = 0; v < 2; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(task(v).status, "Ошибка логина");
            const double wait = ExtraSeconds(v, 0);
            EXPECT_GT(wait, 0);
            EXPECT_LE(wait, seconds + 1e-3);
            EXPECT_GT(wait, seconds / 2);
        }
    }
    EXPECT_EQ(notes.size(), 1u);
}

struct PageFaultCase {
    const char* name;
    const char* target;  // the address whose request fails
    int status;          // 0: the connection is dropped instead
    int after;           // requests for it that pass first, in this tick
    const char* queue;   // a field of its own, so every case finds its level affordable
};

const PageFaultCase kPageFaultCases[] = {
    {"centre page answers 500", "/dorf2.php", 500, 0, "1;"},
    {"centre page connection dropped", "/dorf2.php", 0, 0, "2;"},
    {"resource page answers 404", "/dorf1.php", 404, 0, "3;"},
    {"village switch answers 500", "/dorf1.php", 500, 1, "4;"},
    {"resource page after the switch answers 500", "/dorf1.php", 500, 2, "5;"},
    {"new-building list answers 500", "/build.php?gid=0", 500, 0, "6;"},
    {"building page answers 500", "/build.php?id=7", 500, 0, "7;"},
};

TEST_F(BuildRunTest, APageThatDoesNotComeLeavesItsVillageToRetryWhileTheOthersBuild) {
    Start(kTwoBuildersAccount);
    automation->BuildTimer->start();
    for (const PageFaultCase& c : kPageFaultCases) {
        SCOPED_TRACE(c.name);
        Restart(0, 501, c.queue);
        Restart(1, 502, c.queue);
        // The server shows the second village, so the first one's pages come only after a switch.
        std::string page;
        RunToEnd(SwitchVillage(bot->transport(), form->state(), 1, form->state().dorf1Url, LoginSettings{},
                               form->eventLog(), page),
                 bot->link().pump);
        ASSERT_EQ(form->state().currentVillage, 1);
        server.clearRequests();
        form->eventLog().Clear();
        if (c.status != 0) {
            server.FailPage(c.target, c.status, c.after, 1);
        } else {
            server.DropConnection(c.target, c.after, 1);
        }
        Tick();
        server.ClearFaults();

        // The first village gets its retry in a minute, its item kept; the second one builds.
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(automation->BuildTimer->isActive());
        EXPECT_EQ(queue(0), c.queue);
        EXPECT_EQ(task(0).status, "Ошибка связи, ждем");
        EXPECT_EQ(task(0).mode, kBuildQueueMode);
        EXPECT_NEAR(ExtraSeconds(0, 60), 0, 1e-3);
        EXPECT_TRUE(Logged("Деревня: Стройка. Страница сервера не получена"));
        ASSERT_EQ(ConstructionRequests().size(), 1u);
        EXPECT_EQ(queue(1), "");
        EXPECT_EQ(task(1).status, "Ожидание окончания строительсва");

        // At its retry the first village builds.
        AdvancePastDue(0);
        Tick();
        EXPECT_EQ(ConstructionRequests().size(), 2u);
        EXPECT_EQ(queue(0), "");
        EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
    }
}

TEST_F(BuildRunTest, ASessionEndingJustBeforeTheCentrePageIsAFailedPageAndTheNextVillageLogsInAgain) {
    Start(kTwoBuildersAccount);
    for (int v = 0; v < 2; ++v) {
        StartQueue(v, "3;");
    }
    // The centre page is slow to come; the session ends while it is on its way, so the server
    // answers it with the login form.
    server.SetSlowAnswer("/dorf2.php", 100);
    bool ended = false;
    OnRequest endSession(server, "/dorf2.php", [&] {
        server.EndSession();
        ended = true;
    });
    Tick();
    server.ClearFaults();

    ASSERT_TRUE(ended);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(queue(0), "3;");
    EXPECT_EQ(task(0).status, "Ошибка связи, ждем");
    EXPECT_TRUE(Logged("Требуется опять залогиниться, пробуем..."));
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(1), "");
    AdvancePastDue(0);
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 2u);
    EXPECT_EQ(queue(0), "");
}

TEST_F(BuildRunTest, AStartStandsWhenThePagesAfterItDoNotCome) {
    Start(kBuilderAccount);
    StartQueue(0, "19;");
    // The village's re-read and the link pass; every resource and centre page after them fails.
    server.FailPage("/dorf1.php", 500, 2);
    server.FailPage("/dorf2.php", 500, 2);
    Tick();
    server.ClearFaults();

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(0), "");
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
    // What is in progress is unknown: the village looks again after ten seconds and the extra.
    EXPECT_GE(ExtraSeconds(0, 10), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(0, 10), 74 + 1e-3);
}

TEST_F(BuildRunTest, ALackThatProductionNeverCoversIsLookedAtAgainWithinTheHour) {
    Start(kBuilderAccount);
    // The troops eat more crop than the fields grow, and none is in store.
    {
        auto lock = server.lockState();
        server.game().current().upkeep = 500;
        server.game().SetStock(501, {750, 750, 750, 0});
    }
    StartQueue(0, "3;");
    Tick();
    ASSERT_LT(form->state().villages[0].resources[3].perHour, 0);

    EXPECT_TRUE(ConstructionRequests().empty());
    EXPECT_EQ(task(0).status, "Нехватает ресурсов, ждем.");
    EXPECT_GE(form->state().villages[0].towns[3].waitTime, kWaitNever);
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Fields)->cellText(4, 3), "нет прироста");
    EXPECT_GT(ExtraSeconds(0, 0), 0);
    EXPECT_LE(ExtraSeconds(0, 0), 3600);

    // Crop comes in from elsewhere: at its next look the village builds.
    {
        auto lock = server.lockState();
        server.game().SetStock(501, {750, 750, 750, 750});
    }
    AdvancePastDue(0);
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 1u);
}

struct QueueEditCase {
    const char* name;
    const char* queue;
    std::function<void(BuildAutomation&, QLineEdit&)> edit;  // done while the attempt waits
    const char* after;
};

TEST_F(BuildRunTest, QueueEditsMadeWhileAnAttemptWaitsStay) {
    Start(kBuilderAccount);
    // Each case builds a field of its own, at a level the stock covers.
    const QueueEditCase cases[] = {
        {"Добавить auto", "3;", [](BuildAutomation& a, QLineEdit&) { a.AddAutoClick(0); }, "auto;"},
        {"typed at the end", "4;5;", [](BuildAutomation&, QLineEdit& e) { e.setText(e.text() + "7;"); },
         "5;7;"},
        {"typed behind the head", "6;5;", [](BuildAutomation&, QLineEdit& e) { e.setText("6;9;5;"); },
         "9;5;"},
        {"replaced", "7;5;", [](BuildAutomation&, QLineEdit& e) { e.setText("8;"); }, "8;"},
        {"emptied", "9;", [](BuildAutomation&, QLineEdit& e) { e.clear(); }, ""},
    };
    for (const QueueEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(0, 501, c.queue);
        QLineEdit& edit = *form->VillagePage(0).edit(VillageEdit::Queue);
        // The building page is slow to come, and the user edits the queue meanwhile.
        const std::string buildingPage = "/build.php?id=" + std::string(c.queue).substr(0, 1);
        server.SetSlowAnswer(buildingPage, 100);
        OnRequest typing(server, buildingPage, [&] { c.edit(*automation, edit); });
        Tick();
        server.ClearFaults();
        ASSERT_EQ(ConstructionRequests().size(), 1u);
        EXPECT_EQ(queue(0), c.after);
    }
}

TEST_F(BuildRunTest, TheRomanBonusStartsAConstructionOfTheOtherKindInTheSameTick) {
    Start(kRomanAccount);
    form->BonusRim->setChecked(true);
    const std::string fieldTitle = title(1, 3);
    StartQueue(1, "3;22;");
    Tick();

    // Both attempts switch to the village first; then the field, then the warehouse in slot 22.
    const auto resourcePages = Targets("/dorf1.php");
    EXPECT_EQ(std::count(resourcePages.begin(), resourcePages.end(), "/dorf1.php?newdid=602"), 2);
    const auto started = ConstructionRequests();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].target.rfind("/dorf1.php?a=3&", 0), 0u) << started[0].target;
    EXPECT_EQ(started[1].target.rfind("/dorf2.php?a=22&", 0), 0u) << started[1].target;
    EXPECT_EQ(queue(1), "");
    EXPECT_TRUE(Logged("Деревня: Вторая. Начато строительство: >>> " + fieldTitle + "  (id=3)"));
    // The centre page marks the building under construction itself; it keeps one mark.
    EXPECT_TRUE(Logged("Деревня: Вторая. Начато строительство: >>> Склад уровень 1  (id=22)"));
    EXPECT_EQ(task(1).status, "Ожидание окончания строительсва");
    EXPECT_EQ(task(1).mode, kBuildQueueMode);
    // The smaller of the two waits counts.
    const auto left = SecondsLeft();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_GE(ExtraSeconds(1, std::min(left[0], left[1])), 15 - 1e-3);
    EXPECT_LE(ExtraSeconds(1, std::min(left[0], left[1])), 74 + 1e-3);
    EXPECT_EQ(task(0).mode, kBuildStopped);  // the other village's task never ran

    // With the last item started, the second attempt finds the queue finished.
    FinishConstructions();
    AdvancePastDue(1);
    form->VillagePage(1).edit(VillageEdit::Queue)->setText(QStringLiteral("4;"));
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 3u);
    EXPECT_EQ(task(1).status, "Закончено");
    EXPECT_EQ(task(1).mode, kBuildStopped);
    EXPECT_TRUE(form->VillagePage(1).button(VillageButton::StartBuild)->isEnabled());
}

TEST_F(BuildRunTest, AStopPressedDuringTheTickStands) {
    Start(kBuilderAccount);
    // Pressed while the village is being read: no attempt follows.
    StartQueue(0, "3;");
    QTimer::singleShot(0, form.get(), [this] { automation->StopBuildClick(0); });
    Tick();
    EXPECT_TRUE(Targets("/build.php") == std::vector<std::string>{"/build.php?gid=0"});
    EXPECT_EQ(queue(0), "3;");
    EXPECT_EQ(task(0).status, "Строительство остановлено.");

    // Pressed while the building page is on its way: the construction the attempt starts stands
    // and its item leaves the queue, but the task stays stopped.
    server.SetSlowAnswer("/build.php?id=3", 300);
    StartQueue(0, "3;");
    QTimer stopper;
    stopper.setInterval(5);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        const auto pages = Targets("/build.php");
        if (std::find(pages.begin(), pages.end(), "/build.php?id=3") != pages.end()) {
            stopper.stop();
            automation->StopBuildClick(0);
        }
    });
    stopper.start();
    Tick();
    server.ClearFaults();
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(0), "");
    EXPECT_TRUE(Logged("Деревня: Стройка. Начато строительство: >>> " + title(0, 3).substr(4) + "  (id=3)"));
    EXPECT_EQ(task(0).mode, kBuildStopped);
    EXPECT_EQ(task(0).status, "Строительство остановлено.");
    EXPECT_EQ(form->StringGrid5->cellText(2, 1), "Строительство остановлено.");
    EXPECT_TRUE(form->VillagePage(0).button(VillageButton::StartBuild)->isEnabled());
    EXPECT_FALSE(form->VillagePage(0).button(VillageButton::StopBuild)->isEnabled());
}

TEST_F(BuildRunTest, ABuildTickWaitsWhileAnotherExchangeRuns) {
    Start(kBuilderAccount);
    StartQueue(0, "3;");
    {
        ExchangeHold other(bot->guard());
        Tick();
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_EQ(task(0).status, "Начало работы по очереди.");
    }
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
}

TEST_F(BuildRunTest, AnErrorInAVillagesStepIsNotifiedRetriedTwiceThenStopsThatVillageOnly) {
    Start(kTwoBuildersAccount);
    form->VillagePage(0).checkBox(VillageBox::AutoProportion)->setChecked(true);
    form->VillagePage(0).edit(VillageEdit::Proportion)->setText(QStringLiteral("1-2/100/70/50"));
    StartQueue(0, "");
    StartQueue(1, "3;");
    automation->BuildTimer->start();
    const QString error = QStringLiteral("'1-2' is not a valid integer value");
    const std::string line = "Деревня: Стройка. Ошибка при строительстве: '1-2' is not a valid integer value";

    // The first two errors retry after one and after five minutes; the other village builds.
    const double retries[] = {60, 300};
    for (double seconds : retries) {
        SCOPED_TRACE(seconds);
        notes.clear();
        form->eventLog().Clear();
        Tick();
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0].contains(error)) << notes[0].toStdString();
        EXPECT_TRUE(Logged(line));
        EXPECT_EQ(task(0).status, "Ошибка, повтор");
        EXPECT_EQ(task(0).mode, kBuildAutoMode);
        EXPECT_NEAR(ExtraSeconds(0, seconds), 0, 1e-3);
        EXPECT_TRUE(automation->BuildTimer->isActive());
        EXPECT_FALSE(bot->guard().held());
        AdvancePastDue(0);
    }
    EXPECT_EQ(ConstructionRequests().size(), 1u);
    EXPECT_EQ(queue(1), "");

    // The third error in a row stops the village's task and says so.
    notes.clear();
    Tick();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(task(0).mode, kBuildStopped);
    EXPECT_EQ(task(0).status, "Остановлено из-за ошибки");
    EXPECT_TRUE(Logged("Деревня: Стройка. Строительство остановлено после 3 ошибок подряд"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("остановлено"))) << notes[0].toStdString();
    EXPECT_TRUE(form->VillagePage(0).button(VillageButton::StartBuild)->isEnabled());
    EXPECT_FALSE(form->VillagePage(0).button(VillageButton::StopBuild)->isEnabled());
    EXPECT_TRUE(automation->BuildTimer->isActive());

    // Corrected and started again, the village builds.
    form->VillagePage(0).edit(VillageEdit::Proportion)->setText(QStringLiteral("90/100/70/50"));
    automation->StartBuildClick(0);
    clock.advanceSeconds(1);
    Tick();
    EXPECT_EQ(ConstructionRequests().size(), 2u);
    EXPECT_EQ(task(0).status, "Ожидание окончания строительсва");
}

}  // namespace
