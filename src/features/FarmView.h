#pragma once

#include <string_view>

#include "features/VillagePagesView.h"

namespace velmo::features {

// What the troop automation shows besides the village pages: the farm status list ("Фарм").
class FarmView : public virtual VillagePagesView {
public:
    // The notification of a moment the automation needs the user (see BuildView::notify).
    virtual void notify(std::string_view message) = 0;
    // Village v's troops have been read: its troop table shows them.
    virtual void showTroops(int v) = 0;
    // The status list: a header row, then a row per entry and one spare row.
    virtual void setFarmStatusRows(int rows) = 0;
    virtual void setFarmStatusCell(int col, int row, std::string_view text) = 0;
};

}  // namespace velmo::features
