#include "troops/FarmAutomation.h"

#include <exception>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QTimer>

#include "pages/Troops.h"
#include "session/ServerLink.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "troops/FarmFiles.h"
#include "troops/TroopFields.h"
#include "troops/TroopView.h"
#include "util/Clock.h"

namespace {

constexpr std::string_view kNoConnectionLine = "no connection...";
constexpr std::string_view kTroopPageFailedLine = "Ошибка получения страницы отправки войск";
constexpr std::string_view kProbePostFailedLine = "Ошибка отправки данных страницы отправки войск";
constexpr std::string_view kReloginFailedLine = "Войти игру не получилось";
constexpr std::string_view kTroopsReloginFailedLine =
    "Войти игру не получилось, следующая попытка через 5 мин";

// The pauses of one send, and the one of the probe and of a build task's restart.
constexpr unsigned kBeforeFirstPostMs = 300;
constexpr unsigned kBetweenPostsMs = 500;
constexpr unsigned kAfterSecondPostMs = 150;
constexpr unsigned kProbePauseMs = 500;
constexpr unsigned kBuildRestartPauseMs = 500;

constexpr int kStatusColumns = 4;

}  // namespace

FarmAutomation::FarmAutomation(TForm1& window, ServerLink& serverLink, BuildTaskHooks buildHooks)
    : form(window), link(serverLink), build(std::move(buildHooks)) {}

void FarmAutomation::Wire() {
    if (wired) {
        return;
    }
    wired = true;
    form.setVillageButtonHandler(kGetArmyButton, [this](int v) { GetArmyBClick(v); });
    form.setVillageButtonHandler(kAddFarmTaskButton, [this](int v) { AddFarmTaskClick(v); });
    form.setVillageButtonHandler(kDelFarmTaskButton, [this](int v) { DelFarmTaskClick(v); });
    form.setVillageButtonHandler(kSaveFarmTaskButton, [this](int v) { SaveFarmTaskClick(v); });
    form.setVillageButtonHandler(kLoadFarmTaskButton, [this](int v) { LoadFarmTaskClick(v); });
    form.setVillageButtonHandler(kSendArmyButton, [this](int v) { SendArmyClick(v); });
    form.setVillageButtonHandler(kStopFarmButton, [this](int v) { StopFarmClick(v); });
    form.setVillageGridDblClickHandler(kArmyGrid, [this](int v) { VillageArmyDblClick(v); });

    const std::pair<int, FarmCheckBox> boxes[] = {
        {kFarmPodkrepBox, FarmCheckBox::FarmPodkrep}, {kFarmNapadenieBox, FarmCheckBox::FarmNapadenie},
        {kFarmNabegBox, FarmCheckBox::FarmNabeg},     {kSendComBox, FarmCheckBox::SendCom},
        {kSendParalBox, FarmCheckBox::SendParal},
    };
    for (const auto& [slot, box] : boxes) {
        form.setVillageCheckBoxHandler(slot, [this, box = box](int v) { CheckBoxClick(v, box); });
    }

    farmTimerConnection = QObject::connect(form.FarmTimer, &QTimer::timeout, &form, [this] {
        form.RunTick("FarmTimerTimer", form.FarmTimer, [this] { FarmTimerTimer(); });
    });
}

FarmAutomation::~FarmAutomation() {
    if (!wired) {
        return;
    }
    QObject::disconnect(farmTimerConnection);
    for (int slot : {kGetArmyButton, kAddFarmTaskButton, kDelFarmTaskButton, kSaveFarmTaskButton,
                     kLoadFarmTaskButton, kSendArmyButton, kStopFarmButton}) {
        form.setVillageButtonHandler(slot, nullptr);
    }
    for (int slot : {kFarmPodkrepBox, kFarmNapadenieBox, kFarmNabegBox, kSendComBox, kSendParalBox}) {
        form.setVillageCheckBoxHandler(slot, nullptr);
    }
    form.setVillageGridDblClickHandler(kArmyGrid, nullptr);
}

