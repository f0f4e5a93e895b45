/*
 * Derives an attempt's outcome and its wait in days from the constructions in progress; an outcome
 * settled earlier then replaces the outcome but leaves that wait.
 */
#include "construction/BuildOutcome.h"

#include "construction/BuildQueue.h"

namespace velmo::construction {

using pages::ConstructionInfo;

OutcomeAndWait DecideFromInProgress(std::optional<BuildOutcome> earlier, int32_t slot,
                                    std::optional<double> newBuildingWait, int32_t slotWoodCost,
                                    double slotWaitTime, const ConstructionInfo& inProgress) {
    OutcomeAndWait result{BuildOutcome::LackingResources, 0.0};
    if (inProgress.count <= 0) {
        // Presence decides, not the value: a present 0 gives a wait of 0 rather than falling
        // through to the slot's own time.
        if (newBuildingWait) {
            result.wait = *newBuildingWait;
        } else {
            result.wait = slotWoodCost != 0 ? slotWaitTime : kUnknownCostWait;
        }
    } else if (inProgress.count == 1) {
        // The flags have opposite senses, so unequal means same kind: a centre construction (true)
        // and slot 30 (no field, false) give Busy.
        const bool sameKind = (inProgress.firstIsCentre != 0) != isFieldSlot(slot);
        result.outcome = sameKind ? BuildOutcome::Busy : BuildOutcome::LackingResources;
        result.wait = inProgress.firstLeft;
    } else {
        result.outcome = BuildOutcome::Busy;
        result.wait =
            inProgress.firstLeft < inProgress.secondLeft ? inProgress.firstLeft : inProgress.secondLeft;
    }
    if (earlier) {
        result.outcome = *earlier;
    }
    return result;
}

}  // namespace velmo::construction
