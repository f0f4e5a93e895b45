#include "shell/VillageViews.h"

#include <algorithm>

#include "shell/StringGrid.h"
#include "shell/VillageRegistries.h"

namespace {

RowCells CostRowCells(const town& t) {
    return {std::to_string(t.id), t.title, JoinWithDashes(t.cost), JoinWithDashes(t.lack),
            WaitText(t.waitTime)};
}

RowCells MarkerRowCells(const town& t, const char* marker) {
    return {std::to_string(t.id), t.title, marker, "", ""};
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
    switch (t.cost[0]) {
        case kCostFullyBuilt:
            return MarkerRowCells(t, "Отстроено полностью");
        case kCostUnreadable:
            return MarkerRowCells(t, "Ошибка конвертации");
        case 0:
            return MarkerRowCells(t, "");
        default:
            return CostRowCells(t);
    }
}

RowCells CentreRowCells(const town& t) {
    // The centre table's texts differ from the field table's on purpose: its conversion-error
    // text is spelt "ковертации", and an empty slot reads as a new building.
    switch (t.cost[0]) {
        case kCostFullyBuilt:
            return MarkerRowCells(t, "Отстроено полностью");
        case kCostUnreadable:
            return MarkerRowCells(t, "Ошибка ковертации");
        case 0:
            return MarkerRowCells(t, "Новое здание");
        default:
            return CostRowCells(t);
    }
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
            WriteRow(fields, r, FieldRowCells(t[r]));
        }
        fields.setRowCount(19);
        StringGrid& centre = *registries.grid(i, kCentreGrid);
        for (int s = 19; s <= 40; ++s) {
            WriteRow(centre, s - 18, CentreRowCells(t[s]));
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
