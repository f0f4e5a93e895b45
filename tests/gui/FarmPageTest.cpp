#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ClockPump.h"
#include "FormFixture.h"
#include "RecordingBuildControl.h"
#include "TestPump.h"
#include "app/WindowView.h"
#include "app/Wiring.h"
#include "features/FarmAutomation.h"
#include "session/ServerLink.h"
#include "shell/StringGrid.h"
#include "util/Text.h"

using velmo::features::FarmAutomation;
using velmo::session::ExchangeGuard;
using velmo::session::kExchangeBusyLine;
using velmo::session::ServerLink;
using velmo::session::Transport;
using velmo::troops::FarmPhase;
using velmo::troops::TFarmTask;
using velmo::util::GameState;
using velmo::util::TimeText;
using namespace velmo::shell;
using velmo::app::WindowView;
using velmo::app::WireFarmCommands;

namespace {

using Cells = std::vector<std::string>;

class FarmPageTest : public FormTest {
protected:
    void SetUp() override {
        form = MakeForm();
        MakeVillages(*form, {"Alpha", "Beta"});
        // No server listens on port 1: every exchange fails at once.
        GameState& state = form->state();
        state.baseUrl = "http://127.0.0.1:1/";
        state.a2bUrl = state.baseUrl + "a2b.php";
        state.dorf1Url = state.baseUrl + "dorf1.php";
        state.dorf2Url = state.baseUrl + "dorf2.php";
        transport = std::make_unique<Transport>(form->eventLog(), pump);
        link = std::make_unique<ServerLink>(ServerLink{*transport, guard, pump, {}});
        buildRunning = {false, false};
        view = std::make_unique<WindowView>(*form);
        farm = std::make_unique<FarmAutomation>(form->context(), *link, *view, build);
        WireFarmCommands(*form, *farm);
        // The window designs "Последовательно по целям" as checked, the sending mode a user
        // starts with.
        for (int v = 0; v < 2; ++v) {
            Box(v, VillageBox::SendCom)->setChecked(true);
        }
        form->eventLog().Clear();
        form->show();
        ShowFarmPage(0);
    }

    // One farm tick, run to its end.
    void Tick() { RunToEnd(farm->FarmTimerTimer(), pump); }

