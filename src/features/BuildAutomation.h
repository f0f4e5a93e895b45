#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

#include "construction/BuildOutcome.h"
#include "construction/BuildScheduler.h"
#include "exchange/Construction.h"
#include "exchange/VillageRead.h"
#include "features/BuildTaskControl.h"
#include "features/BuildTaskStates.h"
#include "features/BuildView.h"
#include "pages/VillageCentre.h"
#include "util/Context.h"
#include "util/Task.h"

class QTimer;

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::features {

using construction::BuildOutcome;
using construction::BuildReaction;
using construction::TBuildTask;

// The construction automation: the build task of every village, the build timer's tick that
// re-reads due villages and makes their construction attempts, the resource ticker, and the
// village-page commands of the build queue. It owns its two timers; the program's wiring table
// connects them and the commands to the window. The decisions live in the plain
// functions of this folder; this class moves data between them, the server and the controls.
//
// Exchanges are coroutines on the window's loop that hold the exchange guard for their whole
// length: while one waits for the server, the loop serves the window, and the guard keeps every
// other exchange (and the resource ticker, which rewrites the same records) from starting.
// Commands that only change state (start, stop, the queue appenders) run at any time, also while
// an exchange waits.
class BuildAutomation : public QObject, public BuildTaskControl, public BuildTaskStates {
public:
    using Attempt = exchange::ConstructionAttempt;

    // Lives no longer than the context, the link and the view it is given.
    BuildAutomation(util::Context& context, session::ServerLink& link, BuildView& view);
    ~BuildAutomation() override;
    BuildAutomation(const BuildAutomation&) = delete;
    BuildAutomation& operator=(const BuildAutomation&) = delete;

    // "BuildTimer" (the construction tick, every second once the Initialization has run) and
    // "ResTimer" (the resource ticker, every 5 s). Both are off until StartTimers.
    QTimer* BuildTimer = nullptr;
    QTimer* ResTimer = nullptr;
    // The end of the Initialization: both timers run, the build timer at its one-second interval.
    void StartTimers();
    // Closing: no tick may start another exchange.
    void StopTimers();
    bool HoldBuildTimer() override;
    void ResumeBuildTimer() override;

    // Initialization: one stopped task per village, "Не запущено строительство", and the lists that
    // show them told so.
    void ResetTasks(int villageCount);

    const std::vector<TBuildTask>& buildTasks() const { return tasks; }
    const TBuildTask* buildTask(int v) const override;
    // The village's task runs (queue or automatic mode).
    bool isRunning(int v) const override;

    // Village-page commands, for village v.
    void StartBuildClick(int v) override;
    void StopBuildClick(int v) override;
    void StartBuildTask(int v);
    void StopBuildTask(int v);
    // The task of village v runs again after a restart, as "Начать постройку" would start it, in
    // automatic mode (the proportion box ticked) when it ran so.
    void ResumeBuildTask(int v, bool autoMode);
    // A server command: re-reads the village; refused with a log line while another exchange runs.
    util::Task<void> RefreshClick(int v);
    void AutoProportionClick(int v);
    void AddAutoClick(int v);
    void StringGrid1DblClick(int v);
    void StringGrid2DblClick(int v);

    // The timers' ticks. The build tick waits for the server; the resource ticker does not.
    util::Task<void> BuildTimerTimer();
    void ResTimerTimer();

    // One construction attempt (exchange/Construction.h) with the resource ticker held off
    // throughout. The caller holds the exchange guard.
    util::Task<Attempt> StartConstruction(int v, std::string& queue);
    // Turns an attempt's outcome into the task's next due time, mode and status, log lines, the
    // queue written back, the buttons, and the lists told of the task's change. `before` is the
    // working queue text the attempt began with, `queue` what it left.
    void ApplyBuildOutcome(int v, const std::string& before, const std::string& queue,
                           const Attempt& attempt);

private:
    int taskCount() const;
    util::Task<void> RunTaskStepGuarded(int v);
    util::Task<void> RunTaskStep(int v);
    bool VillageReadOk(int v, exchange::VillageRead read);
    void ApplyReaction(int v, const BuildReaction& reaction);
    std::string QueueFor(int v);
    // Tells the lists that village v's task changed.
    void TaskChanged(int v);
    // Reports to the journal that village v's task stopped, and why.
    void RecordStop(int v, std::string reason);

    util::Context& ctx;
    session::ServerLink& link;
    BuildView& view;
    std::vector<TBuildTask> tasks;
    // Counts the start and stop commands per village, so a tick can tell that the user changed a
    // task while its attempt waited for the server.
    std::vector<uint64_t> taskEdits;
    // Errors in a row that ended each village's tick step; a step that ends normally clears it.
    std::vector<int> stepErrors;
    // Re-logins in a row that failed, whichever village met them; a village read clears it.
    int failedLogins = 0;
    // When failedLogins last grew.
    double lastLoginStep = 0;
    // The village whose tick step runs (-1: none) and its count of commands when the step began.
    int stepVillage = -1;
    uint64_t stepEdits = 0;
};

}  // namespace velmo::features
