#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/FarmStatusList.h"
#include "util/DateTime.h"

using velmo::features::FarmStatusList;
using velmo::troops::FarmPhase;
using velmo::troops::FarmSendMode;
using velmo::troops::TFarmTask;
using velmo::util::EncodeDateTime;
using velmo::util::GameState;
using velmo::util::Village;

namespace {

TFarmTask Entry(int village, double due, FarmPhase phase, std::string target) {
    TFarmTask entry;
    entry.villageIndex = village;
    entry.dueTime = due;
    entry.sendMode = FarmSendMode::Individual;
    entry.phase = phase;
    entry.target = std::move(target);
    return entry;
}

class FarmStatusListTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.villageCount = 2;
        state.villages.assign(2, Village{});
        state.villages[0].name = "Велесово";
        state.villages[1].name = "Заречье";
        list.SetFarmTasks(&entries);
    }

    QStringList Row(int row) const {
        QStringList cells;
        for (int col = 0; col < FarmStatusList::ColumnCount; ++col) {
            cells.append(list.data(list.index(row, col)).toString());
        }
        return cells;
    }

    GameState state;
    std::vector<TFarmTask> entries;
    FarmStatusList list{state};
};

const QStringList kEmptyRow{QString(), QString(), QString(), QString()};

}  // namespace

TEST_F(FarmStatusListTest, RowsFollowTheEntriesAddedAndRemoved) {
    // No entry: the one empty row the list always ends with.
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(Row(0), kEmptyRow);
    const QStringList headers = {
        list.headerData(0, Qt::Horizontal).toString(), list.headerData(1, Qt::Horizontal).toString(),
        list.headerData(2, Qt::Horizontal).toString(), list.headerData(3, Qt::Horizontal).toString()};
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Деревня"), QStringLiteral("Время"),
                                    QStringLiteral("Цель"), QStringLiteral("Статус")}));

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    const double noon = EncodeDateTime(2009, 3, 5, 12, 0, 0);
    entries.push_back(Entry(1, noon + 10.0 / 1440, FarmPhase::MovingToTarget, "Хутор"));
    entries.push_back(Entry(0, noon, FarmPhase::WaitingStart, ""));
    entries.push_back(Entry(1, EncodeDateTime(2009, 3, 6, 0, 20, 5), FarmPhase::Returning, "Каменка"));
    // Not told yet: the rows stay as they were.
    EXPECT_EQ(list.rowCount(), 1);
    list.EntriesChanged();
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(Row(0), (QStringList{QStringLiteral("Заречье"), QStringLiteral("12:10:00"),
                                   QStringLiteral("Хутор"), QStringLiteral("Движение до цели")}));
    EXPECT_EQ(Row(1), (QStringList{QStringLiteral("Велесово"), QStringLiteral("12:00:00"), QString(),
                                   QStringLiteral("Ожидание запуска")}));
    EXPECT_EQ(Row(2), (QStringList{QStringLiteral("Заречье"), QStringLiteral("0:20:05"),
                                   QStringLiteral("Каменка"), QStringLiteral("Вовращение назад")}));
    EXPECT_EQ(Row(3), kEmptyRow);

    // A stop of village 1 moves the last entry into each gap: one entry is left.
    entries[0] = entries[1];
    entries.resize(1);
    // Rows beyond the list before it is announced show nothing, not a stale entry.
    EXPECT_EQ(Row(2), kEmptyRow);
    list.EntriesChanged();
    EXPECT_EQ(resets.count(), 2);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Row(0)[0], QStringLiteral("Велесово"));
    EXPECT_EQ(Row(1), kEmptyRow);
}

TEST_F(FarmStatusListTest, AnEntrysStepAnnouncesItsRowOnly) {
    const double noon = EncodeDateTime(2009, 3, 5, 12, 0, 0);
    entries.assign(3, Entry(0, noon, FarmPhase::WaitingStart, "Хутор"));
    list.EntriesChanged();
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

    entries[1] = Entry(0, noon + 10.0 / 1440, FarmPhase::MovingToTarget, "Хутор");
    list.EntryChanged(1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), list.index(1, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), list.index(1, FarmStatusList::ColumnCount - 1));
    EXPECT_EQ(Row(1)[1], QStringLiteral("12:10:00"));
    // The same entries again, and an entry the rows do not hold: nothing to announce.
    list.EntriesChanged();
    list.EntryChanged(3);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

// A tick that fails midway still closes the gaps of its drops; a send may then add as many
// entries as went. The number is the same, but the rows that now hold other entries are announced.
TEST_F(FarmStatusListTest, OtherEntriesInTheSameNumberOfRowsAreAnnounced) {
    const double noon = EncodeDateTime(2009, 3, 5, 12, 0, 0);
    entries = {Entry(0, noon, FarmPhase::WaitingStart, "Хутор"),
               Entry(1, noon, FarmPhase::WaitingStart, "Каменка"),
               Entry(0, noon, FarmPhase::WaitingStart, "Поляна")};
    list.EntriesChanged();
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

    entries.erase(entries.begin());  // dropped, the gap closed, and nothing said
    entries.push_back(Entry(1, noon + 1.0 / 24, FarmPhase::WaitingStart, "Озеро"));
    list.EntriesChanged();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(changes[row][0].toModelIndex(), list.index(row, 0));
    }
    EXPECT_EQ(Row(0)[2], QStringLiteral("Каменка"));
    EXPECT_EQ(Row(2)[2], QStringLiteral("Озеро"));
    // Told once: the same entries again say nothing.
    list.EntriesChanged();
    EXPECT_EQ(changes.count(), 3);
}
