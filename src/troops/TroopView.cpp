#include "troops/TroopView.h"

#include <string>

#include "pages/Troops.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"

void ShowTroops(TForm1& form, int v) {
    const GameState& state = form.state();
    if (!form.registries().has(v) || v >= static_cast<int>(state.villages.size())) {
        return;
    }
    StringGrid* grid = form.registries().grid(v, kArmyGrid);
    const Village& village = state.villages[v];
    for (int row = 1; row <= kTroopCount; ++row) {
        const army& unit = village.troops[row - 1];
        grid->setCellText(0, row, TroopCaption(unit, row));
        grid->setCellText(1, row, std::to_string(unit.count));
    }
}
