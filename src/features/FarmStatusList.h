#pragma once

#include <cstddef>
#include <vector>

#include <QAbstractTableModel>

#include "troops/FarmTasks.h"
#include "util/Records.h"

namespace velmo::features {

// The farm status list ("Фарм"): one row per farm entry under way, its village's name, the time
// of day it is next due, its target and its phase's status text, worked out from the entries and
// the village records when the view asks; one empty row follows them, as the list has always
// ended. The troop automation says which entry took a step, so a tick repaints the rows of the
// entries that moved only. When the number of entries changed the rows are reset; when it did
// not, the rows whose entry is not the one they last showed are announced: a tick that failed
// midway still closes the gaps of its drops, and a send may then add as many entries as went.
class FarmStatusList : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { VillageName, Time, Target, Status, ColumnCount };

    // Lives no longer than the records it is given.
    explicit FarmStatusList(const util::GameState& records, QObject* parent = nullptr);

    // Where the rows read the entries (farmTasks); none until the automation is wired.
    void SetFarmTasks(const std::vector<troops::TFarmTask>* entries);
    // Entries were added or removed: the rows follow.
    void EntriesChanged();
    // Entry `index` took a step.
    void EntryChanged(size_t index);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    size_t entryCount() const { return farmTasks != nullptr ? farmTasks->size() : 0; }
    // The entries as the rows show them now.
    void Remember();

    const util::GameState& state;
    const std::vector<troops::TFarmTask>* farmTasks = nullptr;
    // The entries as last announced, one per row. Between a change and its announcement the list
    // may hold fewer; their rows are empty until then.
    std::vector<troops::TFarmTask> shown;
};

}  // namespace velmo::features