    void ShowFarmPage(int v) {
        form->All_Village->setCurrentIndex(v);
        form->VillagePage(v).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Farm));
    }

    StringGrid* Army(int v) const { return form->VillagePage(v).grid(VillageGrid::Army); }
    StringGrid* Tasks(int v) const { return form->VillagePage(v).grid(VillageGrid::FarmTasks); }
    QPushButton* Button(int v, VillageButton slot) const { return form->VillagePage(v).button(slot); }
    QCheckBox* Box(int v, VillageBox slot) const { return form->VillagePage(v).checkBox(slot); }

    // Fills village v's task grid with these task rows and an empty entry row.
    void SetTaskRows(int v, const std::vector<Cells>& rows) {
        StringGrid* grid = Tasks(v);
        grid->setRowCount(1);
        grid->setRowCount(static_cast<int>(rows.size()) + 2);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int col = 0; col < 6; ++col) {
                grid->setCellText(col, r + 1, rows[r][col]);
            }
        }
    }

    Cells Row(const StringGrid* grid, int row) const {
        Cells cells;
        for (int col = 0; col < grid->colCount(); ++col) {
            cells.push_back(grid->cellText(col, row));
        }
        return cells;
    }

    void ClickBox(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    std::vector<std::string> LogMessages() const {
        std::vector<std::string> messages;
        for (const std::string& line : form->eventLog().lines()) {
            const size_t at = line.find(" >>> ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 5));
        }
        return messages;
    }

    std::unique_ptr<TForm1> form;
    ClockPump pump{clock};
    ExchangeGuard guard;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<WindowView> view;
    RecordingBuildControl build;
    std::unique_ptr<FarmAutomation> farm;
    std::vector<bool>& buildRunning = build.running;
    std::vector<std::string>& buildCalls = build.calls;
};

const Cells kTarget1 = {"Хутор", "15", "-3", "Сосед", "0:10:00", "t1=5&c=4&"};
const Cells kTarget2 = {"Застава", "20", "4", "", "0:20:00", "t3=all&c=3&"};
const Cells kTarget3 = {"Погост", "-7", "11", "Лихо", "1:00:00", "t1=1&t2=2&c=4&"};

TEST_F(FarmPageTest, DoubleClickOnTheTroopGridCopiesTheCountIntoTheSendColumn) {
    ShowFarmPage(1);
    StringGrid* grid = Army(1);
    // The counts are the village's troops as read.
    for (int row = 1; row <= 11; ++row) {
        form->state().villages[1].troops[row - 1].count = row == 4 ? 7 : row * 10;
    }
    form->account().TroopsRead(1);
    ASSERT_EQ(grid->cellText(1, 4), "7");
    grid->setCellText(2, 2, "all");
    const QRect cell = grid->visualRect(grid->cellIndex(1, 4));
    // A user's double click: the first click, then the second that makes it a double click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    EXPECT_EQ(grid->cellText(2, 4), "7");
    EXPECT_EQ(grid->cellText(2, 2), "all");
    EXPECT_EQ(grid->cellText(2, 3), "");
    EXPECT_EQ(grid->cellText(2, 0), "Отправить");
    // The shown village's grid only.
    EXPECT_EQ(Army(0)->cellText(2, 4), "");
}

TEST_F(FarmPageTest, MissionAndModeBoxesStayExclusiveOnAUsersClickOnly) {
    ASSERT_TRUE(Box(0, VillageBox::FarmNabeg)->isChecked());
    ClickBox(Box(0, VillageBox::FarmNapadenie));
    EXPECT_TRUE(Box(0, VillageBox::FarmNapadenie)->isChecked());
    EXPECT_FALSE(Box(0, VillageBox::FarmNabeg)->isChecked());
    EXPECT_FALSE(Box(0, VillageBox::FarmPodkrep)->isChecked());

    // A click on the checked box leaves it checked.
    ClickBox(Box(0, VillageBox::FarmNapadenie));
    EXPECT_TRUE(Box(0, VillageBox::FarmNapadenie)->isChecked());
    EXPECT_FALSE(Box(0, VillageBox::FarmNabeg)->isChecked());

    // The program's own change of a box sets no handler off.
    Box(0, VillageBox::FarmNabeg)->setChecked(true);
    EXPECT_TRUE(Box(0, VillageBox::FarmNapadenie)->isChecked());
    EXPECT_TRUE(Box(0, VillageBox::FarmNabeg)->isChecked());

    ClickBox(Box(0, VillageBox::SendParal));
    EXPECT_TRUE(Box(0, VillageBox::SendParal)->isChecked());
    EXPECT_FALSE(Box(0, VillageBox::SendCom)->isChecked());
    ClickBox(Box(0, VillageBox::SendCom));
    EXPECT_TRUE(Box(0, VillageBox::SendCom)->isChecked());
    EXPECT_FALSE(Box(0, VillageBox::SendParal)->isChecked());

    // The other village's boxes are its own.
    EXPECT_TRUE(Box(1, VillageBox::FarmNabeg)->isChecked());
    EXPECT_FALSE(Box(1, VillageBox::FarmNapadenie)->isChecked());
}

TEST_F(FarmPageTest, DeleteRemovesOnlyATaskRow) {
    SetTaskRows(0, {kTarget1, kTarget2, kTarget3});
    StringGrid* grid = Tasks(0);
    ASSERT_EQ(grid->rowCount(), 5);

    // No row selected (a click on the header selects none), then the entry row: nothing happens.
    grid->setCurrentIndex(QModelIndex());
    ASSERT_EQ(grid->selectedRow(), -1);
    QTest::mouseClick(Button(0, VillageButton::DelFarmTask), Qt::LeftButton);
    EXPECT_EQ(grid->rowCount(), 5);
    grid->setSelectedRow(4);
    QTest::mouseClick(Button(0, VillageButton::DelFarmTask), Qt::LeftButton);
    EXPECT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(Row(grid, 3), kTarget3);

    grid->setSelectedRow(1);
    QTest::mouseClick(Button(0, VillageButton::DelFarmTask), Qt::LeftButton);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Row(grid, 0), (Cells{"Название", "X", "Y", "Игрок", "Время до цели", "Задание"}));
    EXPECT_EQ(Row(grid, 1), kTarget2);
    EXPECT_EQ(Row(grid, 2), kTarget3);
    EXPECT_EQ(Row(grid, 3), Cells(6));
}

