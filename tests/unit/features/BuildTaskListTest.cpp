#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/BuildTaskList.h"
#include "util/DateTime.h"

using velmo::construction::kBuildAutoMode;
using velmo::construction::kBuildQueueMode;
using velmo::construction::kBuildStopped;
using velmo::construction::TBuildTask;
using velmo::features::BuildTaskList;
using velmo::features::BuildTaskStates;
using velmo::util::EncodeDateTime;
using velmo::util::GameState;
using velmo::util::Village;

namespace {

// The tasks as the construction automation keeps them: one per village of the records.
class Tasks : public BuildTaskStates {
public:
    const TBuildTask* buildTask(int v) const override {
        return v >= 0 && v < static_cast<int>(tasks.size()) ? &tasks[v] : nullptr;
    }
    std::vector<TBuildTask> tasks;
};

class BuildTaskListTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"Велесово", "Заречье", "Новгородок"};
        state.villageCount = 3;
        state.villages.assign(3, Village{});
        for (int v = 0; v < 3; ++v) {
            state.villages[v].name = names[v];
        }
        const double morning = EncodeDateTime(2009, 3, 5, 7, 4, 9);
        tasks.tasks = {
            {morning, kBuildStopped, "Не запущено строительство"},
            // A day and more ahead shows the time of day only.
            {EncodeDateTime(2009, 3, 6, 23, 59, 59), kBuildQueueMode, "Ожидание окончания строительсва"},
            {EncodeDateTime(2009, 3, 5, 0, 0, 1), kBuildAutoMode, "Нехватает ресурсов, ждем."},
        };
        list.SetBuildTasks(&tasks);
        list.TasksReset(3);
    }

    QString Cell(int v, int col) const { return list.data(list.index(v, col)).toString(); }
    QStringList Row(int v) const { return {Cell(v, 0), Cell(v, 1), Cell(v, 2)}; }

    GameState state;
    Tasks tasks;
    BuildTaskList list{state};
};

}  // namespace

TEST_F(BuildTaskListTest, RowsShowEachVillagesTaskAsTheListAlwaysDid) {
    ASSERT_EQ(list.rowCount(), 3);
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{QStringLiteral("Велесово"), QStringLiteral("7:04:09"),
                                   QStringLiteral("Не запущено строительство")}));
    EXPECT_EQ(Row(1), (QStringList{QStringLiteral("Заречье"), QStringLiteral("23:59:59"),
                                   QStringLiteral("Ожидание окончания строительсва")}));
    EXPECT_EQ(Row(2), (QStringList{QStringLiteral("Новгородок"), QStringLiteral("0:00:01"),
                                   QStringLiteral("Нехватает ресурсов, ждем.")}));
    const QStringList headers = {list.headerData(0, Qt::Horizontal).toString(),
                                 list.headerData(1, Qt::Horizontal).toString(),
                                 list.headerData(2, Qt::Horizontal).toString()};
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Деревня"), QStringLiteral("Время"), QStringLiteral("Статус")}));
    // The cells are the tasks' as they are when asked: nothing is kept from before.
    tasks.tasks[1].status = "Закончено";
    state.villages[1].name = "Заречье Новое";
    EXPECT_EQ(Row(1), (QStringList{QStringLiteral("Заречье Новое"), QStringLiteral("23:59:59"),
                                   QStringLiteral("Закончено")}));
    // Nothing to show but the header's row: no tasks yet, or a village the tasks do not reach.
    tasks.tasks.pop_back();
    EXPECT_EQ(Row(2), (QStringList{QString(), QString(), QString()}));
    BuildTaskList before{state};
    EXPECT_EQ(before.rowCount(), 1);
    EXPECT_EQ(before.data(before.index(0, 0)).toString(), QString());
}

TEST_F(BuildTaskListTest, ATaskChangeAnnouncesItsRowOnlyAndNewTasksResetTheRows) {
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    list.TaskChanged(1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex(), list.index(1, 0));
    EXPECT_EQ(changes[0][1].toModelIndex(), list.index(1, 2));
    // A village beyond the last reset has no row to announce.
    list.TaskChanged(3);
    list.TaskChanged(-1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    state.villages.resize(5);
    tasks.tasks.resize(5);
    list.TasksReset(5);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list.rowCount(), 5);
    list.TasksReset(0);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), QString());
}
