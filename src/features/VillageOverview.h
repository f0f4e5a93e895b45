#pragma once

#include <QAbstractTableModel>

#include "features/AccountModel.h"
#include "features/BuildTaskStates.h"

namespace velmo::features {

// One row per village of the account, for the page that shows them all at once: name, place,
// each resource's stock with its share of the storage, production, the build task and the farm
// task rows. Cells are worked out from the records and the account model when the view asks; a
// change of one village's records repaints that village's row only, and a reset of the villages
// resets the rows. Each cell also gives a number under SortRole, so that a sorted view orders
// "9 000 (90%)" before "12 400 (83%)".
class VillageOverview : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Name,
        Place,
        Wood,
        Clay,
        Iron,
        Crop,
        PerHour,
        BuildState,
        NextAttempt,
        FarmTasks,
        ColumnCount,
    };
    // The value to sort a column by: a number where the text shows one, else the text.
    static constexpr int SortRole = Qt::UserRole + 1;

    // Lives no longer than the account model and the records it is given.
    VillageOverview(const AccountModel& account, const util::GameState& records, QObject* parent = nullptr);

    // Where the build columns read the tasks; none until the automation is wired.
    void SetBuildTasks(const BuildTaskStates* tasks);
    // Village v's build task changed (-1: every village's).
    void BuildTaskChanged(int v);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void RowsChanged(int v, Column first, Column last);
    QVariant Display(int v, int col) const;
    QVariant SortValue(int v, int col) const;
    const util::Village* village(int v) const;
    const construction::TBuildTask* task(int v) const;
    int farmTaskCount(int v) const;

    const AccountModel& account;
    const util::GameState& state;
    const BuildTaskStates* buildTasks = nullptr;
    // The villages of the account model's last reset: none before the first Initialization.
    int villages = 0;
};

// "12 400 (83%)": the stock, thousands apart, with its share of the capacity; the stock alone when
// the capacity is not known.
QString StockText(int32_t stock, int32_t capacity);

}  // namespace velmo::features
