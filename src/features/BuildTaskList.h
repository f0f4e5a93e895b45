#pragma once

#include <QAbstractTableModel>

#include "features/BuildTaskStates.h"
#include "util/Records.h"

namespace velmo::features {

// The build task list ("Строительство"): one row per village, its name, the time of day its task
// is next due and the task's status, worked out from the build tasks and the village records when
// the view asks. The construction automation says which village's task changed, so a tick that
// changes one task repaints one row; new tasks for every village reset the rows. Before the first
// tasks are made, and for an account without villages, the list shows one empty row under its
// header, as it always has.
class BuildTaskList : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Time, Status, ColumnCount };

    // Lives no longer than the records it is given.
    explicit BuildTaskList(const util::GameState& records, QObject* parent = nullptr);

    // Where the rows read the tasks; none until the automation is wired.
    void SetBuildTasks(const BuildTaskStates* tasks);
    // The tasks were made anew, one for each of `villageCount` villages.
    void TasksReset(int villageCount);
    // Village v's task, or its name, changed.
    void TaskChanged(int v);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const util::GameState& state;
    const BuildTaskStates* buildTasks = nullptr;
    // The villages of the last reset.
    int villages = 0;
};

}  // namespace velmo::features
