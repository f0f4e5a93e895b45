/*
 * Drives the timed cycle of farm sendings: wait, send, arrive, return, wait again. PlanFarmStep
 * works out one step from an entry, the time and the current task rows without touching the list;
 * FarmTaskList::RunTick carries it out through FarmTickSteps and stores the new entry. Since sends
 * are awaited, stops, clears and new entries can reach the list in mid-walk. The `ticking` flag
 * makes StopVillage and Clear only record their request, which the tick applies at its end. Times
 * are in days, so a travel time is added to `now` directly.
 */
#include "troops/FarmTasks.h"

#include <algorithm>

#include "util/Clock.h"
#include "util/Text.h"

namespace velmo::troops {

using namespace util;

namespace {

constexpr std::string_view kRowGone = "такой строки в списке заданий больше нет";
constexpr std::string_view kNotCoordinates = "X и Y должны быть целыми числами";
constexpr std::string_view kNotTravelTime = "время до цели должно быть временем меньше 24 часов";

// The pause after the troops' return before the next send: 15 to 34 seconds.
constexpr int kReturnPauseSpread = 20;

// Strips spaces and tabs only and returns a view into `text`, which must outlive it. A text of
// nothing but blanks gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Coordinates(const SendableTask& task) {
    return std::to_string(task.x) + "," + std::to_string(task.y);
}

std::string SendLine(std::string_view villageName, const SendableTask& task) {
    return "Отправка войск в Деревне:" + std::string(villageName) +
           " По координатам(x,y):" + Coordinates(task) + " задание:" + task.taskText +
           " Время до цели:" + TimeText(task.travelDays);
}

std::string ArrivalLine(std::string_view villageName, const SendableTask& task) {
    return "Войска из деревни:" + std::string(villageName) + " дошли до координат(x,y):" + Coordinates(task) +
           " задание:" + task.taskText + " Время возврата:" + TimeText(task.travelDays);
}

std::string ReturnLine(std::string_view villageName, const SendableTask& task) {
    return "Войска из деревни:" + std::string(villageName) + " по заданию(x,y):" + Coordinates(task) +
           " задание:" + task.taskText + " вернулись и ожидают отправки на следующее задание.";
}

void LogAll(FarmTickSteps& steps, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        steps.LogLine(line);
    }
}

}  // namespace

std::string_view FarmStatusText(FarmPhase phase) {
    switch (phase) {
        case FarmPhase::WaitingStart:
            return "Ожидание запуска";
        case FarmPhase::MovingToTarget:
            return "Движение до цели";
        case FarmPhase::Returning:
            return "Вовращение назад";
    }
    // Reached for a value outside the three enumerators, which the enum's fixed underlying type
    // allows.
    return {};
}

std::array<std::string, 4> FarmStatusRow(const TFarmTask& entry, std::string_view villageName) {
    return {std::string(villageName), TimeText(entry.dueTime), entry.target,
            std::string(FarmStatusText(entry.phase))};
}

std::vector<TFarmTask> MakeFarmEntries(int32_t villageIndex, int32_t taskRowCount, bool sendCom,
                                       bool sendParal, double now) {
    std::vector<TFarmTask> made;
    if (taskRowCount <= 0) {
        return made;
    }
    // The phase keeps its default, WaitingStart. `rowCount` is a snapshot: a Sequential entry goes
    // on walking this many rows when the list later grows or shrinks.
    const auto entry = [&](FarmSendMode mode, int32_t row) {
        TFarmTask one;
        one.villageIndex = villageIndex;
        // Due means strictly later than this, so the first step needs a tick whose clock has moved
        // past `now`.
        one.dueTime = now;
        one.sendMode = mode;
        one.row = row;
        one.rowCount = taskRowCount;
        return one;
    };
    // The flags are handled independently: with both set and three task rows, four entries are
    // made.
    if (sendCom) {
        made.push_back(entry(FarmSendMode::Sequential, 1));
    }
    if (sendParal) {
        for (int32_t k = 1; k <= taskRowCount; ++k) {
            made.push_back(entry(FarmSendMode::Individual, k));
        }
    }
    return made;
}

