/*
 * Answers the view's queries from the build tasks and village records on demand and keeps only the
 * row count from the last reset, so a changed task needs just a signal, not a copied value.
 */
#include "features/BuildTaskList.h"

#include <algorithm>

#include "construction/BuildScheduler.h"
#include "features/TableText.h"

namespace velmo::features {

namespace {

const char* const kHeaders[BuildTaskList::ColumnCount] = {"Деревня", "Время", "Статус"};

}  // namespace

BuildTaskList::BuildTaskList(const util::GameState& records, QObject* parent)
    : QAbstractTableModel(parent), state(records) {}

void BuildTaskList::SetBuildTasks(const BuildTaskStates* tasks) {
    beginResetModel();
    buildTasks = tasks;
    endResetModel();
}

void BuildTaskList::TasksReset(int villageCount) {
    beginResetModel();
    // Changed between the begin and end calls, because views must not see a new row count outside
    // a reset.
    villages = std::max(villageCount, 0);
    endResetModel();
}

void BuildTaskList::TaskChanged(int v) {
    // With no villages, even v = 0 stops here, so the placeholder row is never signalled.
    if (v < 0 || v >= villages) {
        return;
    }
    emit dataChanged(index(v, Name), index(v, Status), {Qt::DisplayRole});
}

int BuildTaskList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(villages, 1);
}

int BuildTaskList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BuildTaskList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= ColumnCount) {
        return {};
    }
    const int v = index.row();
    const construction::TBuildTask* task =
        buildTasks != nullptr && v < villages ? buildTasks->buildTask(v) : nullptr;
    // The records may hold fewer villages than the last reset announced, so this check must
    // precede the indexing below.
    if (task == nullptr || v >= static_cast<int>(state.villages.size())) {
        return QString();
    }
    return Utf8Text(construction::TaskListRow(state.villages[v].name, *task)[index.column()]);
}

QVariant BuildTaskList::headerData(int section, Qt::Orientation orientation, int role) const {
    return ColumnTitle(kHeaders, section, orientation, role);
}

}  // namespace velmo::features
