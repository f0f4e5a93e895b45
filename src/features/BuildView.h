#pragma once

#include <string_view>

#include "exchange/VillageShow.h"
#include "features/VillagePagesView.h"
#include "pages/VillageCentre.h"

namespace velmo::features {

// What the construction automation shows and reads besides the village pages: the task list
// ("Строительство"), the clock line, the bonus box of the settings page and the village tables,
// which the window writes from the game state.
class BuildView : public virtual VillagePagesView, public virtual exchange::VillageShow {
public:
    // The notification of a moment the automation needs the user, who may have the window hidden:
    // shown in the tray. The caller logs the message itself.
    virtual void notify(std::string_view message) = 0;
    // What each new building lacks follows the stock the resource tick worked out.
    virtual void renewNewBuildingLacks() = 0;
    // The build tasks were made anew, one for each of `villageCount` villages: the lists that show
    // them (the task list, the overview) start over.
    virtual void buildTasksReset(int villageCount) = 0;
    // Village v's build task changed: its rows show it anew.
    virtual void buildTaskChanged(int v) = 0;
    // The line over the commands that tells the time.
    virtual void showTime(std::string_view text) = 0;
    virtual bool bonusRim() const = 0;
};

}  // namespace velmo::features