FarmRowCheck ReadFarmTaskRow(const FarmTaskRows& rows, int32_t row) {
    FarmRowCheck check;
    // Entries keep their row number between ticks while the list may shrink, so the number is
    // checked before it is used as an index.
    if (row < 1 || row > static_cast<int32_t>(rows.size())) {
        check.problem = kRowGone;
        return check;
    }
    const FarmRow& cells = rows[row - 1];
    // The texts are filled in before the checks, and x may be set when y fails, so `task` is
    // complete only if sendable() is true.
    check.task.target = cells[kFarmNameColumn];
    check.task.taskText = cells[kFarmTaskColumn];
    const std::string_view xText = TrimBlanks(cells[kFarmXColumn]);
    const std::string_view yText = TrimBlanks(cells[kFarmYColumn]);
    try {
        // An empty cell fails here too: a target typed by name has no coordinates to send to.
        check.task.x = StrictIntFromText(xText);
        check.task.y = StrictIntFromText(yText);
    } catch (const ConversionError&) {
        check.problem = kNotCoordinates;
        return check;
    }
    try {
        check.task.travelDays = TimeFromText(cells[kFarmTravelTimeColumn]);
    } catch (const ConversionError&) {
        check.problem = kNotTravelTime;
    }
    return check;
}

std::string FarmDropLine(std::string_view villageName, int32_t row, std::string_view problem) {
    return "Деревня: " + std::string(villageName) + ". Задание на фарм в строке " + std::to_string(row) +
           " снято: " + std::string(problem);
}

std::string FarmSkipLine(std::string_view villageName, int32_t row, std::string_view problem) {
    return "Деревня: " + std::string(villageName) + ". Строка " + std::to_string(row) +
           " списка заданий на фарм пропущена: " + std::string(problem);
}

std::string FarmNoSendableRowLine(std::string_view villageName) {
    return "Деревня: " + std::string(villageName) +
           ". Задание на фарм снято: в списке заданий нет строки, которую можно отправить";
}

namespace {

// The send step of an entry in WaitingStart: its own row, or for a Sequential entry the first row
// after it, in walking order, that can be sent.
FarmStep PlanSend(const TFarmTask& entry, double now, const FarmTaskRows& rows,
                  std::string_view villageName) {
    FarmStep step;
    step.next = entry;
    // With a `rowCount` of zero or less the entry is handled like an Individual one, which also
    // keeps the modulo below from dividing by zero.
    const bool sequential = entry.sendMode == FarmSendMode::Sequential && entry.rowCount > 0;
    const int32_t tries = sequential ? entry.rowCount : 1;
    // Refers into step.next, so the changes to the skip list are kept once the caller stores that
    // entry.
    std::vector<int32_t>& skipped = step.next.skippedRows;
    for (int32_t k = 0; k < tries; ++k) {
        // k = 0 tries the entry's own row first, then the walk wraps: from row 3 of 3 the tries
        // are 3, 1, 2. Adding rowCount before the second modulo keeps the result in 1..rowCount
        // even for a row below 1: row 0 of 3 gives 3.
        const int32_t row = sequential
                                ? ((entry.row - 1 + k) % entry.rowCount + entry.rowCount) % entry.rowCount + 1
                                : entry.row;
        const FarmRowCheck check = ReadFarmTaskRow(rows, row);
        if (check.sendable()) {
            // A row that is sent leaves the skip list, so if it becomes unsendable again later it
            // is reported again.
            skipped.erase(std::remove(skipped.begin(), skipped.end(), row), skipped.end());
            step.action = FarmAction::Send;
            step.task = check.task;
            step.logLine = SendLine(villageName, check.task);
            // The row really sent becomes the row in hand, so the later arrival, return and move
            // to the next row count from it and not from the skipped one.
            step.next.row = row;
            step.next.target = check.task.target;
            // Kept so that arrival and return can still be timed and reported if the row
            // disappears meanwhile.
            step.next.sent = check.task;
            // Provisional: CompleteSend replaces it once the send has ended.
            step.next.dueTime = now + check.task.travelDays;
            step.next.phase = FarmPhase::MovingToTarget;
            return step;
        }
        // Also taken by a Sequential entry with a single row, which then gets the drop line with
        // the reason instead of a skip line.
        if (tries == 1) {
            // The entry's only row: its own reason is the whole story.
            step.action = FarmAction::Drop;
            step.logLine = FarmDropLine(villageName, row, check.problem);
            return step;
        }
        // Without this check an unsendable row would be logged again on each round of the list.
        if (std::find(skipped.begin(), skipped.end(), row) == skipped.end()) {
            skipped.push_back(row);
            step.skipLines.push_back(FarmSkipLine(villageName, row, check.problem));
        }
    }
    // Reached when a full round found nothing to send. Rows reported in an earlier round add no
    // new skip line, so `skipLines` may be empty here.
    step.action = FarmAction::Drop;
    step.logLine = FarmNoSendableRowLine(villageName);
    return step;
}

}  // namespace

