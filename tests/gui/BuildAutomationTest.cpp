/*
 * Drives the construction automation through the real window and checks what a user would see:
 * queue text, task rows, stock grids, log lines and button states. The fixture joins form, server
 * link, view and automation, then fills two villages with known slots and costs. The tests act by
 * clicking widgets, emitting a timer's timeout or calling a tick directly, and move the hand-set
 * clock first so that times and stocks have exact expected values. The exchange guard is shared by
 * the tests and the automation: a test that holds it stands for an exchange already under way.
 */
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "TestPump.h"
#include "app/WindowView.h"
#include "app/Wiring.h"
#include "features/BuildAutomation.h"
#include "session/ServerLink.h"
#include "shell/StringGrid.h"

using velmo::construction::kBuildAutoMode;
using velmo::construction::kBuildQueueMode;
using velmo::features::BuildAutomation;
using velmo::pages::NewBuildingRow;
using velmo::session::ExchangeGuard;
using velmo::session::LoginSettings;
using velmo::session::QtEventPump;
using velmo::session::ServerLink;
using velmo::session::Transport;
using velmo::util::DateTimeText;
using velmo::util::GameState;
using velmo::util::Quad;
using velmo::util::resource;
using velmo::util::TimeText;
using velmo::util::town;
using velmo::util::Village;
using namespace velmo::shell;
using velmo::app::WindowView;
using velmo::app::WireBuildCommands;

namespace {

// An hour as a fraction of a day; times 86400 it gives the 3600 seconds that the clock is moved
// by.
constexpr double kHour = 1.0 / 24;

// An empty title marks a slot with nothing built on it, which decides whether a double click adds
// a building name to the queue item.
town Slot(int id, std::string title, Quad cost) {
    town t;
    t.id = id;
    t.title = std::move(title);
    t.cost = cost;
    return t;
}

// The window's build commands wired to the automation, with two villages shown; the server link
// points nowhere, as no test here talks to a server.
class BuildAutomationTest : public FormTest {
protected:
    // Each object is built from the ones before it: the transport writes to the form's log, the
    // link needs the transport, and the automation needs the link and the view. The villages must
    // exist before their slots are filled.
    void SetUp() override {
        form = MakeForm();
        transport = std::make_unique<Transport>(form->eventLog(), pump);
        link =
            std::make_unique<ServerLink>(ServerLink{*transport, guard, pump, [] { return LoginSettings{}; }});
        view = std::make_unique<WindowView>(*form);
        automation = std::make_unique<BuildAutomation>(form->context(), *link, *view);
        WireBuildCommands(*form, *automation);
        MakeVillages(*form, {"Alpha", "Beta"});
        // One task for each village, under the same index, so buildTasks()[1] is Beta's.
        automation->ResetTasks(2);
        for (Village& village : form->state().villages) {
            for (int slot = 1; slot <= 18; ++slot) {
                village.towns[slot] = Slot(slot, "Поле " + std::to_string(slot), {100, 80, 60, 20});
            }
            // The centre's slots start at 19, so grid row r shows slot 18 + r: row 3 is slot 21
            // and row 7 is slot 25.
            for (int slot = 19; slot <= 40; ++slot) {
                village.towns[slot] = Slot(slot, "", {0, 0, 0, 0});
            }
            // Must follow the loop above, which would otherwise blank slot 21 again.
            village.towns[21] = Slot(21, "Склад Уровень 3", {1000, 1200, 800, 300});
        }
        // The slots were written straight into the state, so the change has to be announced before
        // the window is looked at.
        form->account().RecordsChanged();
        form->show();
        // Beta's page is brought to the front, since the tests click on its widgets and need them
        // laid out and visible.
        form->All_Village->setCurrentIndex(1);
    }

