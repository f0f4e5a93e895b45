#pragma once

#include <cstdint>
#include <optional>

#include "pages/Construction.h"

namespace velmo::construction {

// What one construction attempt came to; the scheduler turns each into log lines, a status and the
// task's next due time. The numbers are the codes the attempt has always reported.
enum class BuildOutcome {
    Started = 0,           // the construction link was found and requested; head item removed
    LackingResources = 1,  // no link, and nothing in progress blocks this kind
    Busy = 2,              // no link, and a construction of this kind (or two) is in progress
    NotInList = 3,         // the named new building is not offered; head item removed
    QueueFinished = 4,     // the queue text holds no ';'
    SwitchToAuto = 5,      // the head item was "auto"; removed
    LoginFailed = 6,       // the village could not be re-read because the re-login failed
    QueueError = 7,        // the head item is invalid; kept for the user to correct
    PageFailed = 8,        // a page the attempt or the re-read needed did not come (or came as the
                           // login form); nothing was consumed, the village tries again soon
};

// The ten seconds an attempt waits when the slot's cost is unknown.
inline constexpr double kUnknownCostWait = 10.0 / 86400.0;

struct OutcomeAndWait {
    BuildOutcome outcome;
    double wait;  // days
};

// The end of an attempt: the outcome and the wait from what is in progress after it.
//   `earlier`          Started or NotInList when the attempt already decided it; kept as it is.
//   `slot`             the head item's slot (field for 18 or lower, centre building above).
//   `newBuildingWait`  the wait of a named new building whose entry was found and its cost read,
//                      0 for a field item that carries a name; absent otherwise, including when
//                      the name was not in the list.
//   `slotWoodCost`, `slotWaitTime`   the slot's cost[0] and waitTime in the village record.
//   `inProgress`       what the resource page shows in progress after the attempt.
// Nothing in progress: LackingResources, waiting for the new building's or the slot's own wait
// (ten seconds when the slot's wood cost is 0, that is unknown). One in progress: Busy when of the
// same kind as the slot, else LackingResources, waiting its time left. Two: Busy, waiting the
// smaller time left (the second on equal times).
OutcomeAndWait DecideFromInProgress(std::optional<BuildOutcome> earlier, int32_t slot,
                                    std::optional<double> newBuildingWait, int32_t slotWoodCost,
                                    double slotWaitTime, const pages::ConstructionInfo& inProgress);

}  // namespace velmo::construction
