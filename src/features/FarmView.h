#pragma once

#include <cstddef>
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
    // Farm entries were added or removed: the status list takes the entries' rows as they now are.
    virtual void farmEntriesChanged() = 0;
    // Entry `index` took a step: its row of the status list shows it anew.
    virtual void farmEntryChanged(size_t index) = 0;
};

}  // namespace velmo::features
