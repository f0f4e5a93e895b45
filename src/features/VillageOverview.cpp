/*
 * Presents the villages as a read-only table whose cells are worked out on request from the game
 * records, the account model and the build tasks. A reset of the villages sets the row count, and
 * later changes pass through RowsChanged, which announces the affected columns. The view then
 * calls data, which hands the cell to Display for its text or to SortValue for its ordering key.
 * The row count and the records can differ in length, so a row without a record gets empty text or
 * a fallback key.
 */
#include "features/VillageOverview.h"

#include <algorithm>
#include <limits>

#include "features/TableText.h"
#include "util/Text.h"

namespace velmo::features {

using construction::kBuildStopped;
using construction::TBuildTask;

namespace {

// The titles stand in the order of Column, so a column added or moved there needs the same change
// here.
const char* const kHeaders[VillageOverview::ColumnCount] = {
    "Деревня", "Координаты",    "Древесина",         "Глина",     "Железо", "Зерно",
    "В час",   "Строительство", "Следующая попытка", "Цели фарма"};

// Thousands set apart by a no-break space, so a number never wraps inside a narrow cell.
QString GroupedNumber(int64_t value) {
    // The sign is left off while grouping; counted as a character, it would turn -123 into "-
    // 123".
    QString digits = QString::number(value < 0 ? -value : value);
    // Working from the right keeps the positions still to come unshifted: 1234567 gets a space at
    // 4, then at 1, and reads 1 234 567.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QChar(0x00A0));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace

QString StockText(int32_t stock, int32_t capacity) {
    if (capacity <= 0) {
        return GroupedNumber(stock);
    }
    // Widened before the multiplication, since 32 bits would overflow for a stock above 21474836.
    // The division drops the fraction: 12400 of 15000 gives 82.
    const int64_t share = static_cast<int64_t>(stock) * 100 / capacity;
    return QStringLiteral("%1 (%2%)").arg(GroupedNumber(stock)).arg(share);
}

VillageOverview::VillageOverview(const AccountModel& accountModel, const util::GameState& records,
                                 QObject* parent)
    : QAbstractTableModel(parent), account(accountModel), state(records) {
    connect(&account, &AccountModel::villagesReset, this, [this](int count) {
        // The count changes between the begin and end calls, so that views drop their old indexes
        // and ask for everything again.
        beginResetModel();
        villages = count;
        endResetModel();
    });
    connect(&account, &AccountModel::tableChanged, this, [this](int v, VillageGrid grid) {
        // The stock table changes with every reading of a village and every resource tick; the
        // other record tables (fields, centre) show nothing here.
        if (grid == VillageGrid::Resources) {
            // Name and Place have no change signal of their own here, so they are repainted along
            // with the stocks and production.
            RowsChanged(v, Name, PerHour);
        } else if (grid == VillageGrid::FarmTasks) {
            RowsChanged(v, FarmTasks, FarmTasks);
        }
    });
}

void VillageOverview::SetBuildTasks(const BuildTaskStates* tasks) {
    // The pointer is kept but not owned: the tasks must stay alive for as long as cells may be
    // asked for, or be replaced by null first.
    buildTasks = tasks;
    BuildTaskChanged(-1);
}

void VillageOverview::BuildTaskChanged(int v) {
    RowsChanged(v, BuildState, NextAttempt);
}

void VillageOverview::RowsChanged(int v, Column first, Column last) {
    // The test for no villages matters when v is -1: that value passes the second test and would
    // give a bottom row of -1.
    if (villages == 0 || v >= villages) {
        return;
    }
    const int top = v < 0 ? 0 : v;
    const int bottom = v < 0 ? villages - 1 : v;
    // SortRole is named too, because a change can alter a row's place in a sorted view as well as
    // its text.
    emit dataChanged(index(top, first), index(bottom, last), {Qt::DisplayRole, SortRole});
}

int VillageOverview::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : villages;
}

int VillageOverview::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const util::Village* VillageOverview::village(int v) const {
    // The recorded count and the vector's size may disagree, so the smaller one bounds the index.
    // The pointer returned leads into that vector and should not be kept beyond the current call.
    const int held = std::min(static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()));
    return v >= 0 && v < held ? &state.villages[v] : nullptr;
}

const TBuildTask* VillageOverview::task(int v) const {
    return buildTasks ? buildTasks->buildTask(v) : nullptr;
}

int VillageOverview::farmTaskCount(int v) const {
    // The model's row count may exceed the page states held, so this is checked before a page is
    // asked for.
    if (v >= account.villagePages()) {
        return 0;
    }
    const std::vector<troops::FarmRow>& rows = account.page(v).farmRows;
    // Besides giving 0, this guards the end() - 1 below, which needs at least one row.
    if (rows.empty()) {
        return 0;
    }
    // The last row is the entry row a new target is typed into; a row is a task once it has its
    // task text.
    return static_cast<int>(std::count_if(rows.begin(), rows.end() - 1, [](const troops::FarmRow& row) {
        return !row[troops::kFarmTaskColumn].empty();
    }));
}

QVariant VillageOverview::data(const QModelIndex& index, int role) const {
    // Display and SortValue do not check the row and column again; they rely on this test.
    if (!index.isValid() || index.row() >= villages || index.column() >= ColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return Display(index.row(), index.column());
        case SortRole:
            return SortValue(index.row(), index.column());
        case Qt::TextAlignmentRole:
            // Relies on the enum order: the columns from Wood on align right, except the build
            // status, which is free text.
            return index.column() >= Wood && index.column() != BuildState
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        default:
            return {};
    }
}

QVariant VillageOverview::Display(int v, int col) const {
    const util::Village* records = village(v);
    switch (col) {
        case Name:
            return records ? Utf8Text(records->name) : QString();
        case Place:
            return records && records->located ? QStringLiteral("(%1|%2)").arg(records->x).arg(records->y)
                                               : QString();
        case Wood:
        case Clay:
        case Iron:
        case Crop: {
            if (!records) {
                return QString();
            }
            // The four resource columns follow the order of the records' array, so Iron reads
            // index 2.
            const util::resource& res = records->resources[col - Wood];
            return StockText(res.stock, res.capacity);
        }
        case PerHour: {
            if (!records) {
                return QString();
            }
            const auto& res = records->resources;
            return QStringLiteral("%1 / %2 / %3 / %4")
                .arg(res[0].perHour)
                .arg(res[1].perHour)
                .arg(res[2].perHour)
                .arg(res[3].perHour);
        }
        case BuildState: {
            const TBuildTask* build = task(v);
            return build ? Utf8Text(build->status) : QString();
        }
        case NextAttempt: {
            const TBuildTask* build = task(v);
            // A stopped task shows an empty cell even if it still carries a time, in step with the
            // key SortValue gives it.
            return build && build->mode != kBuildStopped ? Utf8Text(util::TimeText(build->nextTime))
                                                         : QString();
        }
        case FarmTasks:
            return farmTaskCount(v);
        default:
            return {};
    }
}

QVariant VillageOverview::SortValue(int v, int col) const {
    const util::Village* records = village(v);
    switch (col) {
        // One step in x outweighs any difference in a 32-bit y: (-1|5) gives -4294967291 and
        // (0|-7) gives -7, so the first sorts ahead.
        case Place:
            // West to east, then north to south; villages not placed yet after all others.
            return records && records->located
                       ? QVariant(static_cast<qint64>(records->x) * (qint64(1) << 32) + records->y)
                       : QVariant(std::numeric_limits<qint64>::max());
        case Wood:
        case Clay:
        case Iron:
        case Crop:
            // A village without a record sorts as if its stock were 0, although its cell is empty.
            return records ? records->resources[col - Wood].stock : 0;
        case PerHour: {
            // The cell shows four rates but needs a single key, so their sum is used: 10 / 20 / 30
            // / -5 sorts as 55.
            qint64 total = 0;
            if (records) {
                for (const util::resource& res : records->resources) {
                    total += res.perHour;
                }
            }
            return total;
        }
        case NextAttempt: {
            // A stopped task has no next attempt: it goes after every running one.
            const TBuildTask* build = task(v);
            // A village with no build task gets the same largest key as a stopped one.
            return build && build->mode != kBuildStopped ? build->nextTime
                                                         : std::numeric_limits<double>::max();
        }
        default:
            // The remaining columns sort by what they display: the name and build status as text,
            // the farm task count as a number.
            return Display(v, col);
    }
}

QVariant VillageOverview::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) {
        return {};
    }
    // Row headers count from 1, while village numbers in the code count from 0.
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return section < ColumnCount ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

}  // namespace velmo::features