TEST_F(FarmPageTest, SavedTaskRowsLoadBackIntoTheGrid) {
    SetTaskRows(0, {kTarget1, kTarget2, kTarget3});
    Tasks(0)->setCellText(0, 4, "typed, not saved");
    QTest::mouseClick(Button(0, VillageButton::SaveFarmTask), Qt::LeftButton);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_TRUE(std::filesystem::is_regular_file("farm/Alpha" + std::to_string(row) + ".txt")) << row;
    }
    EXPECT_FALSE(std::filesystem::exists("farm/Alpha4.txt"));

    SetTaskRows(0, {kTarget3});
    QTest::mouseClick(Button(0, VillageButton::LoadFarmTask), Qt::LeftButton);
    StringGrid* grid = Tasks(0);
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(Row(grid, 1), kTarget1);
    Cells second = kTarget2;
    second[3] = " ";  // an empty cell comes back as a blank
    EXPECT_EQ(Row(grid, 2), second);
    EXPECT_EQ(Row(grid, 3), kTarget3);
    EXPECT_EQ(Row(grid, 4), Cells(6));

    // Village Beta has no files: its grid keeps the header and row 1 as they were.
    ShowFarmPage(1);
    SetTaskRows(1, {kTarget2});
    QTest::mouseClick(Button(1, VillageButton::LoadFarmTask), Qt::LeftButton);
    EXPECT_EQ(Tasks(1)->rowCount(), 2);
    EXPECT_EQ(Row(Tasks(1), 1), kTarget2);
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FarmPageTest, SendArmyWithoutTaskRowsSchedulesNothing) {
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    EXPECT_EQ(farm->farmTasks().size(), 0u);
    ASSERT_FALSE(LogMessages().empty());
    EXPECT_EQ(LogMessages().back(), "Нет заданий на фарм");
}

TEST_F(FarmPageTest, StatusGridFollowsEveryPhaseOfAnEntry) {
    SetTaskRows(0, {kTarget1});
    buildRunning[0] = true;
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    StringGrid* status = form->StringGrid6;

    struct Step {
        double advanceSeconds;
        const char* statusText;
    };
    const Step steps[] = {
        {1, "Движение до цели"},    // sent (the server cannot be reached: the entry goes on all the same)
        {601, "Вовращение назад"},  // arrived after ten minutes
        {601, "Ожидание запуска"},  // back; waits 15 to 34 seconds
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.statusText);
        clock.advanceSeconds(step.advanceSeconds);
        Tick();
        ASSERT_EQ(status->rowCount(), 3);
        const TFarmTask& entry = farm->farmTasks()[0];
        EXPECT_EQ(Row(status, 1), (Cells{"Alpha", TimeText(entry.dueTime), "Хутор", step.statusText}));
        EXPECT_EQ(Row(status, 2), Cells(4));
    }
    const double back = clock.now();
    // The pause counts from the step; the restart's half-second wait came after it.
    EXPECT_GE(farm->farmTasks()[0].dueTime, back - 0.6 / 86400 + 15.0 / 86400);
    EXPECT_LE(farm->farmTasks()[0].dueTime, back + 34.1 / 86400);
    // The running build task of the village was stopped and started again after the return.
    EXPECT_EQ(buildCalls, (std::vector<std::string>{"stop 0", "start 0"}));

    // Stopped: the entry goes, and the next tick empties the status row.
    QTest::mouseClick(Button(0, VillageButton::StopFarm), Qt::LeftButton);
    EXPECT_TRUE(farm->farmTasks().empty());
    Tick();
    EXPECT_EQ(status->rowCount(), 2);
    EXPECT_EQ(Row(status, 1), Cells(4));
}

