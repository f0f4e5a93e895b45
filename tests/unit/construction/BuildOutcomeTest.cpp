/*
 * Pins down how DecideFromInProgress turns an earlier outcome, the wanted slot and the
 * constructions in progress into an outcome and a wait. With nothing in progress the wait comes
 * from the slot or from the named new building; otherwise it comes from the times left. An outcome
 * reached earlier is kept, and only its wait is filled in. The table covers the combinations, and
 * a separate test settles which of two equal times is taken.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "construction/BuildOutcome.h"

using velmo::construction::BuildOutcome;
using velmo::construction::DecideFromInProgress;
using velmo::construction::OutcomeAndWait;
using velmo::pages::ConstructionInfo;

namespace {

// Times are fractions of a day: a day has 1440 minutes, and the 10.0 / 86400 in the table is ten
// seconds on the same scale.
constexpr double kMinute = 1.0 / 1440.0;

// firstLeft matters only from a count of 1 and secondLeft only at 2. newBuildingWait comes before
// both the slot's own wait and the ten seconds for an unknown cost: the row with a wood cost of 0
// and a named wait of 7 minutes expects 7 minutes. Once something is in progress, neither of the
// slot's figures is used.
struct Case {
    const char* name;
    std::optional<BuildOutcome> earlier;
    int32_t slot;
    std::optional<double> newBuildingWait;
    int32_t slotWoodCost;
    double slotWaitTime;
    int32_t count;
    double firstLeft;
    double secondLeft;
    bool firstIsCentre;
    BuildOutcome outcome;
    double wait;
};

using O = BuildOutcome;
// nullopt converts to an empty optional of either type, so one name serves both the outcome column
// and the wait column.
constexpr auto kNone = std::nullopt;

// clang-format off
const Case kCases[] = {
    {"nothing in progress: the slot's own wait", kNone, 5,  kNone, 100, 30 * kMinute, 0, 0, 0, false, O::LackingResources, 30 * kMinute},
    {"unknown cost waits ten seconds",           kNone, 5,  kNone, 0,   30 * kMinute, 0, 0, 0, false, O::LackingResources, 10.0 / 86400},
    {"marker cost is no unknown cost",           kNone, 5,  kNone, -2,  0,            0, 0, 0, false, O::LackingResources, 0},
    {"named new building's wait",                kNone, 25, 7 * kMinute, 0, 30 * kMinute, 0, 0, 0, false, O::LackingResources, 7 * kMinute},
    {"started, nothing seen in progress",        O::Started, 5, kNone, 0, 0,          0, 0, 0, false, O::Started, 10.0 / 86400},
    {"field in progress, field wanted",          kNone, 5,  kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, false, O::Busy, 12 * kMinute},
    {"centre in progress, field wanted",         kNone, 5,  kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, true,  O::LackingResources, 12 * kMinute},
    {"centre in progress, centre wanted",        kNone, 22, kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, true,  O::Busy, 12 * kMinute},
    {"field in progress, centre wanted",         kNone, 22, kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, false, O::LackingResources, 12 * kMinute},
    {"18 is a field",                            kNone, 18, kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, false, O::Busy, 12 * kMinute},
    {"19 is a centre slot",                      kNone, 19, kNone, 100, 30 * kMinute, 1, 12 * kMinute, 0, false, O::LackingResources, 12 * kMinute},
    {"new building wait unused when one runs",   kNone, 25, 7 * kMinute, 0, 0,         1, 12 * kMinute, 0, true,  O::Busy, 12 * kMinute},
    {"started keeps its outcome, one running",   O::Started, 5, kNone, 100, 0,        1, 40 * kMinute, 0, false, O::Started, 40 * kMinute},
    {"two in progress: the smaller",             kNone, 5,  kNone, 100, 30 * kMinute, 2, 10 * kMinute, 5 * kMinute, true, O::Busy, 5 * kMinute},
    {"two in progress: first smaller",           kNone, 22, kNone, 100, 30 * kMinute, 2, 3 * kMinute, 5 * kMinute, false, O::Busy, 3 * kMinute},
    {"not in list keeps its outcome",            O::NotInList, 25, kNone, 0, 0,       2, 10 * kMinute, 5 * kMinute, true, O::NotInList, 5 * kMinute},
    {"not in list, nothing running",             O::NotInList, 25, kNone, 100, 2 * kMinute, 0, 0, 0, false, O::NotInList, 2 * kMinute},
};
// clang-format on

TEST(DecideFromInProgress, SetsOutcomeAndWaitFromWhatIsInProgress) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The last two values mark the first construction as centre or field, and both are 0 when
        // nothing is in progress. A second construction is not marked, so the rows with a count of
        // 2 expect Busy from the count itself: slot 5 is Busy although only a centre building is
        // marked.
        ConstructionInfo inProgress{c.count, c.firstLeft, c.secondLeft, c.firstIsCentre ? 1 : 0,
                                    c.count > 0 && !c.firstIsCentre ? 1 : 0};
        OutcomeAndWait r = DecideFromInProgress(c.earlier, c.slot, c.newBuildingWait, c.slotWoodCost,
                                                c.slotWaitTime, inProgress);
        EXPECT_EQ(r.outcome, c.outcome);
        // Allows for a few units of rounding, and takes +0 and -0 as equal, so the tie between
        // equal times needs the test below.
        EXPECT_DOUBLE_EQ(r.wait, c.wait);
    }
}

TEST(DecideFromInProgress, EqualTimesLeftTakeTheSecond) {
    // +0 and -0 compare equal; only the sign tells which of the two was taken.
    OutcomeAndWait r =
        DecideFromInProgress(std::nullopt, 5, std::nullopt, 100, 0, ConstructionInfo{2, 0.0, -0.0, 0, 1});
    EXPECT_TRUE(std::signbit(r.wait));
    // The same call with the signs swapped: a choice that favoured one sign instead of the second
    // position would fail one of the two checks.
    r = DecideFromInProgress(std::nullopt, 5, std::nullopt, 100, 0, ConstructionInfo{2, -0.0, 0.0, 0, 1});
    EXPECT_FALSE(std::signbit(r.wait));
}

}  // namespace
