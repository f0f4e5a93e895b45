#pragma once

#include <vector>

#include "pages/VillageCentre.h"

namespace velmo::exchange {

// What the exchanges show as they go: the window's tables written anew from the game state.
class VillageShow {
public:
    virtual ~VillageShow() = default;
    // Village v's stock was read or advanced; -1: every village's.
    virtual void showResources(int v) = 0;
    virtual void showVillageViews() = 0;
    virtual void showNewBuildings(int v, const std::vector<pages::NewBuildingRow>& rows) = 0;
};

}  // namespace velmo::exchange
