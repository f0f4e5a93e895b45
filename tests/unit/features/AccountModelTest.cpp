/*
 * Checks the per-village state of the account model against game records built by a small helper.
 * The model is constructed over a GameState that the test keeps and edits, so the tests change the
 * records and read the cells again through the model. Boxes, texts and farm rows are the model's
 * own state, while the field, centre and resource tables are computed from the records. State for
 * villages past the first comes from Reset, which most tests therefore call before touching the
 * model. Cells are addressed as column, then row, with row 0 holding the headings.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/AccountModel.h"

using velmo::features::AccountModel;
using velmo::features::VillageBox;
using velmo::features::VillageButton;
using velmo::features::VillageEdit;
using velmo::features::VillageGrid;
using velmo::pages::NewBuildingRow;
using velmo::util::GameState;
using velmo::util::kCostFullyBuilt;
using velmo::util::Village;

namespace {

// Game records of `count` villages, village v's field slot 1 at level v and its stock 100 * (v + 1).
GameState Records(int count) {
    GameState state;
    // The count is kept apart from the vector's size, and the model goes by the count: a later
    // test lowers it to 1 and village 1 turns empty although its element is still there.
    state.villageCount = count;
    state.villages.assign(count, Village{});
    for (int v = 0; v < count; ++v) {
        Village& village = state.villages[v];
        village.name = "Деревня " + std::to_string(v);
        village.towns[1].id = 1;
        village.towns[1].title = "Лесопилка уровень " + std::to_string(v);
        village.towns[1].cost = {10, 20, 30, 40};
        village.towns[19].id = 19;
        village.towns[19].title = "Склад";
        // The marker in the first cost place makes the cost cell read as fully built instead of as
        // four numbers joined by dashes.
        village.towns[19].cost = {kCostFullyBuilt, 0, 0, 0};
        for (auto& res : village.resources) {
            // Stocks differ by village, 100 for village 0 and 200 for village 1, so a cell taken
            // from the wrong village shows.
            res.stock = 100 * (v + 1);
            res.capacity = 800;
            res.perHour = 60;
        }
    }
    return state;
}

TEST(AccountModel, ResetKeepsVillageZeroAndStartsTheOthersFromItsBoxesAndTexts) {
    GameState state = Records(3);
    AccountModel model(state);
    // These setters work before any Reset: village 0 has its state from construction on.
    model.setEditText(0, VillageEdit::Queue, "5;7;");
    model.setChecked(0, VillageBox::SendParal, true);
    model.setCellText(0, VillageGrid::FarmTasks, 0, 1, "Цель");
    model.setRowCount(0, VillageGrid::FarmTasks, 4);
    // Switched on beforehand, so that finding it off after the reset proves the reset did it.
    model.setButtonEnabled(0, VillageButton::StopBuild, true);
    QSignalSpy reset(&model, &AccountModel::villagesReset);

    model.Reset(3);

    ASSERT_EQ(model.villagePages(), 3);
    EXPECT_EQ(reset.count(), 1);
    // Village 0 is what the user left, its farm table included, with both build commands off.
    EXPECT_EQ(model.editText(0, VillageEdit::Queue), "5;7;");
    EXPECT_EQ(model.cellText(0, VillageGrid::FarmTasks, 0, 1), "Цель");
    EXPECT_FALSE(model.isButtonEnabled(0, VillageButton::StartBuild));
    EXPECT_FALSE(model.isButtonEnabled(0, VillageButton::StopBuild));
    // The villages after the first take over the queue typed into village 0 and its ticked box.
    // The proportion was never set here, so it shows the value that village 0 started with.
    for (int v : {1, 2}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(model.editText(v, VillageEdit::Queue), "5;7;");
        EXPECT_EQ(model.editText(v, VillageEdit::Proportion), "90/100/70/50");
        EXPECT_TRUE(model.isChecked(v, VillageBox::SendParal));
        EXPECT_TRUE(model.isChecked(v, VillageBox::FarmNabeg));
        EXPECT_FALSE(model.isBoxEnabled(v, VillageBox::FarmPodkrep));
        // The same size of farm table, but none of village 0's targets.
        EXPECT_EQ(model.rowCount(v, VillageGrid::FarmTasks), 4);
        EXPECT_EQ(model.cellText(v, VillageGrid::FarmTasks, 0, 1), "");
        // Unlike village 0, whose build commands are both off after the reset, a newly started
        // village can begin building.
        EXPECT_TRUE(model.isButtonEnabled(v, VillageButton::StartBuild));
        EXPECT_FALSE(model.isButtonEnabled(v, VillageButton::StopBuild));
    }
    // A count below one changes nothing.
    model.Reset(0);
    EXPECT_EQ(model.villagePages(), 3);
}

TEST(AccountModel, RecordTablesAreWorkedOutFromTheRecordsAsTheyAreNow) {
    GameState state = Records(2);
    AccountModel model(state);
    model.Reset(2);

    // Row 0 is the heading, so 19 rows are the field slots 1 to 18. The centre table begins at
    // slot 19: its row 1 shows the fully built slot that Records put there.
    EXPECT_EQ(model.rowCount(1, VillageGrid::Fields), 19);
    EXPECT_EQ(model.rowCount(1, VillageGrid::Centre), 23);
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 1, 0), "Название");
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 1, 1), "Лесопилка уровень 1");
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 2, 1), "10-20-30-40");
    EXPECT_EQ(model.cellText(1, VillageGrid::Centre, 2, 1), "Отстроено полностью");
    EXPECT_EQ(model.cellText(1, VillageGrid::Resources, 0, 2), "Глина");
    // Column 2 is the stock: village 1 has 100 * (1 + 1) = 200. Row 1 is the first resource, so
    // row 4 below is the fourth.
    EXPECT_EQ(model.cellText(1, VillageGrid::Resources, 2, 1), "200");
    EXPECT_EQ(model.cellText(1, VillageGrid::Resources, 3, 4), "800");

    // No text is kept: a change of the records shows at once.
    state.villages[1].resources[0].stock = 555;
    state.villages[1].towns[1].title = "Лесопилка уровень 2";
    EXPECT_EQ(model.cellText(1, VillageGrid::Resources, 2, 1), "555");
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 1, 1), "Лесопилка уровень 2");

    // Outside the table, or for a village the records do not hold, cells are empty.
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 5, 1), "");
    // Row 19 is the first one past the end, as the table has 19 rows counted from 0.
    EXPECT_EQ(model.cellText(1, VillageGrid::Fields, 0, 19), "");
    EXPECT_EQ(model.cellText(2, VillageGrid::Fields, 1, 1), "");
    // The vector still has two villages; lowering the count alone must be enough to empty the
    // cells.
    state.villageCount = 1;
    EXPECT_EQ(model.cellText(1, VillageGrid::Resources, 2, 1), "");
}

TEST(AccountModel, TroopTableShowsTheTroopsOnlyOnceReadAndKeepsTheUsersColumn) {
    GameState state = Records(1);
    state.villages[0].troops[0].count = 25;
    state.villages[0].troops[0].title = "Легионер";
    AccountModel model(state);
    model.Reset(1);

    // The records already hold 25 troops, yet the cell stays empty until TroopsRead says that they
    // were read.
    EXPECT_EQ(model.cellText(0, VillageGrid::Army, 1, 1), "");
    // Column 2 belongs to the user. It can be filled before the troops are read, and the reading
    // must not wipe it.
    model.setCellText(0, VillageGrid::Army, 2, 1, "10");
    // The counts are the server's: a feature cannot write them.
    model.setCellText(0, VillageGrid::Army, 1, 1, "999");
    model.TroopsRead(0);
    EXPECT_EQ(model.cellText(0, VillageGrid::Army, 1, 1), "25");
    EXPECT_EQ(model.cellText(0, VillageGrid::Army, 2, 1), "10");
    EXPECT_EQ(model.cellText(0, VillageGrid::Army, 2, 0), "Отправить");
    EXPECT_EQ(model.rowCount(0, VillageGrid::Army), 12);
}

TEST(AccountModel, FarmTableGrowsShrinksAndLosesRowsAsAGridDoes) {
    GameState state = Records(1);
    AccountModel model(state);
    model.Reset(1);
    // Watching starts after the reset, so its own signals don't enter the count checked at the
    // end.
    QSignalSpy changed(&model, &AccountModel::tableChanged);

    // The heading and one empty row for a first target.
    EXPECT_EQ(model.rowCount(0, VillageGrid::FarmTasks), 2);
    // Writing below the last row grows the table to hold it.
    model.setCellText(0, VillageGrid::FarmTasks, 0, 3, "Третья");
    EXPECT_EQ(model.rowCount(0, VillageGrid::FarmTasks), 4);
    model.setCellText(0, VillageGrid::FarmTasks, 0, 1, "Первая");
    model.setCellText(0, VillageGrid::FarmTasks, 0, 2, "Вторая");
    model.removeRow(0, VillageGrid::FarmTasks, 2);
    EXPECT_EQ(model.rowCount(0, VillageGrid::FarmTasks), 3);
    // Removing row 2 took "Вторая" out and moved "Третья" up from row 3.
    EXPECT_EQ(model.cellText(0, VillageGrid::FarmTasks, 0, 2), "Третья");
    // The header row cannot go, nor a row the table does not have.
    model.removeRow(0, VillageGrid::FarmTasks, 0);
    // With three rows left the last one is row 2, so this is the nearest row that doesn't exist.
    model.removeRow(0, VillageGrid::FarmTasks, 3);
    EXPECT_EQ(model.rowCount(0, VillageGrid::FarmTasks), 3);
    EXPECT_EQ(model.cellText(0, VillageGrid::FarmTasks, 0, 0), "Название");
    model.setRowCount(0, VillageGrid::FarmTasks, 2);
    EXPECT_EQ(model.cellText(0, VillageGrid::FarmTasks, 0, 1), "Первая");
    EXPECT_EQ(model.rowCount(0, VillageGrid::FarmTasks), 2);
    // Each change was announced for village 0's farm table only; writing the same text again is none.
    const int changes = static_cast<int>(changed.count());
    // Three writes, one removal and one shrink make five. The write that also grew the table
    // counts once, and the two refused removals count for nothing.
    EXPECT_EQ(changes, 5);
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal.at(0).toInt(), 0);
        EXPECT_EQ(signal.at(1).value<VillageGrid>(), VillageGrid::FarmTasks);
    }
    // Compared with the count saved above, so a signal for an unchanged text would show as one
    // more.
    model.setCellText(0, VillageGrid::FarmTasks, 0, 1, "Первая");
    EXPECT_EQ(changed.count(), changes);
}

TEST(AccountModel, NewBuildingLacksFollowTheStock) {
    GameState state = Records(1);
    AccountModel model(state);
    model.Reset(1);
    EXPECT_EQ(model.rowCount(0, VillageGrid::NewBuildings), 2);
    NewBuildingRow entry;
    entry.row = 1;
    entry.name = "Рынок";
    entry.cost = {150, 100, 100, 100};
    // The stock of village 0 is 100 of each resource, so a cost of 150 lacks 50 and the costs of
    // 100 lack nothing.
    entry.lack = {50, 0, 0, 0};
    model.SetNewBuildings(0, {entry});
    EXPECT_EQ(model.cellText(0, VillageGrid::NewBuildings, 3, 1), "50-0-0-0");

    // The new lack is 150 - 40 = 110. The other three costs still equal their stock, so their
    // lacks stay 0, while name and cost must come through the renewal unchanged.
    state.villages[0].resources[0].stock = 40;
    model.RenewNewBuildingLacks();
    EXPECT_EQ(model.cellText(0, VillageGrid::NewBuildings, 1, 1), "Рынок");
    EXPECT_EQ(model.cellText(0, VillageGrid::NewBuildings, 2, 1), "150-100-100-100");
    EXPECT_EQ(model.cellText(0, VillageGrid::NewBuildings, 3, 1), "110-0-0-0");
    // The wording of this column is left open; it just has to be filled.
    EXPECT_NE(model.cellText(0, VillageGrid::NewBuildings, 4, 1), "");
}

TEST(AccountModel, TypedTextsAreTheUsersUntilTheNextReset) {
    GameState state = Records(2);
    AccountModel model(state);
    model.Reset(2);
    QSignalSpy texts(&model, &AccountModel::textChanged);

    model.setEditText(1, VillageEdit::Queue, "1;2;");
    // A text set by the program changes the box but doesn't count as typed; typeText both changes
    // it and marks it as the user's.
    EXPECT_FALSE(model.wasTyped(1, VillageEdit::Queue));
    model.typeText(1, VillageEdit::Proportion, "1/1/1/1");
    EXPECT_TRUE(model.wasTyped(1, VillageEdit::Proportion));
    EXPECT_FALSE(model.wasTyped(0, VillageEdit::Proportion));
    // One signal from each way of setting a text, typed or not.
    EXPECT_EQ(texts.count(), 2);
    // The same text again is no change.
    model.setEditText(1, VillageEdit::Queue, "1;2;");
    EXPECT_EQ(texts.count(), 2);

    // The number of villages stays the same, and the mark is cleared all the same.
    model.Reset(2);
    EXPECT_FALSE(model.wasTyped(1, VillageEdit::Proportion));
}

TEST(AccountModel, CallsForVillagesWithoutStateDoNothing) {
    GameState state = Records(1);
    AccountModel model(state);
    // There was no Reset, so the model has state for village 0 alone. Index 1 is the first past
    // the end, and -1 covers a village that was not found.
    for (int v : {-1, 1, 1000}) {
        SCOPED_TRACE(v);
        model.setEditText(v, VillageEdit::Queue, "1;");
        model.setChecked(v, VillageBox::SendCom, true);
        model.setCellText(v, VillageGrid::FarmTasks, 0, 1, "x");
        // Reading back right after the writes shows that they were dropped: an empty text, an
        // unticked box, a table of no rows and no selected row.
        EXPECT_EQ(model.editText(v, VillageEdit::Queue), "");
        EXPECT_FALSE(model.isChecked(v, VillageBox::SendCom));
        EXPECT_EQ(model.rowCount(v, VillageGrid::FarmTasks), 0);
        EXPECT_EQ(model.selectedRow(v, VillageGrid::FarmTasks), -1);
    }
}

}  // namespace