void FarmAutomation::ClearFarmTasks() {
    tasks.Clear();
}

// ---- Helpers ----

bool FarmAutomation::hasVillage(int v) const {
    GameState& state = form.state();
    return form.registries().has(v) && v < static_cast<int>(state.villages.size());
}

std::string FarmAutomation::villageName(int v) const {
    const GameState& state = form.state();
    if (v < 0 || v >= static_cast<int>(state.villages.size())) {
        return {};
    }
    return state.villages[v].name;
}

FarmTaskRows FarmAutomation::TaskRows(int v) const {
    FarmTaskRows rows;
    if (!form.registries().has(v)) {
        return rows;
    }
    const StringGrid* grid = form.registries().grid(v, kFarmTaskGrid);
    for (int r = 1; r <= grid->rowCount() - 2; ++r) {
        FarmRow row;
        for (int col = 0; col < kFarmColumns; ++col) {
            row[col] = grid->cellText(col, r);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool FarmAutomation::FetchTroopPage(std::string& page, std::string_view fetchFailure,
                                    std::string_view reloginFailure) {
    GameState& state = form.state();
    if (!link.transport.GetPage(state.a2bUrl, state.dorf2Url, page)) {
        form.LogLine(fetchFailure);
        return false;
    }
    const LoginSettings settings = link.loginSettings ? link.loginSettings() : LoginSettings{};
    return ReloginIfNeeded(link.transport, state, settings, form.eventLog(), state.a2bUrl, state.dorf2Url,
                           page, reloginFailure) != ReloginResult::Failed;
}

bool FarmAutomation::Pause(unsigned ms) {
    Delay(ms, form.clock(), link.pump);
    // A close during the wait ends the operation: no further exchange starts while the program
    // winds down.
    return !link.pump.closing() && !form.closing();
}

// ---- Troops in the village ----

void FarmAutomation::GetArmyBClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        return;
    }
    GameState& state = form.state();
    if (state.villageCount > 1) {
        const LoginSettings settings = link.loginSettings ? link.loginSettings() : LoginSettings{};
        SwitchVillage(link.transport, state, v, "", settings, form.eventLog());
    }
    std::string page;
    if (!FetchTroopPage(page, kNoConnectionLine, kTroopsReloginFailedLine)) {
        return;
    }
    ReadTroops(page, state.villages[v]);
    ShowTroops(form, v);
}

void FarmAutomation::VillageArmyDblClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    StringGrid* grid = form.registries().grid(v, kArmyGrid);
    const int row = grid->selectedRow();
    // The header row is never a unit: its "Всего" must not become the "Отправить" caption.
    if (row < 1 || row >= grid->rowCount()) {
        return;
    }
    grid->setCell(2, row, grid->cell(1, row));
}

// ---- The task list ----

