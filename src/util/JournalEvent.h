#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/Records.h"

namespace velmo::util {

// What the program did or met, as the journal keeps it: one record per event, taken as it happens.
// Only what the user may see in the log goes in: names, places, counts, the page's path and the
// reason in words, never a password, a cookie, a session id or a form token.
enum class JournalKind {
    ConstructionStarted = 1,  // village, slot, building, level, cost
    BuildStopped = 2,         // village, reason
    FarmSent = 3,             // village, target "x|y", units as the task text gives them
    Failure = 4,              // failure kind, page path, reason
    Login = 5,                // the login of an Initialization, succeeded
    Relogin = 6,              // a login after the session ended, succeeded
    LoginFailed = 7,          // either of them failed; reason
};

// The Russian name of a kind, as the export writes it.
const char* JournalKindText(JournalKind kind);

struct JournalEvent {
    double time = 0;  // days, as the clock counts them
    JournalKind kind = JournalKind::Failure;
    int village = -1;  // place in the village list; -1 for none
    std::string villageName;
    std::string subject;  // building, target, failure kind
    int32_t slot = 0;
    int32_t level = 0;
    std::array<int32_t, 4> cost{};
    std::string detail;  // units, reason, page path
};

// One village's resources as a read found them.
struct ResourceSample {
    double time = 0;
    int village = -1;
    std::string villageName;
    std::array<int32_t, 4> stock{};
    std::array<int32_t, 4> capacity{};
    std::array<int32_t, 4> perHour{};
};

// Village v's resources as its record holds them now.
ResourceSample SampleOf(const Village& village, int v, double now);

// Where the program's parts report events. The journal takes them in memory and writes them on its
// own schedule: a report never waits for a disk.
class JournalSink {
public:
    virtual ~JournalSink() = default;
    virtual void Record(JournalEvent event) = 0;
    virtual void Sample(ResourceSample sample) = 0;
};

}  // namespace velmo::util
