/*
 * Copies a village's troop captions and counts into its army grid.
 */
#include "troops/TroopView.h"

#include <string>

#include "pages/Troops.h"
#include "util/Records.h"

namespace velmo::troops {

using pages::TroopCaption;
using shell::kArmyGrid;
using shell::VillagePagesView;
using util::army;
using util::GameState;
using util::kTroopCount;
using util::Village;

void ShowTroops(VillagePagesView& view, const GameState& state, int v) {
    // The page and the village are checked separately, since either may be missing for v.
    if (!view.hasPage(v) || v >= static_cast<int>(state.villages.size())) {
        return;
    }
    const Village& village = state.villages[v];
    for (int row = 1; row <= kTroopCount; ++row) {
        // Grid rows count from 1, the troops table from 0.
        const army& unit = village.troops[row - 1];
        view.setCellText(v, kArmyGrid, 0, row, TroopCaption(unit, row));
        view.setCellText(v, kArmyGrid, 1, row, std::to_string(unit.count));
    }
}

}  // namespace velmo::troops
