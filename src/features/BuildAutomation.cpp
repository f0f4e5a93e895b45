#include "features/BuildAutomation.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <QScopeGuard>
#include <QTimer>

#include "construction/BuildQueue.h"
#include "construction/Proportional.h"
#include "construction/ResourceTicker.h"
#include "pages/BuildPage.h"
#include "pages/Construction.h"
#include "pages/Fields.h"
#include "pages/Resources.h"
#include "pages/VillageCentre.h"
#include "session/ServerLink.h"
#include "util/Clock.h"
#include "util/DateTime.h"

namespace velmo::features {

using namespace construction;

using exchange::RereadVillage;
using exchange::VillageRead;
using session::ExchangeHold;
using session::kExchangeBusyLine;
using session::ServerLink;
using util::Context;
using util::CurTimeText;
using util::ErrorText;
using util::GameState;
using util::Task;

namespace {

// Holds a timer off for a scope and lets it run again on every way out, an escaping error
// included: the ticker it holds off requests no page, and the views must not freeze after an
// error of the operation that held it.
class TimerPause {
public:
    explicit TimerPause(QTimer* pausedTimer) : timer(pausedTimer), wasActive(timer->isActive()) {
        timer->stop();
    }
    ~TimerPause() {
        if (wasActive) {
            timer->start();
        }
    }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    QTimer* timer;
    bool wasActive;
};

}  // namespace

BuildAutomation::BuildAutomation(Context& context, ServerLink& serverLink, BuildView& shown)
    : ctx(context), link(serverLink), view(shown) {
    const auto makeTimer = [this](const char* name, int intervalMs) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(intervalMs);
        return timer;
    };
    BuildTimer = makeTimer("BuildTimer", 1000);
    ResTimer = makeTimer("ResTimer", 5000);
}

BuildAutomation::~BuildAutomation() = default;

void BuildAutomation::StartTimers() {
    ResTimer->start();
    BuildTimer->setInterval(1000);
    BuildTimer->start();
}

void BuildAutomation::StopTimers() {
    BuildTimer->stop();
    ResTimer->stop();
}

bool BuildAutomation::HoldBuildTimer() {
    const bool wasActive = BuildTimer->isActive();
    BuildTimer->stop();
    return wasActive;
}

void BuildAutomation::ResumeBuildTimer() {
    if (!link.pump.closing()) {
        BuildTimer->start();
    }
}

void BuildAutomation::ResetTasks(int villageCount) {
    const int count = std::max(villageCount, 0);
    tasks.assign(static_cast<size_t>(count), InitialBuildTask(ctx.clock.now()));
    taskEdits.assign(static_cast<size_t>(count), 0);
    stepErrors.assign(static_cast<size_t>(count), 0);
    failedLogins = 0;
    view.buildTasksReset(count);
}

bool BuildAutomation::isRunning(int v) const {
    return v >= 0 && static_cast<size_t>(v) < tasks.size() && tasks[v].mode != kBuildStopped;
}

int BuildAutomation::taskCount() const {
    const GameState& state = ctx.state;
    return std::min({static_cast<int>(tasks.size()), static_cast<int>(state.villageCount),
                     static_cast<int>(state.villages.size()), view.villagePages()});
}

const TBuildTask* BuildAutomation::buildTask(int v) const {
    return v >= 0 && v < taskCount() ? &tasks[v] : nullptr;
}

void BuildAutomation::TaskChanged(int v) {
    if (v < 0 || static_cast<size_t>(v) >= tasks.size()) {
        return;
    }
    view.buildTaskChanged(v);
}

void BuildAutomation::StartBuildClick(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    view.setButtonEnabled(v, VillageButton::StartBuild, false);
    view.setButtonEnabled(v, VillageButton::StopBuild, true);
    ctx.log.LogLine(BuildStartedMessage(ctx.state.villages[v].name));
    StartBuildTask(v);
}

