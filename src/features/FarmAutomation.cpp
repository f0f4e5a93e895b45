#include "features/FarmAutomation.h"

#include <exception>
#include <utility>
#include <vector>

#include <QTimer>

#include "features/TroopView.h"
#include "session/ServerLink.h"
#include "troops/FarmFiles.h"
#include "troops/TroopFields.h"
#include "util/Clock.h"
#include "util/Text.h"

namespace velmo::features {

using namespace troops;

using session::ExchangeHold;
using session::kExchangeBusyLine;
using session::ServerLink;
using util::Context;
using util::ErrorText;
using util::GameState;
using util::Task;

namespace {

// The pause of a build task's restart, between its stop and its start.
constexpr unsigned kBuildRestartPauseMs = 500;

}  // namespace

FarmAutomation::FarmAutomation(Context& context, ServerLink& serverLink, FarmView& shown,
                               BuildTaskControl& building)
    : ctx(context),
      link(serverLink),
      view(shown),
      build(building),
      troopGrid(shown),
      exchange(context, serverLink, troopGrid) {
    FarmTimer = new QTimer(this);
    FarmTimer->setObjectName(QStringLiteral("FarmTimer"));
    FarmTimer->setInterval(1000);
}

FarmAutomation::~FarmAutomation() = default;

void FarmAutomation::StartTimer() {
    FarmTimer->start();
}

void FarmAutomation::StopTimer() {
    FarmTimer->stop();
}

void FarmAutomation::ClearFarmTasks() {
    tasks.Clear();
    view.farmEntriesChanged();
}

bool FarmAutomation::hasVillage(int v) const {
    GameState& state = ctx.state;
    return view.hasPage(v) && v < static_cast<int>(state.villages.size());
}

std::string FarmAutomation::villageName(int v) const {
    const GameState& state = ctx.state;
    if (v < 0 || v >= static_cast<int>(state.villages.size())) {
        return {};
    }
    return state.villages[v].name;
}

FarmTaskRows FarmAutomation::TaskRows(int v) const {
    FarmTaskRows rows;
    if (!view.hasPage(v)) {
        return rows;
    }
    const int last = view.rowCount(v, VillageGrid::FarmTasks) - 2;
    for (int r = 1; r <= last; ++r) {
        FarmRow row;
        for (int col = 0; col < kFarmColumns; ++col) {
            row[col] = view.cellText(v, VillageGrid::FarmTasks, col, r);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Task<void> FarmAutomation::GetArmyBClick(int v) {
    if (!hasVillage(v)) {
        co_return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        ctx.log.LogLine(kExchangeBusyLine);
        co_return;
    }
    co_await exchange.ReadVillageTroops(v);
}

void FarmAutomation::VillageArmyDblClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const int row = view.selectedRow(v, VillageGrid::Army);
    // The header row is never a unit: its "Всего" must not become the "Отправить" caption.
    if (row < 1 || row >= view.rowCount(v, VillageGrid::Army)) {
        return;
    }
    view.setCellText(v, VillageGrid::Army, 2, row, view.cellText(v, VillageGrid::Army, 1, row));
}

// Long: the probe is one exchange whose checks (task text, selected row, troop page, the
// server's answer, rows changed during the waits) must stay in the order the user meets them.
Task<void> FarmAutomation::AddFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        co_return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        ctx.log.LogLine(kExchangeBusyLine);
        co_return;
    }
    std::vector<std::string> sendColumn;
    for (int row = 1; row <= kTroopRows; ++row) {
        sendColumn.push_back(view.cellText(v, VillageGrid::Army, 2, row));
    }
    const MissionBoxes mission{view.isChecked(v, VillageBox::FarmPodkrep),
                               view.isChecked(v, VillageBox::FarmNapadenie),
                               view.isChecked(v, VillageBox::FarmNabeg)};
    const std::string taskText = BuildTaskText(sendColumn, mission);
    if (taskText.empty()) {
        ctx.log.LogLine(kNoTroopsLine);
        co_return;
    }
    const int rowCount = view.rowCount(v, VillageGrid::FarmTasks);
    const int r = view.selectedRow(v, VillageGrid::FarmTasks);
    if (r < 1 || r >= rowCount) {
        ctx.log.LogLine(kNoTaskRowLine);
        co_return;
    }
    // The target as the row holds it now; the user may go on typing during the waits.
    const FormTarget target = ProbeTarget(view.cellText(v, VillageGrid::FarmTasks, kFarmNameColumn, r),
                                          view.cellText(v, VillageGrid::FarmTasks, kFarmXColumn, r),
                                          view.cellText(v, VillageGrid::FarmTasks, kFarmYColumn, r));

    // "all" stands for the counts as last read; the probe does not read the troops again.
    std::string answer;
    const bool answered =
        co_await exchange.PostFirstStep(v, BuildTroopFields(ctx.state.villages[v], taskText), target, answer);
    if (!answered) {
        co_return;
    }
    const ConfirmationPage confirmation = ReadConfirmationPage(answer);
    util::NoteCutName(ctx.log, confirmation.name);
    util::NoteCutName(ctx.log, confirmation.player);
    if (confirmation.refused) {
        ctx.log.LogLine(kRefusedLine);
        co_return;
    }
    // Rows deleted or loaded during the waits: row r may now be another task, or none.
    if (view.rowCount(v, VillageGrid::FarmTasks) != rowCount) {
        ctx.log.LogLine(kTaskGridChangedLine);
        co_return;
    }
    view.setCellText(v, VillageGrid::FarmTasks, kFarmNameColumn, r, confirmation.name);
    view.setCellText(v, VillageGrid::FarmTasks, kFarmPlayerColumn, r, confirmation.player);
    view.setCellText(v, VillageGrid::FarmTasks, kFarmTravelTimeColumn, r, confirmation.travelTime);
    view.setCellText(v, VillageGrid::FarmTasks, kFarmTaskColumn, r, taskText);
    if (target.x.empty() || target.y.empty()) {
        // A target given by name: the scheduler needs coordinates, and the server's link to the
        // target names them. Without them the row stays as it is and the scheduler reports it.
        const LinkCoordinates at = CoordinatesFromLink(confirmation.targetLink);
        if (at.found) {
            view.setCellText(v, VillageGrid::FarmTasks, kFarmXColumn, r, std::to_string(at.x));
            view.setCellText(v, VillageGrid::FarmTasks, kFarmYColumn, r, std::to_string(at.y));
        }
    }
    if (r == rowCount - 1) {
        view.setRowCount(v, VillageGrid::FarmTasks, rowCount + 1);
    }
}

void FarmAutomation::DelFarmTaskClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const int r = view.selectedRow(v, VillageGrid::FarmTasks);
    if (r < 1 || r >= view.rowCount(v, VillageGrid::FarmTasks) - 1) {
        return;
    }
    // The rows below move up one, all six cells, and the grid loses its last row.
    view.removeRow(v, VillageGrid::FarmTasks, r);
}

