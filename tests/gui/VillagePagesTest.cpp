/*
 * Drives the window through the life of its village pages: tabs are added for the villages, a page
 * is made when first needed, then follows the account model, and is replaced by a further
 * Initialization. Village 0 uses the widgets the window already has, and the other pages are
 * compared with it slot by slot. State is changed through the model, the village records or the
 * widgets, then read back on another side. Order matters throughout: a page must exist before its
 * slots are read, and old pages are destroyed step by step after InitRegistries. The last test
 * covers RunGuarded, which turns a thrown conversion error into a report and a false result.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "shell/StringGrid.h"
#include "util/Text.h"

using velmo::util::ConversionError;
using velmo::util::IntFromText;
using namespace velmo::shell;
using velmo::features::AccountModel;

namespace {

// Where village v's control of a slot must sit: on the same place of v's page as village 0's.
QWidget* PlaceOfCopy(const VillageRegistries& r, const QWidget* ownControl, int v) {
    // The sheet is found by its position, not by name: if the control's parent is village 0's
    // inner sheet k, the copy belongs on village v's inner sheet k. Village v's page must already
    // be made.
    for (VillageSheet k : kVillageSheets) {
        if (ownControl->parentWidget() == r.innerSheet(0, k)) {
            return r.innerSheet(v, k);
        }
    }
    // A control that is on none of the inner sheets is expected directly on the village's outer
    // sheet, beside the page control.
    return r.sheet(v);
}

}  // namespace

// Both zero and a negative count must be refused, and a refused call must change nothing: the
// registries, the model and the tabs still count one village afterwards.
TEST_F(FormTest, RefusesToSizeTheRegistriesWithoutVillages) {
    auto form = MakeForm();
    EXPECT_FALSE(form->InitRegistries(0));
    EXPECT_FALSE(form->InitRegistries(-1));
    // Village 0's page, the window's own, is there from the start.
    EXPECT_EQ(form->registries().villages(), 1);
    EXPECT_TRUE(form->registries().has(0));
    EXPECT_EQ(form->account().villagePages(), 1);
    EXPECT_EQ(form->All_Village->count(), 1);
}

// The checks compare pointers, so a lookalike copy of a widget would fail: page 0 must hold the
// very widgets that are members of the window.
TEST_F(FormTest, VillageZerosPageIsTheWindowsOwn) {
    auto form = MakeForm();
    MakeVillages(*form, {"Столица"});
    const VillagePageControls& page = form->registries().page(0);
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(page.sheet, form->NameVillage);
    EXPECT_EQ(page.pageControl, form->Village);
    // Whole arrays are compared, so the order of the slots is fixed too: two grids that changed
    // places would fail, although both belong to the window.
    EXPECT_EQ(page.innerSheets, (std::array<QWidget*, 3>{form->Ferms, form->CenterVillage, form->Farm}));
    EXPECT_EQ(page.grids, (std::array<StringGrid*, 6>{form->StringGrid1, form->StringGrid2, form->StringGrid3,
                                                      form->StringGrid4, form->VillageArmy, form->FarmTask}));
    EXPECT_EQ(page.edits, (std::array<QLineEdit*, 2>{form->OrderConstruction, form->Proportional}));
    EXPECT_EQ(page.labels, (std::array<QLabel*, 4>{form->OrderConstLabel, form->ProportionLabel,
                                                   form->VillageArmyLabel, form->FarmTaskLabel}));
    EXPECT_EQ(page.button(VillageButton::StartBuild), form->StartBuild);
    EXPECT_EQ(page.button(VillageButton::StopFarm), form->StopFarm);
    EXPECT_EQ(page.checkBox(VillageBox::AutoProportion), form->AutoProportion);
    EXPECT_EQ(page.checkBox(VillageBox::FarmNabeg), form->FarmNabeg);
}

TEST_F(FormTest, AVillagesPageIsMadeWhenItsTabIsFirstShown) {
    auto form = MakeForm();
    // The window must be on screen from the start, because isVisible() is false for a child of a
    // window that is not shown.
    form->show();
    std::vector<int> made;
    // Connected before the villages are made, so that a page made too early, during MakeVillages,
    // would be recorded as well.
    QObject::connect(form.get(), &TForm1::villagePageMade, [&made](int v) { made.push_back(v); });
    MakeVillages(*form, {"A", "B", "C&D"});
    const VillageRegistries& r = form->registries();
    // Every village has its tab, named from the village list, but no page is made before it is
    // looked at.
    EXPECT_EQ(form->All_Village->count(), 3);
    EXPECT_EQ(form->All_Village->tabText(1), QStringLiteral("B"));
    // In a tab's text a single & marks a shortcut key and is not drawn, so a village named "C&D"
    // needs "C&&D" to be shown with its ampersand.
    EXPECT_EQ(form->All_Village->tabText(2), QStringLiteral("C&&D"));
    // The model counts a page for each village, made or not: it says 3 here while the registries
    // have no page for villages 1 and 2.
    EXPECT_EQ(form->account().villagePages(), 3);
    EXPECT_FALSE(r.has(1));
    EXPECT_FALSE(r.has(2));
    // A copied control is named after village 0's with the village number added, so searching for
    // StartBuild_2 shows whether any such button exists in the window.
    EXPECT_TRUE(form->findChildren<QPushButton*>(QStringLiteral("StartBuild_2")).isEmpty());
    EXPECT_TRUE(made.empty());

    // The page is made within this call: no events are processed before the next check. That check
    // is an ASSERT because the lines below it use the controls of page 2.
    form->All_Village->setCurrentIndex(2);
    ASSERT_TRUE(r.has(2));
    EXPECT_FALSE(r.has(1));
    EXPECT_EQ(made, std::vector<int>{2});
    // Made in a sheet already on screen, its controls are on screen too.
    EXPECT_TRUE(r.button(2, VillageButton::StartBuild)->isVisible());
    EXPECT_TRUE(r.grid(2, VillageGrid::Fields)->isVisible());
    // Shown again, it is the same page.
    form->All_Village->setCurrentIndex(0);
    // Going away and back must not make a second page: the signal has still come once, and there
    // is still a single button named StartBuild_2.
    form->All_Village->setCurrentIndex(2);
    EXPECT_EQ(made, std::vector<int>{2});
    EXPECT_EQ(form->findChildren<QPushButton*>(QStringLiteral("StartBuild_2")).size(), 1);

    // The new-building grid of village 2 sits on that village's "Центр Деревни" sheet.
    StringGrid* newBuildings = form->VillagePage(2).grid(VillageGrid::NewBuildings);
    QWidget* centre = newBuildings->parentWidget();
    EXPECT_EQ(centre, form->VillagePage(2).innerSheet(VillageSheet::Center));
    EXPECT_EQ(form->VillagePage(2).pageControl->tabText(form->VillagePage(2).pageControl->indexOf(centre)),
              QStringLiteral("Центр Деревни"));
    EXPECT_EQ(newBuildings->cell(1, 0), QStringLiteral("Название нового здания"));
    EXPECT_EQ(form->All_Village->widget(2), form->VillagePage(2).sheet);
    EXPECT_EQ(form->VillagePage(2).pageControl->parentWidget(), form->VillagePage(2).sheet);

    for (int v = 1; v < 3; ++v) {
        SCOPED_TRACE(v);
        // Village 1's tab has not been shown, so this call is what makes its page. It comes first
        // because PlaceOfCopy reads the registries directly, and the two arguments of a comparison
        // may be evaluated in either order.
        form->VillagePage(v);
        for (VillageGrid k : kVillageGrids) {
            EXPECT_EQ(form->VillagePage(v).grid(k)->parentWidget(),
                      PlaceOfCopy(r, form->VillagePage(0).grid(k), v));
            EXPECT_EQ(form->VillagePage(v).grid(k)->colCount(), form->VillagePage(0).grid(k)->colCount());
        }
        for (VillageEdit k : kVillageEdits) {
            EXPECT_EQ(form->VillagePage(v).edit(k)->parentWidget(),
                      PlaceOfCopy(r, form->VillagePage(0).edit(k), v));
        }
        for (VillageLabel k : kVillageLabels) {
            EXPECT_EQ(form->VillagePage(v).label(k)->parentWidget(),
                      PlaceOfCopy(r, form->VillagePage(0).label(k), v));
            EXPECT_EQ(form->VillagePage(v).label(k)->text(), form->VillagePage(0).label(k)->text());
        }
        for (VillageButton k : kVillageButtons) {
            EXPECT_EQ(form->VillagePage(v).button(k)->parentWidget(),
                      PlaceOfCopy(r, form->VillagePage(0).button(k), v));
            EXPECT_EQ(form->VillagePage(v).button(k)->text(), form->VillagePage(0).button(k)->text());
            // StopBuild is left out since it starts disabled on these pages;
            // EveryPageStartsWithItsBuildButtonsEnabledAlternately checks its state.
            if (k != VillageButton::StopBuild) {
                EXPECT_TRUE(form->VillagePage(v).button(k)->isEnabled());
            }
        }
        for (VillageBox k : kVillageBoxes) {
            EXPECT_EQ(form->VillagePage(v).checkBox(k)->parentWidget(),
                      PlaceOfCopy(r, form->VillagePage(0).checkBox(k), v));
            EXPECT_EQ(form->VillagePage(v).checkBox(k)->text(), form->VillagePage(0).checkBox(k)->text());
        }
        EXPECT_TRUE(form->VillagePage(v).checkBox(VillageBox::FarmNabeg)->isChecked());
        EXPECT_FALSE(form->VillagePage(v).checkBox(VillageBox::FarmPodkrep)->isEnabled());
        EXPECT_FALSE(form->VillagePage(v).checkBox(VillageBox::AutoProportion)->isChecked());
        EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Proportion)->text(), QStringLiteral("90/100/70/50"));
        // The description repeats the object name, village number included, so that buttons with
        // the same text on different pages can be told apart.
        EXPECT_EQ(form->VillagePage(v).button(VillageButton::StartBuild)->accessibleDescription(),
                  form->VillagePage(v).button(VillageButton::StartBuild)->objectName());
        EXPECT_EQ(form->VillagePage(v).grid(VillageGrid::Army)->accessibleName(), QStringLiteral("Войска"));
    }
    // Village 0's own button is disabled although its copies are enabled, so the enabled state
    // does not come from the widget that was copied.
    EXPECT_FALSE(form->StartBuild->isEnabled());
}

TEST_F(FormTest, APageShowsWhatTheModelHoldsAndTellsItWhatChanges) {
    auto form = MakeForm();
    form->show();
    MakeVillages(*form, {"A", "B"});
    AccountModel& model = form->account();
    // Changed before the page exists: the page shows it when made.
    model.setEditText(1, VillageEdit::Queue, "3;4;");
    // These changes reach village 1 while it has no page, so the model alone has to keep them
    // until VillagePage(1) makes the controls below.
    model.setChecked(1, VillageBox::SendParal, true);
    model.setCellText(1, VillageGrid::FarmTasks, 0, 1, "Цель");
    const VillagePageControls& page = form->VillagePage(1);
    EXPECT_EQ(page.edit(VillageEdit::Queue)->text(), QStringLiteral("3;4;"));
    EXPECT_TRUE(page.checkBox(VillageBox::SendParal)->isChecked());
    EXPECT_EQ(page.grid(VillageGrid::FarmTasks)->cell(0, 1), QStringLiteral("Цель"));

    // And after: the page follows the model.
    model.setButtonEnabled(1, VillageButton::StopBuild, true);
    model.setEditText(1, VillageEdit::Proportion, "1/2/3/4");
    EXPECT_TRUE(page.button(VillageButton::StopBuild)->isEnabled());
    EXPECT_EQ(page.edit(VillageEdit::Proportion)->text(), QStringLiteral("1/2/3/4"));

    // What the user does on the page goes to the model, typing as the user's own.
    QLineEdit* queue = page.edit(VillageEdit::Queue);
    queue->setFocus();
    // The field still holds "3;4;". Selecting it all makes the typed "9;" replace that text
    // instead of being added to it.
    queue->selectAll();
    QTest::keyClicks(queue, QStringLiteral("9;"));
    EXPECT_EQ(model.editText(1, VillageEdit::Queue), "9;");
    EXPECT_TRUE(model.wasTyped(1, VillageEdit::Queue));
    QTest::mouseClick(page.checkBox(VillageBox::AutoProportion), Qt::LeftButton);
    EXPECT_TRUE(model.isChecked(1, VillageBox::AutoProportion));
    StringGrid* tasks = page.grid(VillageGrid::FarmTasks);
    tasks->setCellText(1, 1, "12");
    // Row counts include the header row 0, so 4 means three rows of tasks, and "12" stands in
    // column 1 of the first of them.
    tasks->setRowCount(4);
    EXPECT_EQ(model.cellText(1, VillageGrid::FarmTasks, 1, 1), "12");
    EXPECT_EQ(model.rowCount(1, VillageGrid::FarmTasks), 4);
    // Removing row 1 takes the count from 4 to 3 and moves the rows below it up. The former row 2
    // was empty, so cell (1, 1) now reads "" instead of "12".
    tasks->removeRow(1);
    EXPECT_EQ(model.rowCount(1, VillageGrid::FarmTasks), 3);
    EXPECT_EQ(model.cellText(1, VillageGrid::FarmTasks, 1, 1), "");
    // Three rows are left, numbered 0 to 2, so this selects the last one.
    tasks->setSelectedRow(2);
    EXPECT_EQ(model.selectedRow(1, VillageGrid::FarmTasks), 2);
    // The other village is untouched.
    EXPECT_EQ(model.editText(0, VillageEdit::Queue), "");
    EXPECT_FALSE(model.isChecked(0, VillageBox::AutoProportion));
}

TEST_F(FormTest, APageNotInViewCatchesUpWithTheRecordsWhenShown) {
    auto form = MakeForm();
    form->show();
    MakeVillages(*form, {"A", "B"});
    // Page 1 has to be made before its grid can be watched, so its tab is shown once and then left
    // again.
    form->All_Village->setCurrentIndex(1);
    form->All_Village->setCurrentIndex(0);
    const StringGrid* stock = form->registries().grid(1, VillageGrid::Resources);
    QSignalSpy shownAgain(stock->model(), &QAbstractItemModel::dataChanged);
    // Writing to a record tells nobody; RecordsChanged is what announces it. Resource 0 appears in
    // row 1, under the header, with its stock in column 2, hence cell (2, 1) below.
    form->state().villages[1].resources[0].stock = 321;
    form->account().RecordsChanged();
    // Not in view: its grid is told nothing, and so repaints nothing.
    EXPECT_EQ(shownAgain.count(), 0);
    form->All_Village->setCurrentIndex(1);
    EXPECT_GE(shownAgain.count(), 1);
    EXPECT_EQ(stock->cell(2, 1), QStringLiteral("321"));
    // The page in view is told at once.
    const int before = shownAgain.count();
    form->state().villages[1].resources[0].stock = 322;
    form->account().RecordsChanged(1);
    EXPECT_GT(shownAgain.count(), before);
    EXPECT_EQ(stock->cell(2, 1), QStringLiteral("322"));
}

// The page in view paints its tables from the model when it is told: every change of the
// account's tables must tell the grids that show them, and only those. (The new buildings' lacks
// are kept numbers, worked out again by the resource tick, not by a read of the records.)
TEST_F(FormTest, EveryTableChangeTellsTheGridsOfThePageInView) {
    // One change of the model, and the grids of village 1's page that must hear of it. A grid
    // missing from the list must hear nothing, so an empty list means that the whole page stays
    // quiet.
    struct Case {
        const char* name;
        std::function<void(velmo::features::AccountModel&)> change;
        std::vector<VillageGrid> told;
    };
    // The cases run in this order on one window, and what one writes is still there for the next:
    // the new building set in one case is in the model when its lacks are renewed in the following
    // one.
    const Case cases[] = {
        {"records of the village read",
         [](auto& m) { m.RecordsChanged(1); },
         {VillageGrid::Fields, VillageGrid::Centre, VillageGrid::Resources}},
        {"records of every village",
         [](auto& m) { m.RecordsChanged(); },
         {VillageGrid::Fields, VillageGrid::Centre, VillageGrid::Resources}},
        {"troops read", [](auto& m) { m.TroopsRead(1); }, {VillageGrid::Army}},
        {"new buildings read",
         [](auto& m) {
             m.SetNewBuildings(1, {{1, "Склад", {1, 2, 3, 4}, {}, 0}});
         },
         {VillageGrid::NewBuildings}},
        {"new buildings' lacks", [](auto& m) { m.RenewNewBuildingLacks(); }, {VillageGrid::NewBuildings}},
        {"a farm task written",
         [](auto& m) { m.setCellText(1, VillageGrid::FarmTasks, 0, 1, "16|-4"); },
         {VillageGrid::FarmTasks}},
        {"troops to send written",
         [](auto& m) { m.setCellText(1, VillageGrid::Army, 2, 1, "5"); },
         {VillageGrid::Army}},
        {"another village's troops", [](auto& m) { m.TroopsRead(2); }, {}},
    };
    auto form = MakeForm();
    form->show();
    MakeVillages(*form, {"A", "B", "C"});
    // Village 2 is shown first and village 1 last, so village 1 is the page in view during the
    // cases.
    form->ShowVillage(2);
    form->ShowVillage(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<VillageGrid, int> told;
        std::vector<QMetaObject::Connection> spies;
        for (VillageGrid grid : velmo::features::kVillageGrids) {
            const QAbstractItemModel* cells = form->registries().grid(1, grid)->model();
            // The map is captured by reference, since all three signals add to the same counters,
            // but the grid by value, since the loop variable changes with each round.
            const auto count = [&told, grid] { ++told[grid]; };
            // A table may announce a change as changed cells, as a reset or as inserted rows. Any
            // of these counts as being told.
            spies.push_back(QObject::connect(cells, &QAbstractItemModel::dataChanged, count));
            spies.push_back(QObject::connect(cells, &QAbstractItemModel::modelReset, count));
            spies.push_back(QObject::connect(cells, &QAbstractItemModel::rowsInserted, count));
        }
        c.change(form->account());
        // The connections refer to the local map of this round, and the grids' models outlive it.
        // They must be cut before the map goes, or the next case would write to a destroyed
        // object.
        for (const auto& spy : spies) {
            QObject::disconnect(spy);
        }
        for (VillageGrid grid : velmo::features::kVillageGrids) {
            const bool expected = std::find(c.told.begin(), c.told.end(), grid) != c.told.end();
            // Only whether a grid was told matters, not how often. For a grid that was never told,
            // told[grid] adds an entry of 0, which reads as not told.
            EXPECT_EQ(told[grid] > 0, expected) << "grid " << static_cast<int>(grid);
        }
    }
}

// A further Initialization makes new pages; an old one, until it is destroyed, shows nothing of
// the village that now has its number.
TEST_F(FormTest, AnOldPageShowsNothingOfTheVillageThatTakesItsPlace) {
    auto form = MakeForm();
    form->show();
    MakeVillages(*form, {"A", "B"});
    // A QPointer becomes null when the grid is destroyed, so the test can tell an old page that
    // still exists from one that is gone.
    QPointer<StringGrid> oldStock = form->VillagePage(1).grid(VillageGrid::Resources);
    // No RecordsChanged is needed here: the cell is worked out from the record when it is read,
    // which is also why an old page could show a newer village's numbers.
    form->state().villages[1].resources[0].stock = 321;
    ASSERT_EQ(oldStock->cell(2, 1), QStringLiteral("321"));

    // From here the old grid belongs to no village, although there is again a village 1. Its cell
    // must read empty even with 654 in the record.
    ASSERT_TRUE(form->InitRegistries(2));
    ASSERT_FALSE(oldStock.isNull());  // still in the tabs, destroyed a few at a time
    form->state().villages[1].resources[0].stock = 654;
    EXPECT_EQ(oldStock->cell(2, 1), QString());
    // DeleteOldPage returns true for each page it destroys and false once none is left. The old
    // pages go before CreateVillagePages adds the new tabs, and oldStock is not used after this
    // loop.
    while (form->DeleteOldPage()) {
    }
    form->CreateVillagePages();
    EXPECT_EQ(form->VillagePage(1).grid(VillageGrid::Resources)->cell(2, 1), QStringLiteral("654"));
}

TEST_F(FormTest, EveryPageStartsWithItsBuildButtonsEnabledAlternately) {
    // A village after an Initialization has a stopped task: only "Начать постройку" can be pressed
    // on its page. Village 0's keeps both disabled until the end of the Initialization.
    struct Case {
        int village;
        bool start;
        bool stop;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false}};

    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.village);
        EXPECT_EQ(form->VillagePage(c.village).button(VillageButton::StartBuild)->isEnabled(), c.start);
        EXPECT_EQ(form->VillagePage(c.village).button(VillageButton::StopBuild)->isEnabled(), c.stop);
    }

    // A second Initialization stops every task, also the one village 0 ran.
    form->account().setButtonEnabled(0, VillageButton::StartBuild, false);
    form->account().setButtonEnabled(0, VillageButton::StopBuild, true);
    MakeVillages(*form, {"A", "B", "C"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.village);
        EXPECT_EQ(form->VillagePage(c.village).button(VillageButton::StartBuild)->isEnabled(), c.start);
        EXPECT_EQ(form->VillagePage(c.village).button(VillageButton::StopBuild)->isEnabled(), c.stop);
    }
}

TEST_F(FormTest, FurtherVillagesStartFromVillageZerosChoicesButNotItsTables) {
    auto form = MakeForm();
    // Village 0's controls are changed before the villages are made, so that the further page has
    // something other than the defaults to start from.
    form->Proportional->setText(QStringLiteral("10/20/30/40"));
    form->FarmNabeg->setChecked(false);
    form->FarmNapadenie->setChecked(true);
    form->OrderConstruction->setText(QStringLiteral("1;2;"));
    // Text entered in village 0's tables. The further page must take over the layout of these
    // grids but leave these cells empty.
    form->VillageArmy->setCell(2, 3, QStringLiteral("all"));
    form->FarmTask->setCell(0, 1, QStringLiteral("Цель"));
    MakeVillages(*form, {"A", "B"});
    const VillagePageControls& page = form->VillagePage(1);

    EXPECT_EQ(page.edit(VillageEdit::Proportion)->text(), QStringLiteral("10/20/30/40"));
    EXPECT_EQ(page.edit(VillageEdit::Queue)->text(), QStringLiteral("1;2;"));
    EXPECT_FALSE(page.checkBox(VillageBox::FarmNabeg)->isChecked());
    EXPECT_TRUE(page.checkBox(VillageBox::FarmNapadenie)->isChecked());

    const StringGrid& fields = *page.grid(VillageGrid::Fields);
    EXPECT_EQ(fields.cell(2, 0), QStringLiteral("Ресурсов нужно"));
    // One fixed header row and 18 rows below it. The size and the headings belong to the layout,
    // which each page gets.
    EXPECT_EQ(fields.rowCount(), 19);
    EXPECT_EQ(fields.fixedRows(), 1);
    EXPECT_EQ(fields.fixedCols(), 1);
    const StringGrid& stock = *page.grid(VillageGrid::Resources);
    EXPECT_EQ(stock.cell(0, 4), QStringLiteral("Зерно"));
    EXPECT_EQ(stock.cell(3, 0), QStringLiteral("Склад"));
    const StringGrid& army = *page.grid(VillageGrid::Army);
    EXPECT_TRUE(army.editable());
    EXPECT_EQ(army.fixedCols(), 0);
    EXPECT_EQ(army.rowCount(), 12);
    // The same cell holds "all" on village 0's page, so an empty one here shows that the table's
    // contents were not copied.
    EXPECT_EQ(army.cell(2, 3), QString());
    const StringGrid& tasks = *page.grid(VillageGrid::FarmTasks);
    EXPECT_EQ(tasks.rowCount(), 2);
    EXPECT_EQ(tasks.cell(0, 1), QString());
    // Village 0 keeps its own.
    EXPECT_EQ(form->VillageArmy->cell(2, 3), QStringLiteral("all"));
    EXPECT_EQ(form->FarmTask->cell(0, 1), QStringLiteral("Цель"));
}

TEST_F(FormTest, ASecondInitializationLeavesOnePagePerVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    // Both pages are made now, by VillagePage, so that the second Initialization has real old
    // pages to destroy. The guarded pointers show afterwards whether it did.
    QPointer<QWidget> oldSheet = form->VillagePage(2).sheet;
    QPointer<QPushButton> oldButton = form->VillagePage(1).button(VillageButton::StartBuild);

    MakeVillages(*form, {"A", "B"});
    const VillageRegistries& r = form->registries();
    EXPECT_EQ(form->All_Village->count(), 2);
    EXPECT_EQ(r.villages(), 2);
    // Makes the new page 1 before its button is searched for by name below. One match then means
    // that the old page's button is gone and the new one is there.
    form->VillagePage(1);
    EXPECT_EQ(form->All_Village->widget(0), form->NameVillage);
    EXPECT_EQ(form->All_Village->widget(1), form->VillagePage(1).sheet);
    EXPECT_NE(form->VillagePage(1).button(VillageButton::StartBuild), oldButton.data());
    EXPECT_EQ(form->findChildren<QPushButton*>(QStringLiteral("StartBuild_1")).size(), 1);
    // The second list has two villages, so nothing named for village 2 may remain, not even its
    // outer sheet.
    EXPECT_TRUE(form->findChildren<QWidget*>(QStringLiteral("NameVillage_2")).isEmpty());
    EXPECT_TRUE(oldSheet.isNull());
    EXPECT_TRUE(oldButton.isNull());

    form->SetVillageCaption(1, "Вторая");
    EXPECT_EQ(form->All_Village->tabText(1), QStringLiteral("Вторая"));
}

TEST_F(FormTest, OldPagesLeaveTheTabsAndAreDestroyedOneByOneLastFirst) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    QPointer<QWidget> middle = form->VillagePage(1).sheet;
    QPointer<QWidget> last = form->VillagePage(2).sheet;
    // Sizing the registries again turns pages 1 and 2 into old ones but destroys neither: there
    // are still 3 tabs, while the registries no longer have a page 1.
    ASSERT_TRUE(form->InitRegistries(2));
    // No village's any more, though still in the tabs until destroyed.
    EXPECT_FALSE(form->registries().has(1));
    EXPECT_EQ(form->All_Village->count(), 3);
    // The first call destroys the last tab, village 2's, and leaves the middle one: the count
    // falls from 3 to 2.
    EXPECT_TRUE(form->DeleteOldPage());
    EXPECT_TRUE(last.isNull());
    EXPECT_FALSE(middle.isNull());
    EXPECT_EQ(form->All_Village->count(), 2);
    // A further Initialization before the old pages are gone counts each of them once.
    ASSERT_TRUE(form->InitRegistries(2));
    EXPECT_TRUE(form->DeleteOldPage());
    EXPECT_FALSE(form->DeleteOldPage());
    EXPECT_TRUE(middle.isNull());
    // Village 0's page is never one of the old pages: it is the window's own and stays as the only
    // tab.
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(form->All_Village->widget(0), form->NameVillage);
}

TEST_F(FormTest, ReportsAConversionErrorThatEndsAHandler) {
    auto form = MakeForm();
    QTimer buildTimer;
    buildTimer.start();
    // RunGuarded returns true when the handler runs to its end and false when a conversion error
    // leaves it. "1-2" is not an integer, so IntFromText throws and the start() after it is not
    // reached.
    const bool ended = form->RunGuarded("RefreshClick", [&] {
        buildTimer.stop();
        (void)IntFromText("1-2");
        buildTimer.start();
    });
    EXPECT_FALSE(ended);

    // The message is reported once, unchanged, and also ends the last line of the log, after " >>>
    // ".
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("'1-2' is not a valid integer value")});
    EXPECT_TRUE(LastLogLine(*form).endsWith(QStringLiteral(" >>> '1-2' is not a valid integer value")));
    EXPECT_FALSE(buildTimer.isActive());  // the handler switched it off; it stays off

    // Emptied so that the final check sees only what the next two calls report: nothing from the
    // handler that ends normally, and one message from the one that throws.
    errors.clear();
    EXPECT_TRUE(form->RunGuarded("test", [] {}));
    EXPECT_FALSE(form->RunGuarded("test", [] { throw ConversionError("'25:00' is not a valid time"); }));
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("'25:00' is not a valid time")});
}
