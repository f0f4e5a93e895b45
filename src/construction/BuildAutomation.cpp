#include "construction/BuildAutomation.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "util/Clock.h"

namespace {

constexpr std::string_view kUnderConstructionMark = ">>> ";
constexpr const char* kReloginFailedLine = "Ошибка повторного логина!!!";

QString U(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string S(const QString& text) {
    return text.toStdString();
}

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

BuildAutomation::BuildAutomation(TForm1& window, ServerLink& serverLink) : form(window), link(serverLink) {}

BuildAutomation::~BuildAutomation() {
    for (const QMetaObject::Connection& c : connections) {
        QObject::disconnect(c);
    }
    if (!wired) {
        return;
    }
    // The window's shared handlers would otherwise call into this object after it is gone.
    for (int slot : {kStartBuildButton, kStopBuildButton, kAddAutoButton, kRefreshButton}) {
        form.setVillageButtonHandler(slot, nullptr);
    }
    form.setVillageCheckBoxHandler(kAutoProportionBox, nullptr);
    form.setVillageGridDblClickHandler(kFieldGrid, nullptr);
    form.setVillageGridDblClickHandler(kCentreGrid, nullptr);
}

void BuildAutomation::Wire() {
    wired = true;
    form.setVillageButtonHandler(kStartBuildButton, [this](int v) { StartBuildClick(v); });
    form.setVillageButtonHandler(kStopBuildButton, [this](int v) { StopBuildClick(v); });
    form.setVillageButtonHandler(kAddAutoButton, [this](int v) { AddAutoClick(v); });
    form.setVillageButtonHandler(kRefreshButton, [this](int v) { RefreshClick(v); });
    form.setVillageCheckBoxHandler(kAutoProportionBox, [this](int v) { AutoProportionClick(v); });
    form.setVillageGridDblClickHandler(kFieldGrid, [this](int v) { StringGrid1DblClick(v); });
    form.setVillageGridDblClickHandler(kCentreGrid, [this](int v) { StringGrid2DblClick(v); });
    connections.push_back(QObject::connect(form.BuildTimer, &QTimer::timeout, &form, [this] {
        form.RunTick("BuildTimerTimer", form.BuildTimer, [this] { BuildTimerTimer(); });
    }));
    connections.push_back(QObject::connect(form.ResTimer, &QTimer::timeout, &form, [this] {
        form.RunTick("ResTimerTimer", form.ResTimer, [this] { ResTimerTimer(); });
    }));
}

// ---- Tasks and the task list ----

void BuildAutomation::ResetTasks(int villageCount) {
    const int count = std::max(villageCount, 0);
    tasks.assign(static_cast<size_t>(count), InitialBuildTask(form.clock().now()));
    taskEdits.assign(static_cast<size_t>(count), 0);
    stepErrors.assign(static_cast<size_t>(count), 0);
    failedLogins = 0;
    form.StringGrid5->setRowCount(count + 1);
    for (int v = 0; v < count; ++v) {
        ShowTaskRow(v);
    }
}

bool BuildAutomation::isRunning(int v) const {
    return v >= 0 && static_cast<size_t>(v) < tasks.size() && tasks[v].mode != kBuildStopped;
}

int BuildAutomation::taskCount() const {
    const GameState& state = form.state();
    return std::min({static_cast<int>(tasks.size()), static_cast<int>(state.villageCount),
                     static_cast<int>(state.villages.size()), form.registries().villages()});
}

void BuildAutomation::ShowTaskRow(int v) {
    if (v < 0 || static_cast<size_t>(v) >= tasks.size() ||
        static_cast<size_t>(v) >= form.state().villages.size()) {
        return;
    }
    const auto row = TaskListRow(form.state().villages[v].name, tasks[v]);
    for (int col = 0; col < static_cast<int>(row.size()); ++col) {
        form.StringGrid5->setCellText(col, v + 1, row[col]);
    }
}

// ---- Village-page commands ----

void BuildAutomation::StartBuildClick(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    form.registries().button(v, kStartBuildButton)->setEnabled(false);
    form.registries().button(v, kStopBuildButton)->setEnabled(true);
    form.LogLine(BuildStartedMessage(form.state().villages[v].name));
    StartBuildTask(v);
}

void BuildAutomation::StopBuildClick(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    form.registries().button(v, kStartBuildButton)->setEnabled(true);
    form.registries().button(v, kStopBuildButton)->setEnabled(false);
    form.LogLine(BuildStoppedMessage(form.state().villages[v].name));
    StopBuildTask(v);
}

void BuildAutomation::StartBuildTask(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    const bool autoProportion = form.registries().checkBox(v, kAutoProportionBox)->isChecked();
    ::StartBuildTask(tasks[v], form.clock().now(), autoProportion);
    ++taskEdits[v];
    stepErrors[v] = 0;
    ShowTaskRow(v);
}

void BuildAutomation::StopBuildTask(int v) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    ::StopBuildTask(tasks[v], form.clock().now());
    ++taskEdits[v];
    ShowTaskRow(v);
}

void BuildAutomation::RefreshClick(int v) {
    if (v < 0 ||
        v >= std::min(static_cast<int>(form.state().villages.size()), form.registries().villages())) {
        return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        return;
    }
    RefreshVillage(v);
}

void BuildAutomation::AutoProportionClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    const bool checked = form.registries().checkBox(v, kAutoProportionBox)->isChecked();
    form.registries().edit(v, kProportionEdit)->setEnabled(checked);
}