void FarmAutomation::AddFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    ExchangeHold hold(link.guard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        return;
    }
    const VillageRegistries& controls = form.registries();
    const StringGrid* army = controls.grid(v, kArmyGrid);
    StringGrid* taskGrid = controls.grid(v, kFarmTaskGrid);

    std::vector<std::string> sendColumn;
    for (int row = 1; row <= kTroopRows; ++row) {
        sendColumn.push_back(army->cellText(2, row));
    }
    const MissionBoxes mission{controls.checkBox(v, kFarmPodkrepBox)->isChecked(),
                               controls.checkBox(v, kFarmNapadenieBox)->isChecked(),
                               controls.checkBox(v, kFarmNabegBox)->isChecked()};
    const std::string taskText = BuildTaskText(sendColumn, mission);
    if (taskText.empty()) {
        form.LogLine(kNoTroopsLine);
        return;
    }
    const int rowCount = taskGrid->rowCount();
    const int r = taskGrid->selectedRow();
    if (r < 1 || r >= rowCount) {
        form.LogLine(kNoTaskRowLine);
        return;
    }
    // The target as the row holds it now; the user may go on typing during the waits.
    const FormTarget target =
        ProbeTarget(taskGrid->cellText(kFarmNameColumn, r), taskGrid->cellText(kFarmXColumn, r),
                    taskGrid->cellText(kFarmYColumn, r));

    GameState& state = form.state();
    // "all" stands for the counts as last read; the probe does not read the troops again.
    const FieldList troopFields = BuildTroopFields(state.villages[v], taskText);
    if (state.villageCount > 1) {
        const LoginSettings settings = link.loginSettings ? link.loginSettings() : LoginSettings{};
        SwitchVillage(link.transport, state, v, "", settings, form.eventLog());
    }
    std::string page;
    if (!FetchTroopPage(page, kTroopPageFailedLine, kReloginFailedLine)) {
        return;
    }
    std::string_view rest = page;
    const FieldList fields = BuildFirstForm(troopFields, CutHiddenInput(rest), target);
    if (!Pause(kProbePauseMs)) {
        return;
    }
    std::string answer;
    if (!link.transport.PostPage(state.a2bUrl, state.a2bUrl, fields, answer)) {
        form.LogLine(kProbePostFailedLine);
        return;
    }
    const ConfirmationPage confirmation = ReadConfirmationPage(answer);
    if (confirmation.refused) {
        form.LogLine(kRefusedLine);
        return;
    }
    // Rows deleted or loaded during the waits: row r may now be another task, or none.
    if (taskGrid->rowCount() != rowCount) {
        form.LogLine(kTaskGridChangedLine);
        return;
    }
    taskGrid->setCellText(kFarmNameColumn, r, confirmation.name);
    taskGrid->setCellText(kFarmPlayerColumn, r, confirmation.player);
    taskGrid->setCellText(kFarmTravelTimeColumn, r, confirmation.travelTime);
    taskGrid->setCellText(kFarmTaskColumn, r, taskText);
    if (target.x.empty() || target.y.empty()) {
        // A target given by name: the scheduler needs coordinates, and the server's link to the
        // target names them. Without them the row stays as it is and the scheduler reports it.
        const LinkCoordinates at = CoordinatesFromLink(confirmation.targetLink);
        if (at.found) {
            taskGrid->setCellText(kFarmXColumn, r, std::to_string(at.x));
            taskGrid->setCellText(kFarmYColumn, r, std::to_string(at.y));
        }
    }
    if (r == rowCount - 1) {
        taskGrid->setRowCount(rowCount + 1);
    }
}

void FarmAutomation::DelFarmTaskClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    StringGrid* grid = form.registries().grid(v, kFarmTaskGrid);
    const int r = grid->selectedRow();
    if (r < 1 || r >= grid->rowCount() - 1) {
        return;
    }
    // The rows below move up one, all six cells, and the grid loses its last row.
    grid->removeRow(r);
}

void FarmAutomation::SaveFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    const FarmSaveReport report = SaveFarmTaskFiles(villageName(v), TaskRows(v));
    for (const std::string& line : report.logLines) {
        form.LogLine(line);
    }
}

void FarmAutomation::LoadFarmTaskClick(int v) {
    if (!hasVillage(v)) {
        return;
    }
    // Every village of the table: files one of them could have written are not another's.
    std::vector<std::string> tableNames;
    const GameState& state = form.state();
    for (int i = 0; i < state.villageCount && i < static_cast<int>(state.villages.size()); ++i) {
        tableNames.push_back(state.villages[i].name);
    }
    const FarmLoadReport report = LoadFarmTaskFiles(villageName(v), tableNames);
    for (const std::string& line : report.logLines) {
        form.LogLine(line);
    }
    StringGrid* grid = form.registries().grid(v, kFarmTaskGrid);
    // The header and row 1, which is the entry row unless a file fills it.
    grid->setRowCount(2);
    for (const FarmRow& row : report.rows) {
        const int last = grid->rowCount() - 1;
        for (int col = 0; col < kFarmColumns; ++col) {
            grid->setCellText(col, last, row[col]);
        }
        grid->setRowCount(last + 2);
    }
}