void FarmAutomation::SaveFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    const FarmSaveReport report = SaveFarmTaskFiles(villageName(v), TaskRows(v));
    for (const std::string& line : report.logLines) {
        ctx.log.LogLine(line);
    }
}

void FarmAutomation::LoadFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    // Every village of the table: files one of them could have written are not another's.
    std::vector<std::string> tableNames;
    const GameState& state = ctx.state;
    for (int i = 0; i < state.villageCount && i < static_cast<int>(state.villages.size()); ++i) {
        tableNames.push_back(state.villages[i].name);
    }
    const FarmLoadReport report = LoadFarmTaskFiles(villageName(v), tableNames);
    for (const std::string& line : report.logLines) {
        ctx.log.LogLine(line);
    }
    // The header and row 1, which is the entry row unless a file fills it.
    view.setRowCount(v, VillageGrid::FarmTasks, 2);
    for (const FarmRow& row : report.rows) {
        const int last = view.rowCount(v, VillageGrid::FarmTasks) - 1;
        for (int col = 0; col < kFarmColumns; ++col) {
            view.setCellText(v, VillageGrid::FarmTasks, col, last, row[col]);
        }
        view.setRowCount(v, VillageGrid::FarmTasks, last + 2);
    }
}

void FarmAutomation::CheckBoxClick(int v, FarmCheckBox box) {
    if (!view.hasPage(v)) {
        return;
    }
    // The box has just been toggled by the user's click; the click counts as checking it.
    const FarmCheckBoxes now{view.isChecked(v, VillageBox::FarmPodkrep),
                             view.isChecked(v, VillageBox::FarmNapadenie),
                             view.isChecked(v, VillageBox::FarmNabeg), view.isChecked(v, VillageBox::SendCom),
                             view.isChecked(v, VillageBox::SendParal)};
    const FarmCheckBoxes after = ApplyCheckBoxClick(now, box, true);
    // A program's change of a box reports no click, so these changes start no further handler.
    view.setChecked(v, VillageBox::FarmPodkrep, after.farmPodkrep);
    view.setChecked(v, VillageBox::FarmNapadenie, after.farmNapadenie);
    view.setChecked(v, VillageBox::FarmNabeg, after.farmNabeg);
    view.setChecked(v, VillageBox::SendCom, after.sendCom);
    view.setChecked(v, VillageBox::SendParal, after.sendParal);
}

void FarmAutomation::SendArmyClick(int v) {
    if (!view.hasPage(v)) {
        return;
    }
    const int taskRows = view.rowCount(v, VillageGrid::FarmTasks) - 2;
    if (taskRows <= 0) {
        ctx.log.LogLine(kNoFarmTasksLine);
        return;
    }
    tasks.Append(MakeFarmEntries(v, taskRows, view.isChecked(v, VillageBox::SendCom),
                                 view.isChecked(v, VillageBox::SendParal), ctx.clock.now()));
    view.farmEntriesChanged();
}