FarmStep PlanFarmStep(const TFarmTask& entry, double now, const FarmTaskRows& rows,
                      std::string_view villageName, Random& random) {
    // An entry due exactly at `now` still waits, and so does one whose comparison involves a NaN.
    // The default action of FarmStep is NotDue.
    if (!(now > entry.dueTime)) {
        FarmStep notDue;
        notDue.next = entry;
        return notDue;
    }
    if (entry.phase == FarmPhase::WaitingStart) {
        return PlanSend(entry, now, rows, villageName);
    }
    FarmStep step;
    step.next = entry;
    // The troops are under way: a row probed again takes effect, but one deleted or spoilt since
    // the send cannot stop them coming back.
    const FarmRowCheck check = ReadFarmTaskRow(rows, entry.row);
    // An edited row that is still valid sets the remaining travel time and the log text;
    // `next.sent` keeps the task as it was sent.
    step.task = check.sendable() ? check.task : entry.sent;
    step.next.target = step.task.target;
    if (entry.phase == FarmPhase::MovingToTarget) {
        step.action = FarmAction::Arrived;
        step.logLine = ArrivalLine(villageName, step.task);
        // The way back takes one travel time more, counted from the tick that noticed the arrival,
        // so a late tick moves the return as well.
        step.next.dueTime = now + step.task.travelDays;
        step.next.phase = FarmPhase::Returning;
        return step;
    }
    step.action = FarmAction::Returned;
    if (entry.sendMode == FarmSendMode::Sequential) {
        // Wraps by the snapshot count: with rowCount 3, row 2 goes to 3 and row 3 to 1. An
        // Individual entry keeps its row and repeats it.
        step.next.row = entry.row + 1 > entry.rowCount ? 1 : entry.row + 1;
    }
    step.next.phase = FarmPhase::WaitingStart;
    step.next.dueTime = now + RandomSeconds(kReturnPauseSpread, random);
    // The log names the task just finished, not the next one.
    step.logLine = ReturnLine(villageName, step.task);
    return step;
}

// Changes only the due time. With a step planned at 10.0, a travel time of 0.25 and a send that
// ends at 10.01, the entry comes due at 10.26 instead of 10.25.
TFarmTask CompleteSend(const FarmStep& step, double nowAfterSend) {
    TFarmTask next = step.next;
    next.dueTime = nowAfterSend + step.task.travelDays;
    return next;
}

// Allowed during a tick: the new entries go to the end, beyond the range being walked, but may
// reallocate the storage, so no reference to an entry may be held across an await.
void FarmTaskList::Append(const std::vector<TFarmTask>& made) {
    entries.insert(entries.end(), made.begin(), made.end());
}

void FarmTaskList::StopVillage(int32_t villageIndex) {
    if (ticking) {
        // Recording the current size limits the stop to entries already present; those appended
        // afterwards for the same village are kept.
        pendingStops.push_back({villageIndex, entries.size()});
        return;
    }
    RemoveVillage(villageIndex);
}

void FarmTaskList::Clear() {
    if (ticking) {
        // A later clear in the same tick replaces the earlier one without losing anything, since
        // the list does not shrink before the tick ends.
        clearBefore = entries.size();
        return;
    }
    entries.clear();
}

// `index` must be a position in the list as it stands during the tick. If a stop was recorded with
// three entries in the list, it covers indexes 0 to 2 of its village, and an entry at 3 survives.
bool FarmTaskList::stoppedDuringTick(size_t index) const {
    if (index < clearBefore) {
        return true;
    }
    const int32_t village = entries[index].villageIndex;
    return std::any_of(pendingStops.begin(), pendingStops.end(), [&](const PendingStop& stop) {
        return stop.villageIndex == village && index < stop.entriesBefore;
    });
}

void FarmTaskList::RemoveVillage(int32_t villageIndex) {
    // Going from the back means that the entry moved into a gap has already been examined.
    // Removing A from A, B, A, C gives A, B, C and then C, B.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].villageIndex == villageIndex) {
            entries[i] = entries.back();
            entries.pop_back();
        }
    }
}