void FarmAutomation::CheckBoxClick(int v, FarmCheckBox box) {
    if (!form.registries().has(v)) {
        return;
    }
    const VillageRegistries& controls = form.registries();
    QCheckBox* podkrep = controls.checkBox(v, kFarmPodkrepBox);
    QCheckBox* napadenie = controls.checkBox(v, kFarmNapadenieBox);
    QCheckBox* nabeg = controls.checkBox(v, kFarmNabegBox);
    QCheckBox* sendCom = controls.checkBox(v, kSendComBox);
    QCheckBox* sendParal = controls.checkBox(v, kSendParalBox);
    // The box has just been toggled by the user's click; the click counts as checking it.
    const FarmCheckBoxes now{podkrep->isChecked(), napadenie->isChecked(), nabeg->isChecked(),
                             sendCom->isChecked(), sendParal->isChecked()};
    const FarmCheckBoxes after = ApplyCheckBoxClick(now, box, true);
    // setChecked emits no clicked signal, so these changes start no further handler.
    podkrep->setChecked(after.farmPodkrep);
    napadenie->setChecked(after.farmNapadenie);
    nabeg->setChecked(after.farmNabeg);
    sendCom->setChecked(after.sendCom);
    sendParal->setChecked(after.sendParal);
}

// ---- The scheduler ----

void FarmAutomation::SendArmyClick(int v) {
    if (!form.registries().has(v)) {
        return;
    }
    const VillageRegistries& controls = form.registries();
    const int taskRows = controls.grid(v, kFarmTaskGrid)->rowCount() - 2;
    if (taskRows <= 0) {
        form.LogLine(kNoFarmTasksLine);
        return;
    }
    tasks.Append(MakeFarmEntries(v, taskRows, controls.checkBox(v, kSendComBox)->isChecked(),
                                 controls.checkBox(v, kSendParalBox)->isChecked(), form.clock().now()));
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
    form.FarmTimer->stop();
    tasks.StopVillage(v);
    // A stop always leaves the timer running, so the remaining entries go on whatever state the
    // timer was in.
    if (!form.closing()) {
        form.FarmTimer->start();
    }
}

void FarmAutomation::FarmTimerTimer() {
    if (form.closing()) {
        return;
    }
    StringGrid* status = form.StringGrid6;
    status->setRowCount(tasks.farmTaskCount() + 2);
    if (tasks.farmTaskCount() == 0) {
        for (int col = 0; col < kStatusColumns; ++col) {
            status->setCell(col, 1, QString());
        }
        return;
    }
    // Never inside another exchange (a construction tick, a probe): this tick comes again at the
    // next interval.
    ExchangeHold hold(link.guard);
    if (!hold) {
        return;
    }
    const bool timerWasActive = form.FarmTimer->isActive();
    form.FarmTimer->stop();

    FarmTickHooks hooks;
    hooks.taskRows = [this](int32_t v) { return TaskRows(v); };
    hooks.villageName = [this](int32_t v) { return villageName(v); };
    hooks.sendTroops = [this](int32_t v, const SendableTask& task) { SendWithBuildTimerHeld(v, task); };
    hooks.restartBuildTask = [this](int32_t v) { RestartBuildTask(v); };
    hooks.logLine = [this](std::string_view message) { form.LogLine(message); };
    hooks.entryDropped = [this](std::string_view line) { form.Notify(line); };
    hooks.showEntry = [this](size_t index, const TFarmTask& entry) { ShowFarmEntry(index, entry); };
    tasks.RunTick(form.clock(), form.random(), hooks);

    ShowFarmStatus();
    // A close leaves the timer off; an error escaping the tick does not reach this line, and the
    // window's tick boundary switches the timer on again.
    if (timerWasActive && !form.closing()) {
        form.FarmTimer->start();
    }
}

