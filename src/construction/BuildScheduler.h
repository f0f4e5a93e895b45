#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "construction/BuildOutcome.h"
#include "util/Records.h"

namespace velmo::util {
class Random;
}  // namespace velmo::util

namespace velmo::construction {

// The decisions of the build scheduler: when a village's build task is due, how starting and
// stopping change it, and how the outcome of an attempt turns into log lines, a status and the
// next due time. The window's handlers move these results into the controls and the log.

inline constexpr int32_t kBuildStopped = -1;
inline constexpr int32_t kBuildQueueMode = 0;
inline constexpr int32_t kBuildAutoMode = 1;

// The bound of the random extra after an attempt: 15 to 74 whole seconds.
inline constexpr int kBuildRandomBound = 60;
// The retry after a re-login that failed before an attempt, at its longest.
inline constexpr double kLoginRetryWait = 5.0 / 1440.0;
// The retry of a village whose pages did not come (an error status, a broken connection, the
// login form in place of a game page).
inline constexpr double kPageRetryWait = 1.0 / 1440.0;
// The longest wait an attempt's outcome may set, before the random extra: stock can rise without
// production (returning troops, trade), and times read from a page may be wrong, so a village is
// looked at again within the hour whatever its wait. A lacking resource that production never
// covers (kWaitNever) waits this long too.
inline constexpr double kLongestBuildWait = 58.0 / 1440.0;
// An error inside a village's tick step: the first ones retry after these pauses, the one after
// them stops the village's task.
inline constexpr std::array<double, 2> kTaskErrorRetryWaits = {1.0 / 1440.0, 5.0 / 1440.0};
inline constexpr int kTaskErrorLimit = static_cast<int>(kTaskErrorRetryWaits.size()) + 1;

struct TBuildTask {
    double nextTime = 0;  // days
    int32_t mode = kBuildStopped;
    std::string status = "Не запущено строительство";
};

// The task every village gets at Initialization: stopped, last touched now.
TBuildTask InitialBuildTask(double now);

// Running (queue or automatic mode) and strictly past its due time.
inline bool IsDue(const TBuildTask& task, double now) {
    return (task.mode == kBuildQueueMode || task.mode == kBuildAutoMode) && now > task.nextTime;
}

// Makes the task due at the next tick, in the mode the village's AutoProportion box asks for.
void StartBuildTask(TBuildTask& task, double now, bool autoProportion);
void StopBuildTask(TBuildTask& task, double now);

// The log messages of the start and stop buttons.
std::string BuildStartedMessage(std::string_view villageName);
std::string BuildStoppedMessage(std::string_view villageName);

// A row of the task list: the village name, the time of day of nextTime, the status.
std::array<std::string, 3> TaskListRow(std::string_view villageName, const TBuildTask& task);

// What the scheduler does with one outcome.
struct BuildReaction {
    TBuildTask task;                    // the village's task afterwards
    std::vector<std::string> messages;  // log messages in order (LogLine adds the time stamp)
    bool writeQueueBack = false;        // the working queue text replaces the queue edit's
    bool stopButtons = false;           // StartBuild enabled, StopBuild disabled
    bool checkAutoProportion = false;   // tick AutoProportion, as a click on the box would
    bool notify = false;                // the automation stopped or failed: tell the user (tray)
};

// The title of `slot` in the current village's record, as the reaction's log lines name it; empty
// for a slot or a current village the records do not hold.
std::string SlotTitle(const util::GameState& state, int32_t slot);

// The reaction to an attempt of the village `villageName` on `slot`, whose record title is
// `slotTitle`. The random extra is drawn only by the rows that use it. LoginFailed is the reaction
// when the village could not be re-read because the re-login failed: retry in five minutes.
BuildReaction ApplyBuildOutcome(const TBuildTask& task, BuildOutcome outcome, int32_t slot, double wait,
                                std::string_view villageName, std::string_view slotTitle, double now,
                                util::Random& random);

// The pause before the next attempt after the n-th re-login in a row that failed (n from 1): 15 s,
// 30 s, 1 min, 2 min, then kLoginRetryWait (5 min) from the fifth on, so a short outage costs
// seconds and a long one asks the server no more than every five minutes.
double LoginRetryWait(int failedInARow);
// The reaction to the n-th failed re-login in a row: the task keeps its mode and waits
// LoginRetryWait(n); the first failure of a run is told to the user.
BuildReaction LoginFailedReaction(const TBuildTask& task, int failedInARow, double now);

// The reaction to an error (a conversion error, say) that ended the village's tick step, the
// n-th in a row (from 1): retry after kTaskErrorRetryWaits[n - 1]; the kTaskErrorLimit-th stops
// the task. Every one is told to the user.
BuildReaction TaskErrorReaction(const TBuildTask& task, int errorsInARow, std::string_view villageName,
                                std::string_view error, double now);

// With the Roman building bonus a task still in queue mode after its first attempt tries once more
// in the same tick, for a construction of the other kind. A task that stopped, switched to the
// automatic mode, could not log in or did not get its pages makes no second attempt.
bool ShouldMakeSecondAttempt(bool bonusRim, BuildOutcome firstOutcome, const TBuildTask& afterFirst);

// Readies the working queue text for the second attempt: the first item of the other kind than the
// first attempt's slot goes to the head.
void PrepareSecondAttempt(int32_t firstSlot, std::string& queue);

// The wait the second reaction uses: the smaller of the two.
inline double SecondAttemptWait(double firstWait, double secondWait) {
    return firstWait > secondWait ? secondWait : firstWait;
}

}  // namespace velmo::construction