    // The row counts the header as row 0. The events go to the viewport, because that is the
    // widget of an item view that receives the mouse and whose coordinates visualRect uses. The
    // grid's sheet must be the current one.
    void DoubleClickRow(StringGrid* grid, int row) {
        const QPoint cell = grid->visualRect(grid->cellIndex(1, row)).center();
        // A double click reaches a widget as a press, a release and then the double click itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    }

    QLineEdit* queue(int v) const { return form->VillagePage(v).edit(VillageEdit::Queue); }
    // Name, time and status of village v as the task list shows them; the header takes row 0,
    // hence v + 1.
    QStringList TaskRow(int v) const {
        return {form->StringGrid5->cell(0, v + 1), form->StringGrid5->cell(1, v + 1),
                form->StringGrid5->cell(2, v + 1)};
    }

    // Members are destroyed in reverse order, so the automation goes first, while the view, link,
    // transport, guard and pump it works with still exist, and the form goes last. Keep this order
    // when adding members.
    std::unique_ptr<TForm1> form;
    QtEventPump pump;
    ExchangeGuard guard;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<WindowView> view;
    std::unique_ptr<BuildAutomation> automation;
};

TEST_F(BuildAutomationTest, DoubleClicksAppendTheRowsSlotToTheShownVillagesQueue) {
    form->account().SetNewBuildings(1, {NewBuildingRow{1, "Рынок", {80, 70, 120, 70}, {}, 0},
                                        NewBuildingRow{2, "Склад", {130, 160, 90, 40}, {}, 0}});
    queue(1)->setText(QStringLiteral("3"));  // unterminated: the item runs into it

    form->VillagePage(1).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Ferms));
    DoubleClickRow(form->VillagePage(1).grid(VillageGrid::Fields), 5);
    EXPECT_EQ(queue(1)->text(), QStringLiteral("35;"));

    form->VillagePage(1).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Center));
    // The empty slot before any entry of the list is picked: the list's first entry.
    DoubleClickRow(form->VillagePage(1).grid(VillageGrid::Centre), 7);  // slot 25
    EXPECT_EQ(queue(1)->text(), QStringLiteral("35;25&Рынок;"));

    // The picked row of the list supplies the name, so the same slot 25 is now queued with the
    // second entry instead of the first.
    form->VillagePage(1).grid(VillageGrid::NewBuildings)->setSelectedRow(2);
    DoubleClickRow(form->VillagePage(1).grid(VillageGrid::Centre), 7);
    DoubleClickRow(form->VillagePage(1).grid(VillageGrid::Centre), 3);  // slot 21 holds a building: no name
    EXPECT_EQ(queue(1)->text(), QStringLiteral("35;25&Рынок;25&Склад;21;"));

    QTest::mouseClick(form->VillagePage(1).button(VillageButton::AddAuto), Qt::LeftButton);
    EXPECT_EQ(queue(1)->text(), QStringLiteral("35;25&Рынок;25&Склад;21;auto;"));
    EXPECT_TRUE(queue(0)->text().isEmpty());  // the other village's queue is untouched
}

TEST_F(BuildAutomationTest, StartAndStopButtonsSwitchTheTaskAndShowIt) {
    QPushButton* start = form->VillagePage(1).button(VillageButton::StartBuild);
    QPushButton* stop = form->VillagePage(1).button(VillageButton::StopBuild);
    EXPECT_EQ(TaskRow(1), (QStringList{QStringLiteral("Beta"), QStringLiteral("7:04:09"),
                                       QStringLiteral("Не запущено строительство")}));
    // The clock moves a minute before each click, so the time column shows which click wrote the
    // row: 7:04:09 untouched, 7:05:09 started, 7:06:09 stopped.
    clock.advanceSeconds(60);

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(automation->isRunning(1));
    EXPECT_FALSE(automation->isRunning(0));
    EXPECT_TRUE(LastLogLine(*form).endsWith(QStringLiteral(" >>> Строительство начато в деревне: Beta")));
    EXPECT_EQ(TaskRow(1), (QStringList{QStringLiteral("Beta"), QStringLiteral("7:05:09"),
                                       QStringLiteral("Начало работы по очереди.")}));
    EXPECT_EQ(automation->buildTasks()[1].mode, kBuildQueueMode);

    clock.advanceSeconds(60);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(automation->isRunning(1));
    EXPECT_TRUE(LastLogLine(*form).endsWith(QStringLiteral(" >>> Строительство остановлено в деревне Beta")));
    EXPECT_EQ(TaskRow(1), (QStringList{QStringLiteral("Beta"), QStringLiteral("7:06:09"),
                                       QStringLiteral("Строительство остановлено.")}));
}