// Long: the clean-up that must run on every way out of a tick is a local object of its frame, and
// the walk's cases (send, arrival, return, drop) are short and read best side by side.
Task<void> FarmTaskList::RunTick(const Clock& clock, Random& random, FarmTickSteps& steps) {
    // Ticks must not overlap: the flag is shared, and the compaction at the end of one would shift
    // the indexes another is using.
    ticking = true;
    const size_t walked = entries.size();
    // Drops are only marked during the walk; erasing at once would shift the entries still to be
    // visited and the limits stored in `pendingStops`.
    std::vector<bool> dropped(walked, false);

    // Runs when the tick ends, also by a conversion error escaping a step: the list leaves the
    // tick consistent, with its drops and stops applied.
    struct TickEnd {
        FarmTaskList& list;
        std::vector<bool>& dropped;
        ~TickEnd() {
            // Compacts in place and keeps the order. `kept` never passes i, so
            // stoppedDuringTick(i) still reads the entry that belongs to index i.
            size_t kept = 0;
            for (size_t i = 0; i < list.entries.size(); ++i) {
                if ((i < dropped.size() && dropped[i]) || list.stoppedDuringTick(i)) {
                    continue;
                }
                // Avoids moving an entry onto itself, which could lose its strings and skip list.
                if (kept != i) {
                    list.entries[kept] = std::move(list.entries[i]);
                }
                ++kept;
            }
            list.entries.resize(kept);
            // The requests are reset only after the loop has used them. A `clearBefore` left over
            // would make the next tick skip and remove entries at the front.
            list.ticking = false;
            list.pendingStops.clear();
            // `tickEnd` is declared after `dropped` and so is destroyed before it, which keeps the
            // reference valid in the destructor.
            list.clearBefore = 0;
        }
    } tickEnd{*this, dropped};

    for (size_t i = 0; i < walked; ++i) {
        // Asked anew for each entry, since a stop or clear may have arrived during the await of an
        // earlier one.
        if (stoppedDuringTick(i)) {
            continue;
        }
        // A copy: the steps wait on the loop, and a SendArmy meanwhile may grow (and move) the list.
        const TFarmTask entry = entries[i];
        // Read for each entry because an earlier send may have taken noticeable time.
        const double now = clock.now();
        // The same test as in PlanFarmStep, made early so that the village's name and rows are not
        // fetched for entries that are not due.
        if (!(now > entry.dueTime)) {
            continue;
        }
        const std::string name = steps.VillageName(entry.villageIndex);
        const FarmStep step = PlanFarmStep(entry, now, steps.TaskRows(entry.villageIndex), name, random);
        switch (step.action) {
            case FarmAction::NotDue:
                break;
            case FarmAction::Drop:
                LogAll(steps, step.skipLines);
                steps.LogLine(step.logLine);
                steps.EntryDropped(step.logLine);
                dropped[i] = true;
                break;
            case FarmAction::Send:
                LogAll(steps, step.skipLines);
                steps.LogLine(step.logLine);
                co_await steps.SendTroops(entry.villageIndex, step.task);
                // Stored only after the await: if the send throws, the entry stays in WaitingStart
                // and is due again at the next tick. If a stop arrived meanwhile, the entry is
                // still updated here and removed when the tick ends.
                entries[i] = CompleteSend(step, clock.now());
                break;
            case FarmAction::Arrived:
                steps.LogLine(step.logLine);
                // Passes the task as it was sent, while the log line follows the row as it reads
                // now.
                steps.TroopsMoved(entry.villageIndex, step.action, entry.sent);
                entries[i] = step.next;
                break;
            case FarmAction::Returned:
                // Stored before the await, unlike a send: if the restart throws, the return has
                // already been recorded and is not reported twice.
                entries[i] = step.next;
                steps.LogLine(step.logLine);
                steps.TroopsMoved(entry.villageIndex, step.action, entry.sent);
                co_await steps.RestartBuildTask(entry.villageIndex);
                break;
        }
        if (step.action != FarmAction::Drop && step.action != FarmAction::NotDue) {
            // The index still counts entries dropped earlier in this tick, as the list is
            // compacted only at the end.
            steps.ShowEntry(i, entries[i]);
        }
    }
}

FarmCheckBoxes ApplyCheckBoxClick(FarmCheckBoxes boxes, FarmCheckBox clicked, bool clickedHasFocus) {
    if (!clickedHasFocus) {
        return boxes;
    }
    switch (clicked) {
        case FarmCheckBox::FarmPodkrep:
        case FarmCheckBox::FarmNapadenie:
        case FarmCheckBox::FarmNabeg:
            // Each box of the group is assigned from the comparison, so exactly one ends up set
            // whatever the state before; the other group is not touched.
            boxes.farmPodkrep = clicked == FarmCheckBox::FarmPodkrep;
            boxes.farmNapadenie = clicked == FarmCheckBox::FarmNapadenie;
            boxes.farmNabeg = clicked == FarmCheckBox::FarmNabeg;
            break;
        case FarmCheckBox::SendCom:
        case FarmCheckBox::SendParal:
            boxes.sendCom = clicked == FarmCheckBox::SendCom;
            boxes.sendParal = clicked == FarmCheckBox::SendParal;
            break;
    }
    return boxes;
}

}  // namespace velmo::troops
