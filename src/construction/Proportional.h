#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/Records.h"

namespace velmo::util {
class EventLog;
}  // namespace velmo::util

namespace velmo::construction {

// The automatic mode's choice of what to build next: the field of the resource whose hourly
// production lags most behind the target proportion, or the warehouse or granary when that field's
// next level costs more than the storage holds.

inline constexpr int32_t kWarehouseGid = 10;  // stores wood, clay and iron
inline constexpr int32_t kGranaryGid = 11;    // stores crop
inline constexpr int32_t kStorageLevelLimit = 20;

// The four shares of a proportion text such as "90/100/70/50". A missing '/' gives 0 for the share
// being read and leaves the text for the next; the fourth share takes the digits of all that
// remains ("90/100/70/50/30" gives 90, 100, 70, 5030). Throws ConversionError like IntFromText.
std::array<int32_t, 4> ProportionShares(std::string_view proportionText);

// The one-item queue text "N;" for the chosen slot, or "" when no sound choice exists (no positive
// share, or no field of the lagging kind). Writes its reasoning to the log and changes nothing else.
std::string ChooseProportionalField(const util::Village& village, std::string_view proportionText,
                                    util::EventLog& log);

}  // namespace velmo::construction