// The lists of the panel and the overview hear of the one village whose task a tick changed: at a
// thousand villages a tick that rewrote every row would repaint them all every second.
TEST_F(BuildAutomationTest, ATickAnnouncesTheRowOfTheTaskItChangedOnly) {
    std::vector<std::string> names;
    for (int v = 0; v < 1000; ++v) {
        names.push_back("Деревня " + std::to_string(v + 1));
    }
    // Replaces the fixture's two villages; the tasks are reset to the same count straight after,
    // so that every village index has its task.
    MakeVillages(*form, names);
    automation->ResetTasks(1000);
    ASSERT_EQ(form->StringGrid5->model(), &form->buildTaskList());
    // A thousand villages and the header row.
    ASSERT_EQ(form->StringGrid5->rowCount(), 1001);
    automation->StartBuildTask(500);
    clock.advanceSeconds(1);
    // The spies are made after the start, so the changes it announced itself are not counted as
    // the tick's.
    QSignalSpy listRows(&form->buildTaskList(), &QAbstractItemModel::dataChanged);
    QSignalSpy listResets(&form->buildTaskList(), &QAbstractItemModel::modelReset);
    QSignalSpy overviewRows(&form->villageOverview(), &QAbstractItemModel::dataChanged);

    // The server cannot be reached: the attempt fails and the task waits to try again.
    RunToEnd(automation->BuildTimerTimer(), pump);
    const auto& task = automation->buildTasks()[500];
    ASSERT_NE(task.status, "Начало работы по очереди.");
    EXPECT_EQ(TaskRow(500),
              (QStringList{QStringLiteral("Деревня 501"), QString::fromStdString(TimeText(task.nextTime)),
                           QString::fromStdString(task.status)}));
    EXPECT_EQ(listResets.count(), 0);
    for (QSignalSpy* spy : {&listRows, &overviewRows}) {
        // Without at least one change the loop below would check nothing and pass.
        ASSERT_GE(spy->count(), 1);
        for (const QList<QVariant>& change : *spy) {
            // Model rows have no header, so village 500 is row 500 here, while the grid shows it
            // in row 501. First and last row must both match, or a range spanning other villages
            // would slip through.
            EXPECT_EQ(change[0].toModelIndex().row(), 500);
            EXPECT_EQ(change[1].toModelIndex().row(), 500);
        }
    }
}

TEST_F(BuildAutomationTest, AutoProportionEnablesTheProportionAndChoosesTheModeAtStart) {
    form->VillagePage(1).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Ferms));
    QCheckBox* box = form->VillagePage(1).checkBox(VillageBox::AutoProportion);
    QLineEdit* proportion = form->VillagePage(1).edit(VillageEdit::Proportion);
    // Near the left edge, where the tick box is drawn: a check box ignores clicks beyond its box
    // and label, and the centre of a wide one may lie there.
    const QPoint inBox(8, box->height() / 2);

    QTest::mouseClick(box, Qt::LeftButton, {}, inBox);
    EXPECT_TRUE(proportion->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton, {}, inBox);
    EXPECT_FALSE(proportion->isEnabled());
    // The third click leaves the box ticked for the start below, which reads it to choose the
    // mode.
    QTest::mouseClick(box, Qt::LeftButton, {}, inBox);
    EXPECT_TRUE(proportion->isEnabled());

    QTest::mouseClick(form->VillagePage(1).button(VillageButton::StartBuild), Qt::LeftButton);
    EXPECT_EQ(automation->buildTasks()[1].mode, kBuildAutoMode);
    EXPECT_EQ(TaskRow(1)[2], QStringLiteral("Начало автоматической работы."));

    // Unticking the box on a running task changes its mode only at the next start.
    QTest::mouseClick(box, Qt::LeftButton, {}, inBox);
    EXPECT_EQ(automation->buildTasks()[1].mode, kBuildAutoMode);
}

