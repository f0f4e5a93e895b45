#pragma once

#include <array>
#include <string>

#include "pages/VillageCentre.h"
#include "util/Records.h"
#include "util/Text.h"

namespace velmo::features {

// The rows of the village tables that mirror the village record, as the tables show them.

// The five cells of a table row: id, name, cost, lack, time.
using RowCells = std::array<std::string, 5>;

// A resource field (slots 1..18) as the field table shows it.
RowCells FieldRowCells(const util::town& t);
// A centre slot (19..40) as the centre table shows it; an empty slot is a "new building".
RowCells CentreRowCells(const util::town& t);

RowCells NewBuildingRowCells(const pages::NewBuildingRow& entry);

}  // namespace velmo::features
