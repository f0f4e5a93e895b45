#pragma once

#include <cstdint>
#include <string>

#include "construction/BuildOutcome.h"
#include "exchange/VillageShow.h"
#include "util/Task.h"

namespace velmo::util {
struct Context;
}  // namespace velmo::util

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::exchange {

// What one construction attempt came to: the outcome, the head item's slot (0 when none was
// parsed) and the wait in days.
struct ConstructionAttempt {
    construction::BuildOutcome outcome = construction::BuildOutcome::Started;
    int32_t slot = 0;
    double wait = 0;
    std::string consumed;  // the item taken off the queue, with its ';' (empty: none)
};

// One construction attempt on the head item of `queue` (shortened in place on the outcomes that
// consume the item): the building page, the construction link when it offers one, the village's
// pages read again after a start, and the resource page that tells what is in progress. A page the
// attempt must read that does not come makes the outcome PageFailed, unless the item was already
// consumed. `queue` must outlive the task.
util::Task<ConstructionAttempt> StartConstruction(util::Context& ctx, session::ServerLink& link,
                                                  VillageShow& show, int v, std::string& queue);

}  // namespace velmo::exchange