TEST_F(BuildAutomationTest, ResourceTickExtrapolatesStocksAndRewritesEveryGrid) {
    GameState& state = form->state();
    // The stocks below count as read at this moment, and the ticks work out growth from it.
    state.resStamp = clock.now();
    for (int v = 0; v < 2; ++v) {
        // wood 500 of 800 at 100 an hour; clay 7 an hour; iron untouched; crop falling
        state.villages[v].resources = {resource{100, 500, 800, 500}, resource{7, 40, 800, 40},
                                       resource{0, 300, 800, 300}, resource{-10, 200 + v, 900, 200 + v}};
        state.villages[v].towns[4] = Slot(4, "Поле 4", {700, 0, 0, 0});
    }
    // The first entry's 680 wood lies between the 650 in stock at the first tick and the 800 at
    // the second, so its shortage shows once and then disappears.
    form->account().SetNewBuildings(0, {NewBuildingRow{1, "Рынок", {680, 40, 0, 0}, {}, 0},
                                        NewBuildingRow{2, "Склад", {130, 160, 90, 40}, {}, 0}});
    StringGrid* newBuildings = form->VillagePage(0).grid(VillageGrid::NewBuildings);
    clock.advanceSeconds(1.5 * 3600);

    automation->ResTimerTimer();

    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        const StringGrid& stock = *form->VillagePage(v).grid(VillageGrid::Resources);
        EXPECT_EQ(stock.cell(2, 1), QStringLiteral("650"));
        EXPECT_EQ(stock.cell(2, 2), QStringLiteral("50"));  // 10.5 rounds toward zero
        // Crop falls by 15 in an hour and a half, from 200 + v to 185 + v; the v makes a grid
        // filled from the wrong village fail.
        EXPECT_EQ(stock.cell(2, 4), QString::number(185 + v));
        const StringGrid& fields = *form->VillagePage(v).grid(VillageGrid::Fields);
        // The field costs 700 wood and 650 are there: 50 are missing, which at 100 an hour take
        // half an hour.
        EXPECT_EQ(fields.cell(3, 4), QStringLiteral("50-0-0-0"));
        EXPECT_EQ(fields.cell(4, 4), QStringLiteral("0:30:00"));
        // Field 1 needs 80 clay and the stock is 50, so 30 are missing; its other costs are
        // covered.
        EXPECT_EQ(fields.cell(3, 1), QStringLiteral("0-30-0-0"));
    }
    EXPECT_EQ(newBuildings->cell(3, 1), QStringLiteral("30-0-0-0"));
    // The missing 30 wood at 100 an hour take 18 minutes.
    EXPECT_EQ(newBuildings->cell(4, 1), QStringLiteral("0:18:00"));
    EXPECT_EQ(newBuildings->cell(3, 2), QStringLiteral("0-110-0-0"));
    EXPECT_TRUE(automation->ResTimer->isActive());

    // Three hours after the reading the wood stock stands at the capacity.
    clock.advanceSeconds(1.5 * 3600);
    automation->ResTimerTimer();
    EXPECT_EQ(form->VillagePage(1).grid(VillageGrid::Resources)->cell(2, 1), QStringLiteral("800"));
    // Clay is 40 + 3 * 7 = 61, which leaves 19 of 80 missing. Adding 10.5 to the rounded 50 of the
    // first tick would give 60 and a shortage of 20, so rounding must not build up from tick to
    // tick.
    EXPECT_EQ(form->VillagePage(1).grid(VillageGrid::Fields)->cell(3, 1), QStringLiteral("0-19-0-0"));
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::NewBuildings)->cell(3, 1), QStringLiteral("0-0-0-0"));
    EXPECT_EQ(state.villages[1].resources[0].stock, 800);
}