void BuildAutomation::AddAutoClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    QLineEdit* edit = form.registries().edit(v, kQueueEdit);
    std::string queue = S(edit->text());
    AppendAuto(queue);
    edit->setText(U(queue));
}

void BuildAutomation::StringGrid1DblClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    const StringGrid& grid = *form.registries().grid(v, kFieldGrid);
    const int row = grid.selectedRow();
    // A double click on the header row names no slot.
    if (row < 1) {
        return;
    }
    QLineEdit* edit = form.registries().edit(v, kQueueEdit);
    std::string queue = S(edit->text());
    AppendFieldItem(queue, grid.cellText(0, row));
    edit->setText(U(queue));
}

void BuildAutomation::StringGrid2DblClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    const StringGrid& grid = *form.registries().grid(v, kCentreGrid);
    const int row = grid.selectedRow();
    if (row < 1) {
        return;
    }
    const StringGrid& newBuildings = *form.registries().grid(v, kNewBuildingGrid);
    // Before the user has picked an entry the list's current row is its first one, as the list
    // shows it.
    const int entry = std::max(newBuildings.selectedRow(), 1);
    QLineEdit* edit = form.registries().edit(v, kQueueEdit);
    std::string queue = S(edit->text());
    AppendCentreItem(queue, grid.cellText(0, row), grid.cellText(2, row), newBuildings.cellText(1, entry));
    edit->setText(U(queue));
}

// ---- The build timer's tick ----

void BuildAutomation::BuildTimerTimer() {
    ExchangeHold hold(link.guard);
    if (!hold) {
        return;  // another exchange runs; the tick after it ends takes the due villages
    }
    form.CurTime->setText(U(CurTimeText(form.clock().now())));
    form.StringGrid5->setRowCount(form.state().villageCount + 1);
    // Off for the whole tick, so no tick starts inside the waits of this one. An error inside a
    // village's step ends that step only; the other villages and the timer go on.
    form.BuildTimer->stop();
    for (int v = 0; v < taskCount(); ++v) {
        if (IsDue(tasks[v], form.clock().now())) {
            RunTaskStepGuarded(v);
        }
        ShowTaskRow(v);
        if (form.closing()) {
            return;  // the window is closing: no further exchange, and the timer stays off
        }
    }
    form.BuildTimer->start();
}

std::string BuildAutomation::QueueFor(int v) {
    QLineEdit* queueEdit = form.registries().edit(v, kQueueEdit);
    if (tasks[v].mode != kBuildAutoMode) {
        return S(queueEdit->text());
    }
    const std::string proportion = S(form.registries().edit(v, kProportionEdit)->text());
    std::string queue = ChooseProportionalField(form.state().villages[v], proportion, form.eventLog());
    queueEdit->setText(U(queue));
    return queue;
}