void FarmAutomation::SendWithBuildTimerHeld(int32_t villageIndex, const SendableTask& task) {
    QTimer* buildTimer = form.BuildTimer;
    const bool wasActive = buildTimer->isActive();
    buildTimer->stop();
    // An error ends this send as a failed transfer would: the entry goes on as if sent (the answer
    // is never examined), so it is not retried every second, and the construction timer comes back.
    if (const std::optional<std::string> error =
            CaughtError([&] { SendTroops(villageIndex, task.x, task.y, task.taskText); })) {
        form.LogAndNotify(*error);
    }
    // Only a timer that ran comes back on: before the Initialization the construction timer stays
    // off.
    if (wasActive && !form.closing()) {
        buildTimer->start();
    }
}

void FarmAutomation::RestartBuildTask(int v) {
    if (!build.isRunning || !build.isRunning(v)) {
        return;
    }
    if (build.stopBuildClick) {
        build.stopBuildClick(v);
    }
    if (!Pause(kBuildRestartPauseMs)) {
        return;
    }
    if (build.startBuildClick) {
        build.startBuildClick(v);
    }
}

void FarmAutomation::ShowFarmEntry(size_t index, const TFarmTask& entry) {
    const auto cells = FarmStatusRow(entry, villageName(entry.villageIndex));
    const int row = static_cast<int>(index) + 1;
    for (int col = 0; col < kStatusColumns; ++col) {
        form.StringGrid6->setCellText(col, row, cells[col]);
    }
}

void FarmAutomation::ShowFarmStatus() {
    // Drops and stops of this tick have reordered the list: every row is written anew.
    const std::vector<TFarmTask>& entries = tasks.farmTasks();
    form.StringGrid6->setRowCount(static_cast<int>(entries.size()) + 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        ShowFarmEntry(i, entries[i]);
    }
    const int spare = static_cast<int>(entries.size()) + 1;
    for (int col = 0; col < kStatusColumns; ++col) {
        form.StringGrid6->setCell(col, spare, QString());
    }
}

void FarmAutomation::SendTroops(int v, int32_t x, int32_t y, const std::string& taskText) {
    if (!hasVillage(v) || link.pump.closing() || form.closing()) {
        return;
    }
    GameState& state = form.state();
    if (state.villageCount > 1) {
        const LoginSettings settings = link.loginSettings ? link.loginSettings() : LoginSettings{};
        SwitchVillage(link.transport, state, v, state.dorf1Url, settings, form.eventLog());
    }
    std::string page;
    if (!FetchTroopPage(page, kTroopPageFailedLine, kReloginFailedLine)) {
        return;
    }
    // "all" counts the troops that stand in the village at this moment.
    ReadTroops(page, state.villages[v]);
    ShowTroops(form, v);
    std::string_view rest = page;
    FieldList fields =
        BuildFirstForm(BuildTroopFields(state.villages[v], taskText), CutHiddenInput(rest), TargetAt(x, y));
    if (!Pause(kBeforeFirstPostMs)) {
        return;
    }
    std::string confirmation;
    if (!link.transport.PostPage(state.a2bUrl, state.a2bUrl, fields, confirmation)) {
        form.LogLine(kNoConnectionLine);
        return;
    }
    if (!Pause(kBetweenPostsMs)) {
        return;
    }
    fields = BuildSecondForm(ReadHiddenInputs(confirmation, kSecondFormHiddenInputs));
    // The answer to the second step is not examined: every call counts as a send made.
    std::string ignored;
    link.transport.PostPage(state.a2bUrl, state.a2bUrl, fields, ignored);
    Pause(kAfterSecondPostMs);
}
