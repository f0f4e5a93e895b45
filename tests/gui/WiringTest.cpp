/*
 * Drives the window with real mouse clicks and timer signals and checks that the automation behind
 * it responds. Each test starts with a fresh window, a Bot built on it and an empty log, as before
 * the Initialization. Tests that need villages make them first, then give the building part as
 * many tasks as there are villages. Results are read back from the window's controls or from the
 * Bot's building and farming parts.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "shell/StringGrid.h"

using velmo::util::GameState;
using velmo::util::resource;
using namespace velmo::shell;
using velmo::app::Bot;

// The wiring table: the window's controls and the features' timers reach the features' commands.
// No server is needed: the commands used here change state only.
class WiringTest : public FormTest {
protected:
    void SetUp() override {
        form = MakeForm();
        bot = std::make_unique<Bot>(*form);
        form->show();
        // Start-up lines are dropped, so a later check for an empty log sees only what the test
        // caused.
        form->eventLog().Clear();
    }

    std::unique_ptr<TForm1> form;
    // Declared after the window so that it is destroyed first, while the window it was built on
    // still exists.
    std::unique_ptr<Bot> bot;
};

TEST_F(WiringTest, EachFeatureOwnsItsNamedTimersSwitchedOffUntilTheInitialization) {
    struct Timer {
        QObject* owner;
        const char* name;
        int intervalMs;
    };
    for (const Timer& t :
         {Timer{&bot->building(), "BuildTimer", 1000}, Timer{&bot->building(), "ResTimer", 5000},
          Timer{&bot->farming(), "FarmTimer", 1000}}) {
        SCOPED_TRACE(t.name);
        // Finding the timer under its owner by name checks the parent, the object name and the
        // type at once.
        const auto* timer = t.owner->findChild<QTimer*>(QString::fromLatin1(t.name));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.intervalMs);
        EXPECT_FALSE(timer->isActive());
    }
}

TEST_F(WiringTest, PageCommandsActOnTheVillageOfTheShownTab) {
    // Before the Initialization there is no village to act on.
    QTest::mouseClick(form->Refresh, Qt::LeftButton);
    EXPECT_TRUE(form->eventLog().lines().empty());

    MakeVillages(*form, {"A", "B", "C"});
    bot->building().ResetTasks(3);
    form->All_Village->setCurrentIndex(2);
    QTest::mouseClick(form->VillagePage(2).button(VillageButton::StartBuild), Qt::LeftButton);
    EXPECT_TRUE(bot->building().isRunning(2));
    EXPECT_FALSE(bot->building().isRunning(0) || bot->building().isRunning(1));

    form->All_Village->setCurrentIndex(1);
    form->VillagePage(1).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Ferms));
    QCheckBox* box = form->VillagePage(1).checkBox(VillageBox::AutoProportion);
    // Disabled by hand first, so that finding it enabled afterwards proves the click did it.
    form->VillagePage(1).edit(VillageEdit::Proportion)->setEnabled(false);
    // The point lies near the left edge, on the box's indicator; Qt ignores clicks in the blank
    // space past a check box's label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(form->VillagePage(1).edit(VillageEdit::Proportion)->isEnabled());
    EXPECT_FALSE(form->VillagePage(0).edit(VillageEdit::Proportion)->isEnabled() &&
                 form->VillagePage(0).checkBox(VillageBox::AutoProportion)->isChecked());

    form->VillagePage(1).pageControl->setCurrentIndex(SlotIndex(VillageSheet::Farm));
    StringGrid* army = form->VillagePage(1).grid(VillageGrid::Army);
    // Troop index 2 appears in grid row 3, so the 17 is expected in column 2 of that row.
    form->state().villages[1].troops[2].count = 17;
    form->account().TroopsRead(1);
    const QPoint cell = army->visualRect(army->cellIndex(1, 3)).center();
    // A double click reaches a widget as a press, a release and then the double click itself.
    QTest::mouseClick(army->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(army->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(army->selectedRow(), 3);
    EXPECT_EQ(army->cellText(2, 3), "17");
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Army)->cellText(2, 3), "");
}

TEST_F(WiringTest, ClosingStopsEveryFeatureTimer) {
    // New timers are off anyway; they are started here so that finding them stopped shows the
    // effect of closing.
    bot->building().StartTimers();
    bot->farming().StartTimer();
    form->close();
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
    EXPECT_FALSE(bot->building().ResTimer->isActive());
    EXPECT_FALSE(bot->farming().FarmTimer->isActive());
}

TEST_F(WiringTest, ATimerTickRunsThroughTheTickBoundary) {
    MakeVillages(*form, {"A"});
    bot->building().ResetTasks(1);
    // Wood read an hour ago at 100, growing 3600 an hour: the ticker's tick shows 3700.
    GameState& state = form->state();
    // Date-times count in days, so 1.0 / 24 is one hour.
    state.resStamp = clock.now() - 1.0 / 24;
    state.villages[0].resources[0] = resource{3600, 100, 10000, 100};
    // An hour's interval keeps the timer from firing by itself, leaving the tick invoked below as
    // the only one.
    bot->building().ResTimer->setInterval(3600 * 1000);
    bot->building().ResTimer->start();
    QMetaObject::invokeMethod(bot->building().ResTimer, "timeout");
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Resources)->cellText(2, 1), "3700");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(bot->building().ResTimer->isActive());
}
