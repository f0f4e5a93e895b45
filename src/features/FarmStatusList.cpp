/*
 * Presents the farm entries as a read-only Qt table, keeping a copy of them as last announced.
 * That copy fixes the row count and shows which rows differ, while cell text comes from the live
 * entries, so each change to the list needs an announcement through EntriesChanged or
 * EntryChanged.
 */
#include "features/FarmStatusList.h"

#include "features/TableText.h"

namespace velmo::features {

namespace {

const char* const kHeaders[FarmStatusList::ColumnCount] = {"Деревня", "Время", "Цель", "Статус"};

}  // namespace

FarmStatusList::FarmStatusList(const util::GameState& records, QObject* parent)
    : QAbstractTableModel(parent), state(records) {}

void FarmStatusList::Remember() {
    shown = farmTasks != nullptr ? *farmTasks : std::vector<troops::TFarmTask>();
}

void FarmStatusList::SetFarmTasks(const std::vector<troops::TFarmTask>* entryList) {
    beginResetModel();
    farmTasks = entryList;
    Remember();
    endResetModel();
}

void FarmStatusList::EntriesChanged() {
    if (entryCount() != shown.size()) {
        beginResetModel();
        Remember();
        endResetModel();
        return;
    }
    // With no list set, equal sizes mean shown is empty too, so the loop never dereferences a null
    // farmTasks.
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!(shown[i] == (*farmTasks)[i])) {
            EntryChanged(i);
        }
    }
}

void FarmStatusList::EntryChanged(size_t index) {
    if (index >= shown.size() || index >= entryCount()) {
        return;
    }
    shown[index] = (*farmTasks)[index];
    const int row = static_cast<int>(index);
    emit dataChanged(this->index(row, VillageName), this->index(row, Status), {Qt::DisplayRole});
}

int FarmStatusList::rowCount(const QModelIndex& parent) const {
    // Three entries give four rows; data() finds no entry for row 3 and returns an empty string.
    // Child indexes have no rows, as a flat table requires.
    return parent.isValid() ? 0 : static_cast<int>(shown.size()) + 1;
}

int FarmStatusList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FarmStatusList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= ColumnCount) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    // The live list may already be shorter than the announced rows, so both sizes are checked
    // before indexing.
    if (row >= shown.size() || row >= entryCount()) {
        return QString();
    }
    const troops::TFarmTask& entry = (*farmTasks)[row];
    const int v = entry.villageIndex;
    const std::string_view name =
        v >= 0 && v < static_cast<int>(state.villages.size()) ? state.villages[v].name : std::string_view();
    return Utf8Text(troops::FarmStatusRow(entry, name)[index.column()]);
}

QVariant FarmStatusList::headerData(int section, Qt::Orientation orientation, int role) const {
    return ColumnTitle(kHeaders, section, orientation, role);
}

}  // namespace velmo::features