void BuildAutomation::StopBuildClick(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    view.setButtonEnabled(v, VillageButton::StartBuild, true);
    view.setButtonEnabled(v, VillageButton::StopBuild, false);
    const bool wasRunning = isRunning(v);
    ctx.log.LogLine(BuildStoppedMessage(ctx.state.villages[v].name));
    StopBuildTask(v);
    if (wasRunning) {
        RecordStop(v, "остановлено пользователем");
    }
}

void BuildAutomation::RecordStop(int v, std::string reason) {
    util::JournalEvent stopped;
    stopped.kind = util::JournalKind::BuildStopped;
    stopped.village = v;
    stopped.villageName = ctx.state.villages[v].name;
    stopped.detail = std::move(reason);
    ctx.log.Record(std::move(stopped));
}

void BuildAutomation::ResumeBuildTask(int v, bool autoMode) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    if (autoMode) {
        view.setChecked(v, VillageBox::AutoProportion, true);
        AutoProportionClick(v);
    }
    view.setButtonEnabled(v, VillageButton::StartBuild, false);
    view.setButtonEnabled(v, VillageButton::StopBuild, true);
    StartBuildTask(v);
}

void BuildAutomation::StartBuildTask(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    const bool autoProportion = view.isChecked(v, VillageBox::AutoProportion);
    construction::StartBuildTask(tasks[v], ctx.clock.now(), autoProportion);
    ++taskEdits[v];
    stepErrors[v] = 0;
    TaskChanged(v);
}

void BuildAutomation::StopBuildTask(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    construction::StopBuildTask(tasks[v], ctx.clock.now());
    ++taskEdits[v];
    TaskChanged(v);
}

Task<void> BuildAutomation::RefreshClick(int v) {
    if (v < 0 || v >= std::min(static_cast<int>(ctx.state.villages.size()), view.villagePages())) {
        co_return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        ctx.log.LogLine(kExchangeBusyLine);
        co_return;
    }
    co_await RereadVillage(ctx, link, view, v);
}

void BuildAutomation::AutoProportionClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const bool checked = view.isChecked(v, VillageBox::AutoProportion);
    view.setEditEnabled(v, VillageEdit::Proportion, checked);
}

void BuildAutomation::AddAutoClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    std::string queue = view.editText(v, VillageEdit::Queue);
    AppendAuto(queue);
    view.setEditText(v, VillageEdit::Queue, queue);
}

void BuildAutomation::StringGrid1DblClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const int row = view.selectedRow(v, VillageGrid::Fields);
    // A double click on the header row names no slot.
    if (row < 1) {
        return;
    }
    std::string queue = view.editText(v, VillageEdit::Queue);
    AppendFieldItem(queue, view.cellText(v, VillageGrid::Fields, 0, row));
    view.setEditText(v, VillageEdit::Queue, queue);
}

void BuildAutomation::StringGrid2DblClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const int row = view.selectedRow(v, VillageGrid::Centre);
    if (row < 1) {
        return;
    }
    // Before the user has picked an entry the list's current row is its first one, as the list
    // shows it.
    const int entry = std::max(view.selectedRow(v, VillageGrid::NewBuildings), 1);
    std::string queue = view.editText(v, VillageEdit::Queue);
    AppendCentreItem(queue, view.cellText(v, VillageGrid::Centre, 0, row),
                     view.cellText(v, VillageGrid::Centre, 2, row),
                     view.cellText(v, VillageGrid::NewBuildings, 1, entry));
    view.setEditText(v, VillageEdit::Queue, queue);
}

Task<void> BuildAutomation::BuildTimerTimer() {
    ExchangeHold hold(link.guard);
    if (!hold) {
        co_return;  // another exchange runs; the tick after it ends takes the due villages
    }
    view.showTime(CurTimeText(ctx.clock.now()));
    // Off for the whole tick, so no tick starts inside the waits of this one. An error inside a
    // village's step ends that step only; the other villages and the timer go on. A task that is
    // not due does not change, nor does its row: the lists are told of each change as it is made.
    BuildTimer->stop();
    for (int v = 0; v < taskCount(); ++v) {
        if (IsDue(tasks[v], ctx.clock.now())) {
            co_await RunTaskStepGuarded(v);
        }
        if (link.pump.closing()) {
            co_return;  // the window is closing: no further exchange, and the timer stays off
        }
    }
    BuildTimer->start();
}