void BuildAutomation::RunTaskStepGuarded(int v) {
    stepVillage = v;
    stepEdits = taskEdits[v];
    const auto stepEnds = qScopeGuard([this] { stepVillage = -1; });
    const std::optional<std::string> error = CaughtError([this, v] { RunTaskStep(v); });
    if (!error) {
        stepErrors[v] = 0;
        return;
    }
    if (form.closing() || v >= taskCount()) {
        return;
    }
    ++stepErrors[v];
    ApplyReaction(v, TaskErrorReaction(tasks[v], stepErrors[v], form.state().villages[v].name, *error,
                                       form.clock().now()));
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
            const double now = form.clock().now();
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

void BuildAutomation::RunTaskStep(int v) {
    if (!VillageReadOk(v, RefreshVillage(v))) {
        return;
    }
    // A stop (or restart) pressed while the village was read is the user's last word on this step.
    if (form.closing() || taskEdits[v] != stepEdits) {
        return;
    }
    std::string queue = QueueFor(v);
    std::string before = queue;
    const Attempt first = StartConstruction(v, queue);
    ApplyBuildOutcome(v, before, queue, first);

    if (v >= taskCount() || !ShouldMakeSecondAttempt(form.BonusRim->isChecked(), first.outcome, tasks[v]) ||
        form.closing() || taskEdits[v] != stepEdits) {
        return;
    }
    if (!VillageReadOk(v, RefreshVillage(v))) {
        return;
    }
    before = queue;
    PrepareSecondAttempt(first.slot, queue);
    Attempt second = StartConstruction(v, queue);
    second.wait = SecondAttemptWait(first.wait, second.wait);
    ApplyBuildOutcome(v, before, queue, second);
}

void BuildAutomation::ApplyBuildOutcome(int v, const std::string& before, const std::string& queue,
                                        const Attempt& attempt) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    const GameState& state = form.state();
    const BuildReaction reaction =
        ::ApplyBuildOutcome(tasks[v], attempt.outcome, attempt.slot, attempt.wait, state.villages[v].name,
                            SlotTitle(state, attempt.slot), form.clock().now(), form.random());
    // What the attempt did on the server stands even when the user stopped or restarted the task
    // meanwhile: a consumed item must leave the queue. Transfers pump events, so the user may also
    // have edited the queue meanwhile; that edit stays.
    if (reaction.writeQueueBack) {
        QLineEdit* edit = form.registries().edit(v, kQueueEdit);
        edit->setText(U(QueueAfterAttempt(S(edit->text()), before, queue, attempt.consumed)));
    }
    ApplyReaction(v, reaction);
}

void BuildAutomation::ApplyReaction(int v, const BuildReaction& reaction) {
    if (v < 0 || v >= taskCount()) {
        return;
    }
    std::string notice;
    for (const std::string& message : reaction.messages) {
        form.LogLine(message);
        notice += (notice.empty() ? "" : "\n") + message;
    }
    if (reaction.notify) {
        form.Notify(notice);
    }
    if (reaction.checkAutoProportion) {
        form.registries().checkBox(v, kAutoProportionBox)->setChecked(true);
        // Ticking the box here counts as the user's click on it.
        AutoProportionClick(v);
    }
    const bool userChangedTask = v == stepVillage && taskEdits[v] != stepEdits;
    if (!userChangedTask) {
        tasks[v] = reaction.task;
        if (reaction.stopButtons) {
            form.registries().button(v, kStartBuildButton)->setEnabled(true);
            form.registries().button(v, kStopBuildButton)->setEnabled(false);
        }
    }
    ShowTaskRow(v);
    form.CurTime->setText(U(CurTimeText(form.clock().now())));
}

// ---- Exchanges ----

void BuildAutomation::ProcessEvents() {
    link.pump.ProcessEvents();
}

bool BuildAutomation::Fetch(const std::string& url, const std::string& referer) {
    return link.transport.GetPage(url, referer, form.state().pageText);
}

bool BuildAutomation::FetchPage(const std::string& url, const std::string& referer) {
    return GetGamePage(link.transport, url, referer, form.state().pageText);
}

PageFetch BuildAutomation::GamePageFetch() {
    return [this](const std::string& url, const std::string& referer) {
        return FetchGamePage(link.transport, url, referer);
    };
}