void FarmAutomation::RestoreEntries(const std::vector<TFarmTask>& entries) {
    tasks.Append(entries);
    view.farmEntriesChanged();
}

void FarmAutomation::StopFarmClick(int v) {
    if (tasks.farmTaskCount() == 0) {
        return;
    }
    if (tasks.tickRunning()) {
        // The running tick skips the village's entries, removes them when its walk ends and
        // switches the farm timer on again itself; switched on here, a second tick would start
        // inside the waits of this one.
        tasks.StopVillage(v);
        return;
    }
    tasks.StopVillage(v);
    view.farmEntriesChanged();
    // A stop always leaves the timer running, so the remaining entries go on whatever state the
    // timer was in; the next interval counts from the stop.
    if (!link.pump.closing()) {
        FarmTimer->start();
    }
}

// The farm tick's steps, as FarmAutomation takes them.
class FarmAutomation::TickSteps : public FarmTickSteps {
public:
    explicit TickSteps(FarmAutomation& automation) : farm(automation) {}
    FarmTaskRows TaskRows(int32_t v) override { return farm.TaskRows(v); }
    std::string VillageName(int32_t v) override { return farm.villageName(v); }
    Task<void> SendTroops(int32_t v, SendableTask task) override {
        return farm.SendWithBuildTimerHeld(v, std::move(task));
    }
    Task<void> RestartBuildTask(int32_t v) override { return farm.RestartBuildTask(v); }
    void LogLine(std::string_view message) override { farm.ctx.log.LogLine(message); }
    void EntryDropped(std::string_view line) override { farm.view.notify(line); }
    void TroopsMoved(int32_t v, FarmAction action, const SendableTask& task) override {
        util::JournalEvent moved;
        moved.kind =
            action == FarmAction::Arrived ? util::JournalKind::FarmArrived : util::JournalKind::FarmReturned;
        moved.village = v;
        moved.villageName = farm.villageName(v);
        moved.subject = std::to_string(task.x) + "|" + std::to_string(task.y);
        moved.detail = task.taskText;
        farm.ctx.log.Record(std::move(moved));
    }
    void ShowEntry(size_t index, const TFarmTask&) override { farm.view.farmEntryChanged(index); }

private:
    FarmAutomation& farm;
};

Task<void> FarmAutomation::FarmTimerTimer() {
    if (link.pump.closing()) {
        co_return;
    }
    // An error that escaped the last tick left its drops and stops unannounced.
    view.farmEntriesChanged();
    if (tasks.farmTaskCount() == 0) {
        co_return;
    }
    // Never inside another exchange (a construction tick, a probe): this tick comes again at the
    // next interval.
    ExchangeHold hold(link.guard);
    if (!hold) {
        co_return;
    }
    const bool timerWasActive = FarmTimer->isActive();
    FarmTimer->stop();

    TickSteps steps(*this);
    co_await tasks.RunTick(ctx.clock, ctx.random, steps);
    // The entries that took a step were shown as they took it; the drops, and the stops pressed
    // during the tick, leave the list when the tick ends.
    view.farmEntriesChanged();
    // A close leaves the timer off; an error escaping the tick does not reach this line, and the
    // window's tick boundary switches the timer on again.
    if (timerWasActive && !link.pump.closing()) {
        FarmTimer->start();
    }
}

Task<void> FarmAutomation::SendWithBuildTimerHeld(int32_t villageIndex, SendableTask task) {
    const bool wasActive = build.HoldBuildTimer();
    // An error ends this send as a failed transfer would: the entry goes on as if sent (the answer
    // is never examined), so it is not retried every second, and the construction timer comes back.
    std::exception_ptr failure;
    try {
        co_await SendTroops(villageIndex, task.x, task.y, task.taskText);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string error = ErrorText(failure);
        ctx.log.LogLine(error);
        view.notify(error);
    }
    // Only a timer that ran comes back on: before the Initialization the construction timer stays
    // off.
    if (wasActive) {
        build.ResumeBuildTimer();
    }
}

Task<void> FarmAutomation::RestartBuildTask(int v) {
    if (!build.isRunning(v)) {
        co_return;
    }
    build.StopBuildClick(v);
    const bool waited = co_await exchange.PauseUnlessClosing(kBuildRestartPauseMs);
    if (!waited) {
        co_return;
    }
    build.StartBuildClick(v);
}

Task<void> FarmAutomation::SendTroops(int v, int32_t x, int32_t y, std::string taskText) {
    if (!hasVillage(v)) {
        co_return;
    }
    co_await exchange.SendTroops(v, x, y, std::move(taskText));
}

}  // namespace velmo::features