// The status list is the entries': made by SendArmy, stepped by the ticks, gone with StopFarm. A
// tick in which no entry is due announces nothing.
TEST_F(FarmPageTest, TheStatusListFollowsTheEntriesAsTheyAreMadeSteppedAndStopped) {
    StringGrid* status = form->StringGrid6;
    ASSERT_EQ(status->model(), &form->farmStatusList());
    SetTaskRows(0, {kTarget1});
    SetTaskRows(1, {kTarget2, kTarget3});
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    ShowFarmPage(1);
    ClickBox(Box(1, VillageBox::SendParal));
    QTest::mouseClick(Button(1, VillageButton::SendArmy), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 3u);
    ASSERT_EQ(status->rowCount(), 5);
    EXPECT_EQ(Row(status, 1), (Cells{"Alpha", "7:04:09", "", "Ожидание запуска"}));
    EXPECT_EQ(Row(status, 3), (Cells{"Beta", "7:04:09", "", "Ожидание запуска"}));
    EXPECT_EQ(Row(status, 4), Cells(4));

    QSignalSpy rows(&form->farmStatusList(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&form->farmStatusList(), &QAbstractItemModel::modelReset);
    clock.advanceSeconds(1);
    Tick();
    EXPECT_EQ(rows.count(), 3);
    EXPECT_EQ(resets.count(), 0);
    const std::vector<TFarmTask>& entries = farm->farmTasks();
    EXPECT_EQ(Row(status, 1), (Cells{"Alpha", TimeText(entries[0].dueTime), "Хутор", "Движение до цели"}));
    EXPECT_EQ(Row(status, 2), (Cells{"Beta", TimeText(entries[1].dueTime), "Застава", "Движение до цели"}));
    EXPECT_EQ(Row(status, 3), (Cells{"Beta", TimeText(entries[2].dueTime), "Погост", "Движение до цели"}));

    // The troops are under way: nothing is due, nothing is repainted.
    rows.clear();
    clock.advanceSeconds(60);
    Tick();
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(resets.count(), 0);

    // Stopped: village 1's entries leave the list at once, Alpha's row stays.
    QTest::mouseClick(Button(1, VillageButton::StopFarm), Qt::LeftButton);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(status->rowCount(), 3);
    EXPECT_EQ(Row(status, 1), (Cells{"Alpha", TimeText(entries[0].dueTime), "Хутор", "Движение до цели"}));
    EXPECT_EQ(Row(status, 2), Cells(4));
}

TEST_F(FarmPageTest, AClosingDuringTheRestartPauseLeavesTheBuildTaskStopped) {
    SetTaskRows(0, {kTarget1});
    buildRunning[0] = true;
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    // Sent and arrived; the return's restart waits between its stop and its start.
    for (const double seconds : {1.0, 601.0}) {
        clock.advanceSeconds(seconds);
        Tick();
    }
    clock.advanceSeconds(601);
    pump.onPump = [this] { pump.closingSignal().Close(); };
    Tick();
    pump.onPump = nullptr;
    EXPECT_EQ(buildCalls, (std::vector<std::string>{"stop 0"}));
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    EXPECT_EQ(farm->farmTasks()[0].phase, FarmPhase::WaitingStart);
}

TEST_F(FarmPageTest, AStopDuringATicksWaitTakesEffectWhenTheWalkEnds) {
    SetTaskRows(0, {kTarget1});
    SetTaskRows(1, {kTarget2});
    buildRunning = {true, true};
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    ShowFarmPage(1);
    QTest::mouseClick(Button(1, VillageButton::SendArmy), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 2u);
    // Both entries through sending and arrival, to their return.
    for (int tick = 0; tick < 3; ++tick) {
        clock.advanceSeconds(tick == 0 ? 1 : 1201);
        Tick();
    }
    ASSERT_EQ(buildCalls, (std::vector<std::string>{"stop 0", "start 0", "stop 1", "start 1"}));
    buildCalls.clear();

    // Both back again; during village 0's restart pause the user stops village 1 and adds
    // village 0's rows once more.
    clock.advanceSeconds(40);
    for (int tick = 0; tick < 2; ++tick) {
        clock.advanceSeconds(tick == 0 ? 1 : 1201);
        Tick();
    }
    clock.advanceSeconds(1201);
    ShowFarmPage(0);
    bool clicked = false;
    pump.onPump = [&] {
        if (!clicked) {
            clicked = true;
            ShowFarmPage(1);
            QTest::mouseClick(Button(1, VillageButton::StopFarm), Qt::LeftButton);
            ShowFarmPage(0);
            QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
        }
    };
    Tick();
    pump.onPump = nullptr;
    ASSERT_TRUE(clicked);

    // Village 1's entry was skipped, not walked, and is gone; village 0's new entry waits.
    EXPECT_EQ(buildCalls, (std::vector<std::string>{"stop 0", "start 0"}));
    ASSERT_EQ(farm->farmTasks().size(), 2u);
    EXPECT_EQ(farm->farmTasks()[0].villageIndex, 0);
    EXPECT_EQ(farm->farmTasks()[0].phase, FarmPhase::WaitingStart);
    EXPECT_EQ(farm->farmTasks()[1].villageIndex, 0);
    EXPECT_EQ(form->StringGrid6->rowCount(), 4);
    EXPECT_EQ(form->StringGrid6->cellText(0, 2), "Alpha");
}

TEST_F(FarmPageTest, StopFarmSwitchesTheFarmTimerOnAgainButNeverInsideATick) {
    SetTaskRows(0, {kTarget1});
    SetTaskRows(1, {kTarget2});
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    ShowFarmPage(1);
    QTest::mouseClick(Button(1, VillageButton::SendArmy), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 2u);
    farm->FarmTimer->setInterval(3600 * 1000);

    // A tick that ended in an error left the farm timer off; a stop switches it on again, so the
    // other villages' entries go on.
    ASSERT_FALSE(farm->FarmTimer->isActive());
    QTest::mouseClick(Button(1, VillageButton::StopFarm), Qt::LeftButton);
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    EXPECT_TRUE(farm->FarmTimer->isActive());

    // A stop during a tick's wait leaves the timer off until the tick ends, so no tick starts
    // inside the running one.
    SetTaskRows(1, {kTarget2});
    QTest::mouseClick(Button(1, VillageButton::SendArmy), Qt::LeftButton);
    ShowFarmPage(0);
    clock.advanceSeconds(1);
    std::vector<bool> activeAfterStop;
    pump.onPump = [&] {
        if (activeAfterStop.empty()) {
            ShowFarmPage(1);
            QTest::mouseClick(Button(1, VillageButton::StopFarm), Qt::LeftButton);
            activeAfterStop.push_back(farm->FarmTimer->isActive());
        }
    };
    Tick();
    pump.onPump = nullptr;
    EXPECT_EQ(activeAfterStop, std::vector<bool>{false});
    ASSERT_EQ(farm->farmTasks().size(), 1u);
    EXPECT_EQ(farm->farmTasks()[0].villageIndex, 0);
    EXPECT_TRUE(farm->FarmTimer->isActive());
    farm->FarmTimer->stop();
}

TEST_F(FarmPageTest, ServerCommandsAndTheFarmTickWaitForARunningExchange) {
    SetTaskRows(0, {kTarget1});
    Army(0)->setCellText(2, 1, "5");
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    clock.advanceSeconds(1);

    ASSERT_TRUE(guard.tryAcquire());
    QTest::mouseClick(Button(0, VillageButton::GetArmy), Qt::LeftButton);
    Tasks(0)->setSelectedRow(1);
    QTest::mouseClick(Button(0, VillageButton::AddFarmTask), Qt::LeftButton);
    Tick();
    guard.release();

    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{std::string(kExchangeBusyLine), std::string(kExchangeBusyLine)}));
    EXPECT_EQ(farm->farmTasks()[0].phase, FarmPhase::WaitingStart);
    EXPECT_EQ(Row(Tasks(0), 1), kTarget1);
}