BuildAutomation::VillageRead BuildAutomation::RefreshVillage(int v) {
    GameState& state = form.state();
    if (v < 0 || static_cast<size_t>(v) >= state.villages.size()) {
        return VillageRead::Done;
    }
    const LoginSettings settings = link.loginSettings ? link.loginSettings() : LoginSettings{};
    if (!Fetch(state.dorf1Url, state.dorf2Url)) {
        return VillageRead::PageFailed;
    }
    // After a re-login the next fetches read the pages anew; this one is not fetched again.
    if (ReloginIfNeeded(link.transport, state, settings, form.eventLog(), state.dorf1Url, state.dorf2Url,
                        state.pageText, kReloginFailedLine, ReloginRefetch::No) == ReloginResult::Failed) {
        return VillageRead::LoginFailed;
    }
    if (state.villageCount > 1) {
        SwitchVillage(link.transport, state, v, state.dorf1Url, settings, form.eventLog());
        // Without the switch the server shows another village, whose pages must not be read
        // into this one's record.
        if (state.currentVillage != v) {
            return VillageRead::PageFailed;
        }
    }

    if (!FetchPage(state.dorf1Url, state.dorf2Url)) {
        return VillageRead::PageFailed;
    }
    if (ReadResources(state.pageText, state.villages[v].resources, state.resStamp, form.clock())) {
        form.ShowResources();
    }
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        ProcessEvents();
        town& t = state.villages[v].towns[slot];
        ComputeLack(state, v, t.cost, t.lack, t.waitTime);
    }
    const auto pump = [this] { ProcessEvents(); };
    ReadResourceFields(state, v, state.pageText, form.costTables(), form.eventLog(), pump);

    if (!FetchPage(state.dorf2Url, state.dorf1Url)) {
        return VillageRead::PageFailed;
    }
    ReadVillageCentre(state, v, state.pageText, form.costTables(), GamePageFetch(), pump);

    // The list is the current village's: the server shows that one, whichever the switch reached.
    if (!FetchPage(state.baseUrl + "build.php?gid=0", state.dorf1Url)) {
        return VillageRead::PageFailed;
    }
    const int current = state.currentVillage;
    if (current >= 0 && static_cast<size_t>(current) < state.villages.size()) {
        form.ShowNewBuildings(current, ReadNewBuildings(state, current, state.pageText));
    }
    return VillageRead::Done;
}

void BuildAutomation::RefreshAfterStart(int v, int32_t slot) {
    GameState& state = form.state();
    const auto pump = [this] { ProcessEvents(); };
    if (isFieldSlot(slot)) {
        if (FetchPage(state.dorf1Url, state.dorf1Url)) {
            ReadResourceFields(state, v, state.pageText, form.costTables(), form.eventLog(), pump);
        }
    } else if (FetchPage(state.dorf2Url, state.dorf1Url)) {
        ReadVillageCentre(state, v, state.pageText, form.costTables(), GamePageFetch(), pump);
    }
}

void BuildAutomation::RenewCurrentVillageLacks() {
    GameState& state = form.state();
    const int current = state.currentVillage;
    if (current < 0 || static_cast<size_t>(current) >= state.villages.size()) {
        return;
    }
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        ProcessEvents();
        town& t = state.villages[current].towns[slot];
        ComputeLack(state, current, t.cost, t.lack, t.waitTime);
    }
}

