#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "exchange/TroopExchange.h"
#include "features/BuildTaskControl.h"
#include "features/FarmView.h"
#include "features/TroopView.h"
#include "troops/FarmRow.h"
#include "troops/FarmTasks.h"
#include "util/Context.h"
#include "util/Task.h"

class QTimer;

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::features {

using troops::FarmCheckBox;
using troops::FarmRow;
using troops::FarmTaskList;
using troops::FarmTaskRows;
using troops::SendableTask;
using troops::TFarmTask;

// The running half of troop dispatch: the commands of the "Отправка войск" page of every village,
// the farm timer's tick and the troop-sending exchange with the server. It owns the farm timer; the
// program's wiring table connects it and the commands to the window. The decisions
// (task text, forms, the farm state machine, the task files) live in TroopFields, FarmTasks and
// FarmFiles; this class moves data between them, the village's controls and the server.
//
// Exchanges. GetArmyB and AddFarmTask talk to the server (through TroopExchange): they are tasks
// that hold the exchange guard for their whole length, and a press while another exchange runs is
// refused with a log line. The farm tick holds the guard for its whole length too, so it never runs
// inside a construction tick nor one inside it; a tick that finds the guard held does nothing and
// comes again at its next interval. Everything else (the task grid, the check boxes, SendArmy,
// StopFarm, the files) only changes state and runs at any time, also during the waits of a running
// exchange.
class FarmAutomation : public QObject {
public:
    // Lives no longer than the context, the link, the view and the build task control it is given.
    // `building` is the construction automation, whose tasks a farm cycle restarts and whose timer
    // a send holds off.
    FarmAutomation(util::Context& context, session::ServerLink& link, FarmView& view,
                   BuildTaskControl& building);
    ~FarmAutomation() override;
    FarmAutomation(const FarmAutomation&) = delete;
    FarmAutomation& operator=(const FarmAutomation&) = delete;

    // "FarmTimer": the farm tick, every second once the Initialization has run.
    QTimer* FarmTimer = nullptr;
    // The end of the Initialization: the farm timer runs.
    void StartTimer();
    // Closing: no tick may start another exchange.
    void StopTimer();

    // Initialization: the farm list starts empty. Inside a running tick the rest of its walk is
    // skipped and the list is emptied when the tick ends.
    void ClearFarmTasks();

    // "Получить сведения об армии": reads the troop page of village v into its troop table and grid.
    util::Task<void> GetArmyBClick(int v);
    // Double click on the troop grid: the selected unit row's "Отправить" cell takes its "Всего".
    void VillageArmyDblClick(int v);

    // "Добавить/изменить задание": probes the target of the selected task row with the first step
    // of the sending form and writes name, player, travel time and task text into the row. A row
    // given by name only gets X and Y from the target link of the server's answer when it carries
    // them. The entry row that becomes a task gets a new entry row below it.
    util::Task<void> AddFarmTaskClick(int v);
    // "Удалить задание": removes the selected task row; the header and the entry row stay.
    void DelFarmTaskClick(int v);
    // "Сохранить" / "Загрузить": the task rows to and from the files in "farm".
    void SaveFarmTaskClick(int v);
    void LoadFarmTaskClick(int v);

    // The two exclusive groups of check boxes; each acts on a user's click of the box only (the
    // window calls it from the box's clicked signal, which programmatic changes never emit).
    void CheckBoxClick(int v, FarmCheckBox box);

    // "Отправить всех": entries for the village's task rows, sequential and/or individual.
    void SendArmyClick(int v);
    // "Остановить все задания на фарм": removes the village's entries (after the walk, when a tick
    // is running) and switches the farm timer on, also when an error had left it off (a running
    // tick does that itself when it ends). Troops already under way are not recalled.
    void StopFarmClick(int v);
    // The farm timer's tick: every due entry takes one step (send, arrival, return).
    util::Task<void> FarmTimerTimer();

    // The two-step exchange on a2b.php that sends the troops of a task of village v to (x, y).
    // Reports only by log lines. The caller holds the exchange guard.
    util::Task<void> SendTroops(int v, int32_t x, int32_t y, std::string taskText);

    // The farm entries (farmTasks) in the order made.
    const std::vector<TFarmTask>& farmTasks() const { return tasks.farmTasks(); }
    // Entries kept from an earlier run join the list as they were, each at its own due time, and
    // the farm status list shows them at once.
    void RestoreEntries(const std::vector<TFarmTask>& entries);

private:
    class TickSteps;

    bool hasVillage(int v) const;
    std::string villageName(int v) const;
    // Rows 1 .. R-2 of village v's task grid.
    FarmTaskRows TaskRows(int v) const;
    util::Task<void> SendWithBuildTimerHeld(int32_t villageIndex, SendableTask task);
    util::Task<void> RestartBuildTask(int v);

    util::Context& ctx;
    session::ServerLink& link;
    FarmView& view;
    BuildTaskControl& build;
    TroopGridView troopGrid;
    exchange::TroopExchange exchange;
    FarmTaskList tasks;
};

// Logged when AddFarmTask is pressed while no task row or entry row is selected.
inline constexpr std::string_view kNoTaskRowLine = "Не выбрана строка задания";
// Logged when the task grid changed its rows while a probe waited for the server; the answer is
// not written, since the selected row may now hold another task.
inline constexpr std::string_view kTaskGridChangedLine =
    "Список заданий изменился во время проверки, задание не записано";

}  // namespace velmo::features
