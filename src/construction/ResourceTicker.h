#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/Records.h"

namespace velmo::construction {

// The arithmetic of the resource ticker: between page readings every village's stock is estimated
// from its production, and what each slot lacks, and how long that takes, follow from the estimate.
// No page is requested.

// The stock `now`: baseStock plus the production since resStamp (days, so times 24 hours), its whole
// part taken toward zero, capped at the capacity. A falling production is not held at 0. A
// floating-point error of the clock (an exact hour is no exact day fraction) does not cost a unit.
int32_t ExtrapolateStock(const util::resource& res, double resStamp, double now);

// One village: the four stocks from resStamp, shared by all villages.
void AdvanceStocks(util::Village& village, double resStamp, double now);

// One village: lack and waitTime of slots 1 to 40 from the current stock (the readers' ComputeLack).
void RenewSlotLacks(util::Village& village);

// Both of the above for villages 0 to villageCount - 1.
void TickResources(util::GameState& state, double now);

}  // namespace velmo::construction
