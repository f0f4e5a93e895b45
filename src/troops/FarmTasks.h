#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "troops/FarmRow.h"
#include "util/Task.h"

namespace velmo::util {
class Clock;
class Random;
}  // namespace velmo::util

namespace velmo::troops {

// The farm scheduler's decisions: the entries it keeps, the step an entry takes when it comes due,
// the texts it reports, and the check-box groups of a village's farm page. The tick itself
// (FarmTaskList::RunTick) walks the list and awaits the rest of the program for the server work, so the
// window code only moves data between its controls and these functions.

enum class FarmSendMode : int32_t {
    Sequential = 0,  // one entry walks all task rows in turn
    Individual = 1,  // one entry per task row
};

enum class FarmPhase : int32_t {
    WaitingStart = 0,
    MovingToTarget = 1,
    Returning = 2,
};

// A task row read for a step: everything a send needs, converted.
struct SendableTask {
    std::string target;
    int32_t x = 0;
    int32_t y = 0;
    double travelDays = 0;
    std::string taskText;

    bool operator==(const SendableTask&) const = default;
};

// One scheduled sending.
struct TFarmTask {
    int32_t villageIndex = 0;
    double dueTime = 0;  // days; the entry needs attention once now is strictly later
    FarmSendMode sendMode = FarmSendMode::Sequential;
    FarmPhase phase = FarmPhase::WaitingStart;
    int32_t row = 1;       // 1-based task row in hand
    int32_t rowCount = 0;  // task rows when the entry was made
    std::string target;    // column 0 of the task row, as last read
    // The task as the troops under way were sent: their arrival and return are timed and reported
    // by it when the row has been deleted or spoilt meanwhile.
    SendableTask sent;
    // Rows a Sequential entry has reported as skipped and not sent since; each is reported once.
    std::vector<int32_t> skippedRows;

    bool operator==(const TFarmTask&) const = default;
};

inline constexpr std::string_view kNoFarmTasksLine = "Нет заданий на фарм";

// "Ожидание запуска", "Движение до цели", "Вовращение назад" (the last as the window has always
// spelled it; users search their logs for it).
std::string_view FarmStatusText(FarmPhase phase);

// The four cells of an entry's row in the status grid: village name, due time of day, target,
// status text.
std::array<std::string, 4> FarmStatusRow(const TFarmTask& entry, std::string_view villageName);

// The entries SendArmy appends for a village with `taskRowCount` task rows: one Sequential entry
// when `sendCom` is checked, one Individual entry per row when `sendParal` is checked, all due at
// `now`. None when there are no task rows; the caller then logs kNoFarmTasksLine.
std::vector<TFarmTask> MakeFarmEntries(int32_t villageIndex, int32_t taskRowCount, bool sendCom,
                                       bool sendParal, double now);

// A task row checked for a step. `problem` says why the row cannot be sent (empty when it can):
// the row no longer exists, X or Y is not an integer, or the travel time is no time of day.
struct FarmRowCheck {
    SendableTask task;
    std::string problem;
    bool sendable() const { return problem.empty(); }
};

// Reads task row `row` (1-based) of `rows`. X and Y are decimal integers (blanks around them
// allowed); the travel time is read as TimeFromText reads it, so "0:05:23 ч." is five minutes and
// 23 seconds and an empty cell is no wait at all.
FarmRowCheck ReadFarmTaskRow(const FarmTaskRows& rows, int32_t row);

// The line logged once when an entry is dropped because its row cannot be sent.
std::string FarmDropLine(std::string_view villageName, int32_t row, std::string_view problem);
// The line logged once when a Sequential entry passes over a row that cannot be sent.
std::string FarmSkipLine(std::string_view villageName, int32_t row, std::string_view problem);
// The line logged when a Sequential entry finds no row of its list that can be sent.
std::string FarmNoSendableRowLine(std::string_view villageName);

enum class FarmAction {
    NotDue,    // nothing to do this tick
    Send,      // send `task`, then finish with CompleteSend
    Arrived,   // troops reached the target
    Returned,  // troops are back; restart the village's build task if it is running
    Drop,      // nothing can be sent: log and remove the entry
};

// What one step of an entry does. `next` is the entry after the step (for Send its due time counts
// from `now`; CompleteSend recounts it from the end of the exchange). `logLine` is the message to
// log, empty for NotDue; `skipLines` come before it, one for each row first found unsendable.
struct FarmStep {
    FarmAction action = FarmAction::NotDue;
    TFarmTask next;
    SendableTask task;
    std::string logLine;
    std::vector<std::string> skipLines;
};

// The state machine: an entry due at `now` (now strictly later than its dueTime) takes one step.
// WaitingStart sends and waits one travel time, MovingToTarget logs the arrival and waits one
// travel time more, Returning moves a Sequential entry to its next row (back to 1 after rowCount)
// and waits 15 to 34 seconds. The row is read afresh at every step; while the troops are under
// way, a row that can no longer be read leaves them to be timed and reported as they were sent.
// A Sequential entry whose row cannot be sent goes on to the next row of its list that can; it is
// dropped only when none can, and an Individual entry when its own row cannot.
FarmStep PlanFarmStep(const TFarmTask& entry, double now, const FarmTaskRows& rows,
                      std::string_view villageName, util::Random& random);

// The entry after a send that ended at `nowAfterSend`: the travel time counts from then.
TFarmTask CompleteSend(const FarmStep& step, double nowAfterSend);

// What a farm tick needs from the rest of the program. SendTroops and RestartBuildTask wait on the
// event loop, so a stop or a new SendArmy may reach the list while they run.
class FarmTickSteps {
public:
    virtual ~FarmTickSteps() = default;
    virtual FarmTaskRows TaskRows(int32_t villageIndex) = 0;
    virtual std::string VillageName(int32_t villageIndex) = 0;
    // SendTroops with the construction timer held off for its length.
    virtual util::Task<void> SendTroops(int32_t villageIndex, SendableTask task) = 0;
    // Stops and starts again the village's build task, when it is running.
    virtual util::Task<void> RestartBuildTask(int32_t villageIndex) = 0;
    virtual void LogLine(std::string_view message) = 0;
    // Told that the troops of `task` reached their target (Arrived) or came back (Returned), as
    // their travel time counts it: the program times them, it does not see them on the server.
    virtual void TroopsMoved(int32_t villageIndex, FarmAction action, const SendableTask& task) = 0;
    // Told of an entry dropped from the list, with its logged line.
    virtual void EntryDropped(std::string_view line) = 0;
    // Shows entry `index` as it stands after its step: the window's status row.
    virtual void ShowEntry(size_t index, const TFarmTask& entry) = 0;
};

// The program's farm entries (farmTasks) in the order made. A stop or a SendArmy that arrives while
// a tick runs never disturbs the walk: new entries wait for the next tick, a stop takes effect at
// once for entries not yet visited and, when the tick ends, removes the village's entries that
// were in the list when it was pressed; entries made after it stay.
class FarmTaskList {
public:
    const std::vector<TFarmTask>& farmTasks() const { return entries; }
    int32_t farmTaskCount() const { return static_cast<int32_t>(entries.size()); }
    bool tickRunning() const { return ticking; }

