#include "shell/VillageViews.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "shell/StringGrid.h"
#include "shell/VillageRegistries.h"

namespace velmo::shell {

using namespace util;
using pages::NewBuildingRow;

namespace {

// The rows are written cell by cell through put(col, text), so that the views hand the record's
// own texts (a slot's title) to the grids without copying them: the resource tick rewrites every
// row of every village.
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

// Writes a row's cells into row `row` of a grid.
auto Into(StringGrid& grid, int row) {
    return [&grid, row](int col, std::string_view text) { grid.setCellText(col, row, text); };
}

void WriteRow(StringGrid& grid, int row, const RowCells& cells) {
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
        grid.setCellText(col, row, cells[col]);
    }
}

// Villages that have both a record and registered controls.
int ShownVillages(const GameState& state, const VillageRegistries& registries) {
    return std::min({static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()),
                     registries.villages()});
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

void ShowVillageViews(const GameState& state, const VillageRegistries& registries) {
    const int shown = ShownVillages(state, registries);
    for (int i = 0; i < shown; ++i) {
        const auto& t = state.villages[i].towns;
        StringGrid& fields = *registries.grid(i, kFieldGrid);
        for (int r = 1; r <= 18; ++r) {
            SlotRow(t[r], kFieldMarkers, Into(fields, r));
        }
        fields.setRowCount(19);
        StringGrid& centre = *registries.grid(i, kCentreGrid);
        for (int s = 19; s <= 40; ++s) {
            SlotRow(t[s], kCentreMarkers, Into(centre, s - 18));
        }
        centre.setRowCount(23);
    }
}

void ShowResources(const GameState& state, const VillageRegistries& registries) {
    const int shown = ShownVillages(state, registries);
    for (int i = 0; i < shown; ++i) {
        StringGrid& grid = *registries.grid(i, kResourceGrid);
        for (int k = 0; k < 4; ++k) {
            const resource& res = state.villages[i].resources[k];
            grid.setCellText(1, k + 1, std::to_string(res.perHour));
            grid.setCellText(2, k + 1, std::to_string(res.stock));
            grid.setCellText(3, k + 1, std::to_string(res.capacity));
        }
        grid.setRowCount(5);
    }
}

void ShowNewBuildings(const VillageRegistries& registries, int v, const std::vector<NewBuildingRow>& rows) {
    if (!registries.has(v)) {
        return;
    }
    StringGrid& grid = *registries.grid(v, kNewBuildingGrid);
    for (size_t i = 0; i < rows.size(); ++i) {
        WriteRow(grid, static_cast<int>(i) + 1, NewBuildingRowCells(rows[i]));
    }
    if (rows.empty()) {
        WriteRow(grid, 1, RowCells{});
    }
    grid.setRowCount(static_cast<int>(std::max<size_t>(rows.size(), 1)) + 1);
}

}  // namespace velmo::shell
