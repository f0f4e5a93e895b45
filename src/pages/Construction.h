#pragma once

#include <string_view>

#include "util/Records.h"

namespace velmo::pages {

// The block of constructions in progress on the resource page (dorf1.php): one table row per
// construction, the building's name and a count-down. Only the first two rows are read.

struct ConstructionInfo {
    int count = 0;          // 0, 1 or 2
    double firstLeft = 0;   // days
    double secondLeft = 0;  // days
    int firstIsCentre = 0;  // 1 when the first is none of the village's resource fields
    int firstIsField = 0;   // 1 when its name's first word occurs in a field title
};

// Reads the block. The first construction counts as a field when the first word of its name
// occurs in a title of towns 1..18 of the current village. `previousSecondLeft` is the caller's
// last value: it is kept when one construction runs (nothing is known of a second one). A
// count-down that is no duration raises ConversionError("'<text>' is not a valid time").
ConstructionInfo ReadConstruction(const util::GameState& state, std::string_view page,
                                  double previousSecondLeft);

// A count-down "h:mm:ss" in days. Hours may reach 24 and beyond: a long construction counts down
// from more than a day, and that must not end an attempt with an error. Any other text that is no
// time of day for StrictTimeFromText raises its ConversionError.
double DurationFromText(std::string_view text);

}  // namespace velmo::pages