std::string BuildAutomation::QueueFor(int v) {
    if (tasks[v].mode != kBuildAutoMode) {
        return view.editText(v, VillageEdit::Queue);
    }
    const std::string proportion = view.editText(v, VillageEdit::Proportion);
    std::string queue = ChooseProportionalField(ctx.state.villages[v], proportion, ctx.log);
    view.setEditText(v, VillageEdit::Queue, queue);
    return queue;
}

Task<void> BuildAutomation::RunTaskStepGuarded(int v) {
    stepVillage = v;
    stepEdits = taskEdits[v];
    const auto stepEnds = qScopeGuard([this] { stepVillage = -1; });
    std::optional<std::string> error;
    try {
        co_await RunTaskStep(v);
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    if (!error) {
        stepErrors[v] = 0;
        co_return;
    }
    if (link.pump.closing() || v >= taskCount()) {
        co_return;
    }
    ++stepErrors[v];
    ApplyReaction(
        v, TaskErrorReaction(tasks[v], stepErrors[v], ctx.state.villages[v].name, *error, ctx.clock.now()));
}

bool BuildAutomation::VillageReadOk(int v, VillageRead read) {
    switch (read) {
        case VillageRead::Done:
            failedLogins = 0;
            return true;
        case VillageRead::LoginFailed: {
            // Attempting on the login form's pages would only misread them; retry after a pause
            // that grows while the server keeps refusing. It grows once per round of retries:
            // every village due in one tick meets the same outage, and counting each of them would
            // take a short outage to the longest pause at once.
            const double now = ctx.clock.now();
            const bool nextRound = failedLogins == 0 || now >= lastLoginStep + LoginRetryWait(failedLogins);
            if (nextRound) {
                ++failedLogins;
                lastLoginStep = now;
            }
            BuildReaction reaction = LoginFailedReaction(tasks[v], failedLogins, now);
            reaction.notify = reaction.notify && nextRound;
            ApplyReaction(v, reaction);
            return false;
        }
        case VillageRead::PageFailed: {
            Attempt failed;
            failed.outcome = BuildOutcome::PageFailed;
            ApplyBuildOutcome(v, "", "", failed);
            return false;
        }
    }
    return false;
}

Task<void> BuildAutomation::RunTaskStep(int v) {
    const VillageRead read = co_await RereadVillage(ctx, link, view, v);
    if (!VillageReadOk(v, read)) {
        co_return;
    }
    // A stop (or restart) pressed while the village was read is the user's last word on this step.
    if (link.pump.closing() || taskEdits[v] != stepEdits) {
        co_return;
    }
    std::string queue = QueueFor(v);
    std::string before = queue;
    const Attempt first = co_await StartConstruction(v, queue);
    ApplyBuildOutcome(v, before, queue, first);

    if (v >= taskCount() || !ShouldMakeSecondAttempt(view.bonusRim(), first.outcome, tasks[v]) ||
        link.pump.closing() || taskEdits[v] != stepEdits) {
        co_return;
    }
    const VillageRead reread = co_await RereadVillage(ctx, link, view, v);
    if (!VillageReadOk(v, reread)) {
        co_return;
    }
    before = queue;
    PrepareSecondAttempt(first.slot, queue);
    Attempt second = co_await StartConstruction(v, queue);
    second.wait = SecondAttemptWait(first.wait, second.wait);
    ApplyBuildOutcome(v, before, queue, second);
}

void BuildAutomation::ApplyBuildOutcome(int v, const std::string& before, const std::string& queue,
                                        const Attempt& attempt) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    const GameState& state = ctx.state;
    const BuildReaction reaction = construction::ApplyBuildOutcome(
        tasks[v], attempt.outcome, attempt.slot, attempt.wait, state.villages[v].name,
        SlotTitle(state, attempt.slot), ctx.clock.now(), ctx.random);
    // What the attempt did on the server stands even when the user stopped or restarted the task
    // meanwhile: a consumed item must leave the queue. The window works while transfers wait, so the user may
    // also have edited the queue meanwhile; that edit stays.
    if (reaction.writeQueueBack) {
        view.setEditText(
            v, VillageEdit::Queue,
            QueueAfterAttempt(view.editText(v, VillageEdit::Queue), before, queue, attempt.consumed));
    }
    ApplyReaction(v, reaction);
}

