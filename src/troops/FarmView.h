#pragma once

#include <string_view>

#include "shell/VillagePagesView.h"

namespace velmo::troops {

// What the troop automation shows besides the village pages: the farm status list ("Фарм").
class FarmView : public virtual shell::VillagePagesView {
public:
    // The status list: a header row, then a row per entry and one spare row.
    virtual void setFarmStatusRows(int rows) = 0;
    virtual void setFarmStatusCell(int col, int row, std::string_view text) = 0;
};

}  // namespace velmo::troops
