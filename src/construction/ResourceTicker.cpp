#include "construction/ResourceTicker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "construction/BuildQueue.h"
#include "pages/Fields.h"
#include "util/Text.h"

namespace velmo::construction {

using namespace util;
using pages::ComputeLack;

namespace {

// Far below one unit, far above the error of a day count near 40000 times any real production.
constexpr double kProductionTolerance = 1e-4;

}  // namespace

int32_t ExtrapolateStock(const resource& res, double resStamp, double now) {
    double produced = (now - resStamp) * 24.0 * res.perHour;
    produced = std::trunc(produced + (produced < 0 ? -kProductionTolerance : kProductionTolerance));
    double stock = res.baseStock + produced;
    if (stock > res.capacity) {
        return res.capacity;
    }
    // A stock falling for years would leave the 32-bit range; it stops at its lower end.
    return static_cast<int32_t>(std::max(stock, static_cast<double>(std::numeric_limits<int32_t>::min())));
}

void AdvanceStocks(Village& village, double resStamp, double now) {
    for (resource& res : village.resources) {
        res.stock = ExtrapolateStock(res, resStamp, now);
    }
}

void RenewSlotLacks(Village& village) {
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        town& t = village.towns[slot];
        ComputeLack(village.resources, t.cost, t.lack, t.waitTime);
    }
}

void TickResources(GameState& state, double now) {
    const size_t count =
        std::min(state.villages.size(), static_cast<size_t>(std::max(state.villageCount, 0)));
    for (size_t v = 0; v < count; ++v) {
        AdvanceStocks(state.villages[v], state.resStamp, now);
    }
    for (size_t v = 0; v < count; ++v) {
        RenewSlotLacks(state.villages[v]);
    }
}

}  // namespace velmo::construction
