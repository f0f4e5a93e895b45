#pragma once

#include <array>
#include <string>
#include <vector>

#include "pages/VillageCentre.h"
#include "util/Records.h"
#include "util/Text.h"

namespace velmo::shell {

struct VillageRegistries;

// The tables of a village page that mirror the village record. The cell texts are plain functions;
// the Show operations write them into the grids of every registered village.

// The five cells of a table row: id, name, cost, lack, time.
using RowCells = std::array<std::string, 5>;

// A resource field (slots 1..18) as the field table shows it.
RowCells FieldRowCells(const util::town& t);
// A centre slot (19..40) as the centre table shows it; an empty slot is a "new building".
RowCells CentreRowCells(const util::town& t);

RowCells NewBuildingRowCells(const pages::NewBuildingRow& entry);

// Rewrites the field table (19 rows) and the centre table (23 rows) of every village.
void ShowVillageViews(const util::GameState& state, const VillageRegistries& registries);
// Rewrites rows 1..4, columns 1..3 of every village's resource table (5 rows); headers stay.
void ShowResources(const util::GameState& state, const VillageRegistries& registries);
// Writes the new-building table of village v: one row per entry after the header row.
// An empty list leaves the header and one empty row.
void ShowNewBuildings(const VillageRegistries& registries, int v,
                      const std::vector<pages::NewBuildingRow>& rows);

}  // namespace velmo::shell