void BuildAutomation::ApplyReaction(int v, const BuildReaction& reaction) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    std::string notice;
    for (const std::string& message : reaction.messages) {
        ctx.log.LogLine(message);
        notice += (notice.empty() ? "" : "\n") + message;
    }
    if (reaction.notify) {
        view.notify(notice);
    }
    if (reaction.checkAutoProportion) {
        view.setChecked(v, VillageBox::AutoProportion, true);
        // Ticking the box here counts as the user's click on it.
        AutoProportionClick(v);
    }
    const bool userChangedTask = v == stepVillage && taskEdits[v] != stepEdits;
    if (!userChangedTask) {
        if (tasks[v].mode != kBuildStopped && reaction.task.mode == kBuildStopped) {
            // The reaction's last message says why the automation stopped the task.
            RecordStop(v, reaction.messages.empty() ? reaction.task.status : reaction.messages.back());
        }
        tasks[v] = reaction.task;
        if (reaction.stopButtons) {
            view.setButtonEnabled(v, VillageButton::StartBuild, true);
            view.setButtonEnabled(v, VillageButton::StopBuild, false);
        }
    }
    TaskChanged(v);
    view.showTime(CurTimeText(ctx.clock.now()));
}

Task<BuildAutomation::Attempt> BuildAutomation::StartConstruction(int v, std::string& queue) {
    const TimerPause tickerOff(ResTimer);
    // What the slots held before: after a start the village is read again, and the slot then shows
    // the next level's cost.
    const std::array<util::town, util::kSlotCount> before = ctx.state.villages[v].towns;
    const Attempt attempt = co_await exchange::StartConstruction(ctx, link, view, v, queue);
    if (attempt.outcome == BuildOutcome::Started && attempt.slot > 0 && attempt.slot < util::kSlotCount &&
        v < static_cast<int>(ctx.state.villages.size())) {
        const util::town& slot = before[attempt.slot];
        util::JournalEvent started;
        started.kind = util::JournalKind::ConstructionStarted;
        started.village = v;
        started.villageName = ctx.state.villages[v].name;
        started.slot = attempt.slot;
        // A new building on an empty place has no title yet: the queue item named it ("21&Склад;").
        started.subject = slot.title.empty() ? construction::HeadItem(attempt.consumed).name : slot.title;
        started.level = slot.level + 1;
        // Markers (fully built, unreadable) are no cost.
        started.cost = slot.cost[0] > 0 ? slot.cost : util::Quad{};
        ctx.log.Record(std::move(started));
    }
    co_return attempt;
}

void BuildAutomation::ResTimerTimer() {
    // The ticker rewrites the records an exchange reads and writes; it waits for the next interval.
    ExchangeHold hold(link.guard);
    if (!hold) {
        return;
    }
    GameState& state = ctx.state;
    const int villages =
        std::min(static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()));
    const double now = ctx.clock.now();

    for (int v = 0; v < villages; ++v) {
        AdvanceStocks(state.villages[v], state.resStamp, now);
    }
    view.showResources(-1);
    for (int v = 0; v < villages; ++v) {
        RenewSlotLacks(state.villages[v]);
    }
    view.renewNewBuildingLacks();
    view.showVillageViews();
    // The tick never waits, so no tick can start inside it; the next interval counts from its end.
    ResTimer->start();
}

}  // namespace velmo::features
