#include "features/VillageTables.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace velmo::features {

using namespace util;
using pages::NewBuildingRow;

namespace {

// The rows are written cell by cell through put(col, text).
template <typename Put>
void CostRow(const town& t, Put&& put) {
    put(0, std::to_string(t.id));
    put(1, t.title);
    put(2, JoinWithDashes(t.cost));
    put(3, JoinWithDashes(t.lack));
    put(4, WaitText(t.waitTime));
}

template <typename Put>
void MarkerRow(const town& t, const char* marker, Put&& put) {
    put(0, std::to_string(t.id));
    put(1, t.title);
    put(2, marker);
    put(3, "");
    put(4, "");
}

// The texts a table shows in place of a cost.
struct Markers {
    const char* fullyBuilt;
    const char* unreadable;
    const char* empty;
};

constexpr Markers kFieldMarkers{"Отстроено полностью", "Ошибка конвертации", ""};
// The centre table's texts differ from the field table's on purpose: its conversion-error text is
// spelt "ковертации", and an empty slot reads as a new building.
constexpr Markers kCentreMarkers{"Отстроено полностью", "Ошибка ковертации", "Новое здание"};

template <typename Put>
void SlotRow(const town& t, const Markers& markers, Put&& put) {
    switch (t.cost[0]) {
        case kCostFullyBuilt:
            return MarkerRow(t, markers.fullyBuilt, put);
        case kCostUnreadable:
            return MarkerRow(t, markers.unreadable, put);
        case 0:
            return MarkerRow(t, markers.empty, put);
        default:
            return CostRow(t, put);
    }
}

// Collects a row's cells, for callers that want them as texts.
auto Collect(RowCells& cells) {
    return [&cells](int col, std::string_view text) { cells[col] = text; };
}

}  // namespace

RowCells FieldRowCells(const town& t) {
    RowCells cells;
    SlotRow(t, kFieldMarkers, Collect(cells));
    return cells;
}

RowCells CentreRowCells(const town& t) {
    RowCells cells;
    SlotRow(t, kCentreMarkers, Collect(cells));
    return cells;
}

RowCells NewBuildingRowCells(const NewBuildingRow& entry) {
    return {std::to_string(entry.row), entry.name, JoinWithDashes(entry.cost), JoinWithDashes(entry.lack),
            WaitText(entry.waitTime)};
}

}  // namespace velmo::features