TEST_F(FarmPageTest, TheFarmTimerRunsTheTickThroughTheWindow) {
    SetTaskRows(0, {{"Хутор", "x", "-3", "", "0:10:00", "t1=5&c=4&"}});
    QTest::mouseClick(Button(0, VillageButton::SendArmy), Qt::LeftButton);
    clock.advanceSeconds(1);
    farm->FarmTimer->setInterval(0);
    farm->FarmTimer->start();
    QTRY_VERIFY(farm->farmTasks().empty());
    // An unsendable row is reported once and its entry dropped; the timer runs on.
    ASSERT_EQ(LogMessages().size(), 1u);
    EXPECT_NE(LogMessages()[0].find("Задание на фарм в строке 1 снято"), std::string::npos)
        << LogMessages()[0];
    // The user learns of it in the tray too, since the entry needs them now.
    EXPECT_EQ(notes, std::vector<QString>{QString::fromStdString(LogMessages()[0])});
    EXPECT_TRUE(farm->FarmTimer->isActive());
    farm->FarmTimer->stop();
}

}  // namespace

// Village "Alpha" with eleven rows writes farm/Alpha11.txt, which is also the old-style name of
// row 1 of "Alpha1": loading Alpha1 must not take Alpha's task for its own.
TEST_F(FarmPageTest, LoadingNeverTakesAnotherVillagesFileForItsOwn) {
    form->state().villages[1].name = "Alpha1";
    SetTaskRows(0, std::vector<Cells>(11, kTarget1));
    QTest::mouseClick(Button(0, VillageButton::SaveFarmTask), Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::is_regular_file("farm/Alpha11.txt"));

    ShowFarmPage(1);
    SetTaskRows(1, {});
    QTest::mouseClick(Button(1, VillageButton::LoadFarmTask), Qt::LeftButton);
    EXPECT_EQ(Tasks(1)->rowCount(), 2);
    EXPECT_EQ(Row(Tasks(1), 1), Cells(6));
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"Файл задания на фарм farm/Alpha11.txt не загружен: его "
                                       "могла записать деревня Alpha"});
}
