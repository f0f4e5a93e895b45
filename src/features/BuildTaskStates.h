#pragma once

#include "construction/BuildScheduler.h"

namespace velmo::features {

// The build tasks as the views of the account read them: the construction automation keeps them,
// others only look.
class BuildTaskStates {
public:
    virtual ~BuildTaskStates() = default;

    // Village v's build task; null for a village without one (before the Initialization made them).
    virtual const construction::TBuildTask* buildTask(int v) const = 0;
};

}  // namespace velmo::features
