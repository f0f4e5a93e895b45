#pragma once

#include "exchange/TroopExchange.h"
#include "features/FarmView.h"

namespace velmo::features {

// The village pages as the troop exchanges see them: troops read are shown in the troop table.
class TroopGridView : public exchange::TroopExchangeView {
public:
    // Lives no longer than the view it is given.
    explicit TroopGridView(FarmView& pages) : view(pages) {}
    void TroopsRead(int v) override { view.showTroops(v); }

private:
    FarmView& view;
};

}  // namespace velmo::features
