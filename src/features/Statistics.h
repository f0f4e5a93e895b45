#pragma once

#include <vector>

#include "features/Journal.h"

namespace velmo::features {

// The days from `from`'s to `to`'s (both included), each with its count, 0 for a day the journal
// leaves out; counts outside those days are dropped. A chart of a period then shows every day of
// it, the quiet ones too.
std::vector<DayCount> EveryDay(double from, double to, const std::vector<DayCount>& counts);

}  // namespace velmo::features
