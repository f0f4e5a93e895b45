#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "FarmServerFixture.h"
#include "TestPump.h"
#include "util/Text.h"

using velmo::features::VillageBox;
using velmo::features::VillageButton;
using velmo::troops::FarmPhase;
using velmo::troops::TFarmTask;
using velmo::util::TimeFromText;
using velmo::util::TimeText;

namespace {

using Lines = std::vector<std::string>;

constexpr int kVillageId = 77;  // "Одинокая": 12 of unit 1 at home
constexpr double kSecond = 1.0 / 86400;

class FarmCycleTest : public FarmServerTest {
protected:
    void SetUp() override {
        StartAccount("single.json");
        buildRunning = {true};
        // The task: five of unit 1 as a raid on "Болото", probed as the user adds it.
        Army(0)->setCellText(2, 1, "5");
        Tasks(0)->setCellText(1, 1, "-38");
        Tasks(0)->setCellText(2, 1, "30");
        Tasks(0)->setSelectedRow(1);
        Click(VillageButton::AddFarmTask);
        ASSERT_EQ(Tasks(0)->rowCount(), 3) << (LogMessages().empty() ? "" : LogMessages().back());
        travelSeconds = std::round(TimeFromText(Tasks(0)->cellText(4, 1)) * 86400);
        ASSERT_GT(travelSeconds, 60);
        // Sequential sending, as the user picks it.
        QCheckBox* sendCom = form->VillagePage(0).checkBox(VillageBox::SendCom);
        QTest::mouseClick(sendCom, Qt::LeftButton, {}, QPoint(6, sendCom->height() / 2));
        ASSERT_TRUE(sendCom->isChecked());
        form->eventLog().Clear();
        server.clearRequests();
    }

    // One farm tick, noting whether the construction timer ran at each step of its waits (the
    // tick holds the exchange guard to its end; a step of the loop may see it end).
    void Tick() {
        buildTimerDuringTick.clear();
        pump.onPump = [this] {
            if (guard.held()) {
                buildTimerDuringTick.push_back(build.BuildTimer.isActive());
            }
        };
        RunToEnd(farm->FarmTimerTimer(), pump);
        pump.onPump = nullptr;
    }

    const TFarmTask& Entry() const { return farm->farmTasks().at(0); }
    std::string Status() const { return form->StringGrid6->cellText(3, 1); }

    double travelSeconds = 0;
    std::vector<bool> buildTimerDuringTick;
};

TEST_F(FarmCycleTest, SendsArrivesReturnsAndSendsAgain) {
    const std::string travel = TimeText(travelSeconds * kSecond);
    build.BuildTimer.setInterval(3600 * 1000);
    build.BuildTimer.start();
    Click(VillageButton::SendArmy);
    ASSERT_EQ(farm->farmTasks().size(), 1u);

    // Due now: not yet. A second later: sent.
    Tick();
    EXPECT_TRUE(Movements().empty());
    AdvanceBoth(1);
    const double tickStart = clock.now();
    Tick();
    EXPECT_EQ(
        LogMessages(),
        Lines{
            "Отправка войск в Деревне:Одинокая По координатам(x,y):-38,30 задание:t1=5&c=4& Время до цели:" +
            travel});
    EXPECT_EQ(TroopsAtHome(kVillageId)[0], 7);
    ASSERT_EQ(Movements().size(), 1u);
    EXPECT_EQ(Entry().phase, FarmPhase::MovingToTarget);
    EXPECT_EQ(Status(), "Движение до цели");
    // The travel time counts from the end of the exchange, which took its pauses.
    EXPECT_NEAR(Entry().dueTime, clock.now() + travelSeconds * kSecond, 1e-9);
    EXPECT_GT(clock.now() - tickStart, 0.9 * kSecond);
    // The construction timer was held off for the whole send and runs again after it.
    ASSERT_FALSE(buildTimerDuringTick.empty());
    EXPECT_EQ(std::count(buildTimerDuringTick.begin(), buildTimerDuringTick.end(), true), 0);
    EXPECT_TRUE(build.BuildTimer.isActive());
    EXPECT_EQ(PostsToA2b().size(), 2u);

    // Arrived.
    AdvanceBoth(travelSeconds + 1);
    Tick();
    EXPECT_EQ(LogMessages().back(),
              "Войска из деревни:Одинокая дошли до координат(x,y):-38,30 задание:t1=5&c=4& "
              "Время возврата:" +
                  travel);
    EXPECT_EQ(Entry().phase, FarmPhase::Returning);
    EXPECT_EQ(Status(), "Вовращение назад");
    EXPECT_TRUE(buildCalls.empty());

    // Back home: the running build task is started again.
    AdvanceBoth(travelSeconds + 1);
    Tick();
    EXPECT_EQ(LogMessages().back(),
              "Войска из деревни:Одинокая по заданию(x,y):-38,30 задание:t1=5&c=4& вернулись "
              "и ожидают отправки на следующее задание.");
    EXPECT_EQ(buildCalls, (Lines{"stop 0", "start 0"}));
    EXPECT_EQ(TroopsAtHome(kVillageId)[0], 12);
    EXPECT_EQ(Entry().phase, FarmPhase::WaitingStart);
    EXPECT_EQ(Status(), "Ожидание запуска");
    // Arrival and return talk to no server.
    EXPECT_EQ(PostsToA2b().size(), 2u);

    // After the pause, sent again; a construction timer that was off stays off.
    build.BuildTimer.stop();
    AdvanceBoth(35);
    Tick();
    EXPECT_EQ(LogMessages().back().rfind("Отправка войск в Деревне:Одинокая", 0), 0u);
    EXPECT_EQ(TroopsAtHome(kVillageId)[0], 7);
    EXPECT_EQ(PostsToA2b().size(), 4u);
    EXPECT_FALSE(build.BuildTimer.isActive());
    EXPECT_EQ(Entry().phase, FarmPhase::MovingToTarget);
    EXPECT_EQ(FormProblems(), Lines{});
    EXPECT_TRUE(errors.empty());
}

TEST_F(FarmCycleTest, NoReturnRestartsABuildTaskThatIsNotRunning) {
    buildRunning = {false};
    Click(VillageButton::SendArmy);
    for (int step = 0; step < 3; ++step) {
        AdvanceBoth(step == 0 ? 1 : travelSeconds + 1);
        Tick();
    }
    EXPECT_EQ(Entry().phase, FarmPhase::WaitingStart);
    EXPECT_TRUE(buildCalls.empty());
}

TEST_F(FarmCycleTest, ATickWaitsWhileAnotherExchangeRuns) {
    Click(VillageButton::SendArmy);
    AdvanceBoth(1);
    ASSERT_TRUE(guard.tryAcquire());
    Tick();
    guard.release();
    EXPECT_EQ(Entry().phase, FarmPhase::WaitingStart);
    EXPECT_EQ(server.requestCount(), 0u);
    // The next tick takes the step.
    Tick();
    EXPECT_EQ(Entry().phase, FarmPhase::MovingToTarget);
}

}  // namespace
