/*
 * Drives the village overview table through the objects it reads from. Tests write to the shared
 * game state or to the account model's grids, and the account model then announces the change,
 * upon which the overview resets its rows or emits dataChanged. What a cell shows is read back
 * under two roles, the display text and a sort value. The last test checks the stock text by
 * itself, without any model.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/VillageOverview.h"

using velmo::features::AccountModel;
using velmo::features::StockText;
using velmo::features::VillageGrid;
using velmo::features::VillageOverview;
using velmo::util::GameState;
using velmo::util::Village;

namespace {

// Three villages as an Initialization leaves them, and the overview over them.
class VillageOverviewTest : public ::testing::Test {
protected:
    // The records are filled before Reset, which is the call that makes the overview list the
    // villages. Only village 1 gets a place and resources, so villages 0 and 2 serve as the cases
    // with nothing known.
    void SetUp() override {
        state.villageCount = 3;
        state.villages.assign(3, Village{});
        const char* names[] = {"Велесово", "Заречье", "Новгородок"};
        for (int v = 0; v < 3; ++v) {
            state.villages[v].name = names[v];
        }
        Village& second = state.villages[1];
        second.located = true;
        second.x = -12;
        second.y = 34;
        // Each group is production per hour, stock and capacity. The third has negative production
        // and no stock, and the fourth has capacity 0, which stands for an unknown capacity.
        second.resources = {{{120, 12400, 15000}, {90, 800, 15000}, {-5, 0, 15000}, {60, 3000, 0}}};
        account.Reset(3);
    }

    QVariant Cell(int v, int col, int role = Qt::DisplayRole) const {
        return overview.data(overview.index(v, col), role);
    }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse, so the state outlives the account model, and both outlive the overview that reads
    // them.
    GameState state;
    AccountModel account{state};
    VillageOverview overview{account, state};
};

}  // namespace

TEST_F(VillageOverviewTest, RowsFollowTheVillagesOfEachReset) {
    GameState none;
    AccountModel fresh{none};
    VillageOverview beforeAny{fresh, none};
    // Village 0's page exists before any Initialization, but there is no village to list yet.
    EXPECT_EQ(beforeAny.rowCount(), 0);

    EXPECT_EQ(overview.rowCount(), 3);
    EXPECT_EQ(overview.columnCount(), VillageOverview::ColumnCount);
    QSignalSpy resets(&overview, &QAbstractItemModel::modelReset);
    state.villageCount = 5;
    state.villages.resize(5);
    // Growing the records is not enough, the new rows come with Reset. The spy then expects a
    // single modelReset, not one per added village.
    account.Reset(5);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(overview.rowCount(), 5);
    // A row whose village the records do not hold yet is empty, not stale.
    state.villageCount = 4;
    // The villages vector still has five elements here and no Reset has followed, so the blank
    // cells result from villageCount alone: index 4 is no longer below it.
    EXPECT_EQ(Cell(4, VillageOverview::Name).toString(), QString());
    EXPECT_EQ(Cell(4, VillageOverview::Wood).toString(), QString());
}

TEST_F(VillageOverviewTest, CellsShowTheRecordsAndSortByTheirNumbers) {
    struct Case {
        const char* name;
        int v;
        int col;
        QString text;
        QVariant sortValue;
    };
    const QString nbsp(QChar(0x00A0));
    // Place sorts as x * 2^32 + y, so x decides first and y only between equal x; an unknown place
    // takes the largest qint64 and comes last in ascending order, as does a missing next attempt
    // with the largest double. Shares are cut, not rounded: 12400 of 15000 is 82.67 percent and
    // shows as 82. Production sorts by its sum, 120 + 90 - 5 + 60 = 265.
    const Case kCases[] = {
        {"name", 1, VillageOverview::Name, QStringLiteral("Заречье"), QStringLiteral("Заречье")},
        {"place", 1, VillageOverview::Place, QStringLiteral("(-12|34)"),
         static_cast<qint64>(-12) * (qint64(1) << 32) + 34},
        {"no place", 0, VillageOverview::Place, QString(), std::numeric_limits<qint64>::max()},
        {"stock and share", 1, VillageOverview::Wood,
         QStringLiteral("12") + nbsp + QStringLiteral("400 (82%)"), 12400},
        {"small stock", 1, VillageOverview::Clay, QStringLiteral("800 (5%)"), 800},
        {"empty", 1, VillageOverview::Iron, QStringLiteral("0 (0%)"), 0},
        {"capacity unknown", 1, VillageOverview::Crop, QStringLiteral("3") + nbsp + QStringLiteral("000"),
         3000},
        {"production", 1, VillageOverview::PerHour, QStringLiteral("120 / 90 / -5 / 60"), qint64(265)},
        {"no build task yet", 1, VillageOverview::BuildState, QString(), QString()},
        {"no next attempt", 1, VillageOverview::NextAttempt, QString(), std::numeric_limits<double>::max()},
        {"no farm tasks", 1, VillageOverview::FarmTasks, QStringLiteral("0"), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cell(c.v, c.col).toString(), c.text);
        EXPECT_EQ(Cell(c.v, c.col, VillageOverview::SortRole), c.sortValue);
    }
    EXPECT_EQ(overview.headerData(VillageOverview::Wood, Qt::Horizontal).toString(),
              QStringLiteral("Древесина"));
}

TEST_F(VillageOverviewTest, OneVillagesChangeRepaintsItsRowOnly) {
    QSignalSpy changed(&overview, &QAbstractItemModel::dataChanged);
    state.villages[2].resources[0].stock = 700;
    // The stock was written straight into the state, which notifies nobody, so the repaint depends
    // on this call naming the village.
    account.RecordsChanged(2);
    ASSERT_EQ(changed.count(), 1);
    const auto first = changed[0][0].value<QModelIndex>();
    const auto last = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(first.row(), 2);
    EXPECT_EQ(last.row(), 2);
    // The signal may span more columns than needed, but it has to cover the range from the first
    // stock to the production, since a view repaints just what the signal names.
    EXPECT_LE(first.column(), VillageOverview::Wood);
    EXPECT_GE(last.column(), VillageOverview::PerHour);
    EXPECT_EQ(Cell(2, VillageOverview::Wood, VillageOverview::SortRole).toInt(), 700);

    // A resource tick changes every village: one signal over all rows.
    changed.clear();
    account.RecordsChanged();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);

    // Tables the overview does not show change nothing in it.
    changed.clear();
    account.SetNewBuildings(1, {});
    account.TroopsRead(1);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(VillageOverviewTest, CountsTheFarmTaskRowsButNotTheEntryRow) {
    QSignalSpy changed(&overview, &QAbstractItemModel::dataChanged);
    const int task = velmo::troops::kFarmTaskColumn;
    // The two numbers are the column and then the row. Row 1 gets a text in column 0 before it has
    // a task.
    account.setCellText(1, VillageGrid::FarmTasks, 0, 1, "Деревня без задания");
    account.setRowCount(1, VillageGrid::FarmTasks, 4);
    account.setCellText(1, VillageGrid::FarmTasks, task, 1, "t1");
    account.setCellText(1, VillageGrid::FarmTasks, task, 2, "t2");
    // The entry row at the bottom holds what the user is typing, not a task.
    account.setCellText(1, VillageGrid::FarmTasks, task, 3, "typed");
    // Of the four rows, 1 and 2 hold tasks and row 3 is the entry row, hence 2.
    EXPECT_EQ(Cell(1, VillageOverview::FarmTasks).toInt(), 2);
    EXPECT_EQ(Cell(0, VillageOverview::FarmTasks).toInt(), 0);
    ASSERT_FALSE(changed.isEmpty());
    // How many signals the edits cause is left open, but each has to stay on village 1 and start
    // at the farm task column.
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].value<QModelIndex>().row(), 1);
        EXPECT_EQ(signal[1].value<QModelIndex>().row(), 1);
        EXPECT_EQ(signal[0].value<QModelIndex>().column(), VillageOverview::FarmTasks);
    }
    // Removing row 1 moves "t2" up to row 1 and the typed text to row 2, which is now the last row
    // and still not counted.
    account.removeRow(1, VillageGrid::FarmTasks, 1);
    EXPECT_EQ(Cell(1, VillageOverview::FarmTasks).toInt(), 1);
}

TEST(StockText, GroupsThousandsAndGivesTheShareOfTheCapacity) {
    struct Case {
        int stock;
        int capacity;
        const char* text;  // '_' for the no-break space
    };
    // The share is cut towards zero: 999 of 1000 gives 99, and -1500 of 800 is -187.5 and gives
    // -187. With capacity 0 the share is left out, which also avoids a division by zero.
    const Case kCases[] = {
        {0, 800, "0 (0%)"},           {999, 1000, "999 (99%)"},
        {1000, 1000, "1_000 (100%)"}, {1234567, 2000000, "1_234_567 (61%)"},
        {80000, 0, "80_000"},         {-1500, 800, "-1_500 (-187%)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StockText(c.stock, c.capacity),
                  QString::fromUtf8(c.text).replace(QLatin1Char('_'), QChar(0x00A0)));
    }
}