    void Append(const std::vector<TFarmTask>& made);
    // StopFarm: removes the village's entries by moving the last entry into each gap, so the other
    // villages' entries stay, possibly in another order.
    void StopVillage(int32_t villageIndex);
    // Initialization empties the list; inside a tick the rest of the walk is skipped and the
    // entries made before the clear are removed when the tick ends.
    void Clear();

    // One farm tick: every entry that was in the list when the tick began and is due at the
    // clock's now takes one step. An entry whose row cannot be sent is logged and dropped
    // without ending the tick. The list, the clock, the generator and `steps` outlive the task.
    util::Task<void> RunTick(const util::Clock& clock, util::Random& random, FarmTickSteps& steps);

private:
    // Whether a stop or clear pressed during the running tick applies to entry `index`.
    bool stoppedDuringTick(size_t index) const;
    void RemoveVillage(int32_t villageIndex);

    // A stop or clear pressed during a tick: it applies to the first `entriesBefore` entries,
    // those in the list when it was pressed (the list only grows during a tick).
    struct PendingStop {
        int32_t villageIndex;
        size_t entriesBefore;
    };

    std::vector<TFarmTask> entries;
    bool ticking = false;
    size_t clearBefore = 0;
    std::vector<PendingStop> pendingStops;
};

// The two exclusive groups of a village's farm page.
struct FarmCheckBoxes {
    bool farmPodkrep = false;
    bool farmNapadenie = false;
    bool farmNabeg = true;
    bool sendCom = true;
    bool sendParal = false;
};

enum class FarmCheckBox { FarmPodkrep, FarmNapadenie, FarmNabeg, SendCom, SendParal };

// The boxes after a click on `clicked`. Only a user's click counts (the box holds the input focus):
// it checks that box and unchecks the others of its group, so a click on the checked box leaves it
// checked. Changes the program makes to a box (no focus) leave the state as it is.
FarmCheckBoxes ApplyCheckBoxClick(FarmCheckBoxes boxes, FarmCheckBox clicked, bool clickedHasFocus);

}  // namespace velmo::troops