BuildAutomation::Attempt BuildAutomation::StartConstruction(int v, std::string& queue) {
    GameState& state = form.state();
    Attempt attempt;
    if (v < 0 || static_cast<size_t>(v) >= state.villages.size()) {
        attempt.outcome = BuildOutcome::QueueError;
        return attempt;
    }
    const TimerPause tickerOff(form.ResTimer);

    QueueItem head = HeadItem(queue);
    switch (head.kind) {
        case QueueItemKind::None:
            attempt.outcome = BuildOutcome::QueueFinished;
            form.ShowVillageViews();
            return attempt;
        case QueueItemKind::Auto:
            attempt.consumed = RemoveHeadItem(queue);
            attempt.outcome = BuildOutcome::SwitchToAuto;
            return attempt;
        case QueueItemKind::Invalid:
            attempt.outcome = BuildOutcome::QueueError;
            return attempt;
        case QueueItemKind::Slot:
        case QueueItemKind::NewBuilding:
            break;
    }

    const int32_t slot = head.slot;
    const bool field = isFieldSlot(slot);
    attempt.slot = slot;
    const std::string buildPage = state.buildUrl + std::to_string(slot);
    if (!FetchPage(buildPage, state.dorf1Url)) {
        // Without the building page nothing can be decided; the item stays for the retry.
        attempt.outcome = BuildOutcome::PageFailed;
        form.ShowVillageViews();
        return attempt;
    }

    std::optional<BuildOutcome> earlier;
    std::optional<double> newBuildingWait;
    std::string constructionLink;
    {
        const std::string& page = state.pageText;
        if (field) {
            constructionLink = std::string(ConstructionLink(page, true));
            // A field's page lists no new buildings to read a name's cost from; a name on a field
            // item leaves that wait at 0, which is the wait when nothing is in progress.
            if (!head.name.empty()) {
                newBuildingWait = 0.0;
            }
        } else if (head.name.empty()) {
            constructionLink = std::string(ConstructionLink(page, false));
        } else {
            const std::optional<std::string_view> section = NewBuildingSection(page, head.name);
            if (!section) {
                earlier = BuildOutcome::NotInList;
                attempt.consumed = RemoveHeadItem(queue);
            } else {
                constructionLink = std::string(ConstructionLink(*section, false));
                Quad cost{};
                Quad lack{};
                double waitTime = 0;
                ReadBuildCostAndLack(state, v, 0, *section, cost, lack, waitTime);
                newBuildingWait = waitTime;
            }
        }
    }

    if (!constructionLink.empty()) {
        // The answer to the link itself is not examined: finding the link counts as the start.
        Fetch((field ? state.dorf1Url : state.dorf2Url) + "?" + constructionLink, buildPage);
        earlier = BuildOutcome::Started;
        attempt.consumed = RemoveHeadItem(queue);

        // Each re-read below is skipped when its page does not come; the next attempt reads the
        // village anew.
        if (FetchPage(state.dorf1Url, buildPage) &&
            ReadResources(state.pageText, state.villages[v].resources, state.resStamp, form.clock())) {
            form.ShowResources();
        }
        RefreshAfterStart(v, slot);
        town& started = state.villages[v].towns[slot];
        // The centre page marks a building under construction itself; one mark says it.
        if (std::string_view(started.title).substr(0, kUnderConstructionMark.size()) !=
            kUnderConstructionMark) {
            started.title.insert(0, kUnderConstructionMark);
        }
        if (FetchPage(buildPage, field ? state.dorf1Url : state.dorf2Url)) {
            ReadBuildCostAndLack(state, v, slot, state.pageText, started.cost, started.lack,
                                 started.waitTime);
        }
        if (FetchPage(state.baseUrl + "build.php?gid=0", state.dorf1Url)) {
            form.ShowNewBuildings(v, ReadNewBuildings(state, v, state.pageText));
        }
        RenewCurrentVillageLacks();
    }

    if (!FetchPage(state.dorf1Url, buildPage)) {
        // What is in progress is unknown: a consumed item keeps its outcome and the village looks
        // again soon; otherwise the attempt decided nothing.
        attempt.outcome = earlier.value_or(BuildOutcome::PageFailed);
        attempt.wait = kUnknownCostWait;
        form.ShowVillageViews();
        return attempt;
    }
    const ConstructionInfo inProgress = ReadConstruction(state, state.pageText, 0);
    int32_t slotWoodCost = 0;
    double slotWaitTime = 0;
    const int current = state.currentVillage;
    if (current >= 0 && static_cast<size_t>(current) < state.villages.size()) {
        slotWoodCost = state.villages[current].towns[slot].cost[0];
        slotWaitTime = state.villages[current].towns[slot].waitTime;
    }
    const OutcomeAndWait decided =
        DecideFromInProgress(earlier, slot, newBuildingWait, slotWoodCost, slotWaitTime, inProgress);
    attempt.outcome = decided.outcome;
    attempt.wait = decided.wait;

    form.ShowVillageViews();
    return attempt;
}

// ---- The resource ticker ----

void BuildAutomation::ResTimerTimer() {
    // The ticker rewrites the records an exchange reads and writes; it waits for the next interval.
    ExchangeHold hold(link.guard);
    if (!hold) {
        return;
    }
    form.ResTimer->stop();
    GameState& state = form.state();
    const int villages =
        std::min(static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()));
    const double now = form.clock().now();

    for (int v = 0; v < villages; ++v) {
        AdvanceStocks(state.villages[v], state.resStamp, now);
        ProcessEvents();
        if (form.closing()) {
            return;
        }
    }
    form.ShowResources();
    for (int v = 0; v < villages; ++v) {
        ProcessEvents();
        if (form.closing()) {
            return;
        }
        RenewSlotLacks(state.villages[v]);
    }
    const int shown = std::min(villages, form.registries().villages());
    for (int v = 0; v < shown; ++v) {
        StringGrid& grid = *form.registries().grid(v, kNewBuildingGrid);
        for (int row = 1; row < grid.rowCount(); ++row) {
            // A cost cell that is no four numbers keeps the row as it stands.
            if (auto texts = TickNewBuildingRow(state.villages[v], grid.cellText(2, row))) {
                grid.setCellText(3, row, texts->lackText);
                grid.setCellText(4, row, texts->waitText);
            }
        }
    }
    form.ShowVillageViews();
    form.ResTimer->start();
}