TEST_F(BuildAutomationTest, ResourceTickWaitsWhileAnExchangeRuns) {
    GameState& state = form->state();
    state.resStamp = clock.now();
    state.villages[0].resources[0] = resource{100, 500, 800, 500};
    clock.advanceSeconds(kHour * 86400);
    automation->ResTimer->start();

    ASSERT_TRUE(guard.tryAcquire());
    // Emits the signal by name, since QTimer keeps timeout private to itself. The connected
    // handler runs before the call returns, with no real waiting.
    QMetaObject::invokeMethod(automation->ResTimer, "timeout");
    EXPECT_EQ(state.villages[0].resources[0].stock, 500);
    EXPECT_TRUE(automation->ResTimer->isActive());  // the next interval takes it
    guard.release();

    QMetaObject::invokeMethod(automation->ResTimer, "timeout");
    // The full hour's 100 is there although the first tick was refused: a skipped tick loses no
    // growth.
    EXPECT_EQ(state.villages[0].resources[0].stock, 600);
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Resources)->cell(2, 1), QStringLiteral("600"));
}

TEST_F(BuildAutomationTest, TheClockLabelTellsScreenReadersTheTimeOfEachTick) {
    automation->BuildTimer->start();
    clock.advanceSeconds(65);
    QMetaObject::invokeMethod(automation->BuildTimer, "timeout");
    // The loop has not run since the timeout, so the tick has to write the label before its first
    // wait.
    const QString shown = form->CurTime->text();
    ASSERT_TRUE(shown.endsWith(QString::fromStdString(DateTimeText(clock.now())))) << shown.toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form->CurTime);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), shown);
    EXPECT_EQ(form->CurTime->accessibleDescription(), QStringLiteral("CurTime"));
}

TEST_F(BuildAutomationTest, ServerCommandsAreRefusedWhileAnExchangeRuns) {
    automation->BuildTimer->start();
    // An unchanged label later shows that the refused tick did not even begin.
    const QString curTimeBefore = form->CurTime->text();
    ASSERT_TRUE(guard.tryAcquire());

    QTest::mouseClick(form->VillagePage(1).button(VillageButton::Refresh), Qt::LeftButton);
    EXPECT_TRUE(
        LastLogLine(*form).endsWith(QStringLiteral(" >>> Идёт обмен с сервером, команда не выполнена")));

    // A build tick that finds the exchange running does not start: the next interval takes it.
    automation->StartBuildClick(1);
    // Puts the clock past the task's start time, so that the held guard, not the time, is what
    // keeps the task from running.
    clock.advanceSeconds(5);
    QMetaObject::invokeMethod(automation->BuildTimer, "timeout");
    EXPECT_EQ(form->CurTime->text(), curTimeBefore);
    EXPECT_TRUE(automation->BuildTimer->isActive());
    EXPECT_EQ(automation->buildTasks()[1].status, "Начало работы по очереди.");
    // A refused command or tick must not release a guard that someone else took.
    EXPECT_TRUE(guard.held());
    guard.release();
}

}  // namespace

namespace {

TEST_F(BuildAutomationTest, CommandsDoNothingOnceTheAutomationIsGone) {
    // The form and its buttons outlive the automation here, so a click handler that still reached
    // for it would use a destroyed object.
    automation.reset();
    // Counted after the automation is gone, so that only lines written by the clicks could change
    // the number.
    const size_t lines = form->eventLog().lines().size();
    QTest::mouseClick(form->VillagePage(1).button(VillageButton::StartBuild), Qt::LeftButton);
    QTest::mouseClick(form->VillagePage(1).button(VillageButton::AddAuto), Qt::LeftButton);
    EXPECT_TRUE(form->VillagePage(1).button(VillageButton::StartBuild)->isEnabled());
    EXPECT_TRUE(queue(1)->text().isEmpty());
    EXPECT_EQ(form->eventLog().lines().size(), lines);
}

}  // namespace
