#pragma once

#include "exchange/TroopExchange.h"
#include "shell/VillagePagesView.h"

namespace velmo::util {
struct GameState;
}  // namespace velmo::util

namespace velmo::troops {

// Writes columns 0 and 1 of rows 1..11 of village v's troop grid from its troops table; the
// "Отправить" column is the user's and is never touched.
void ShowTroops(shell::VillagePagesView& view, const util::GameState& state, int v);

// The village pages as the troop exchanges see them: troops read are shown in the troop grid.
class TroopGridView : public exchange::TroopExchangeView {
public:
    // Lives no longer than the view and the state it is given.
    TroopGridView(shell::VillagePagesView& pages, const util::GameState& gameState)
        : view(pages), state(gameState) {}
    bool closing() const override { return view.closing(); }
    void TroopsRead(int v) override { ShowTroops(view, state, v); }

private:
    shell::VillagePagesView& view;
    const util::GameState& state;
};

}  // namespace velmo::troops
