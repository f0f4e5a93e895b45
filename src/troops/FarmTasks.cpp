#include "troops/FarmTasks.h"

#include <algorithm>

#include "util/Clock.h"
#include "util/Text.h"

namespace {

constexpr std::string_view kRowGone = "такой строки в списке заданий больше нет";
constexpr std::string_view kNotCoordinates = "X и Y должны быть целыми числами";
constexpr std::string_view kNotTravelTime = "время до цели должно быть временем меньше 24 часов";

// The pause after the troops' return before the next send: 15 to 34 seconds.
constexpr int kReturnPauseSpread = 20;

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
    if (sendCom) {
        made.push_back(
            {villageIndex, now, FarmSendMode::Sequential, FarmPhase::WaitingStart, 1, taskRowCount, ""});
    }
    if (sendParal) {
        for (int32_t k = 1; k <= taskRowCount; ++k) {
            made.push_back(
                {villageIndex, now, FarmSendMode::Individual, FarmPhase::WaitingStart, k, taskRowCount, ""});
        }
    }
    return made;
}

FarmRowCheck ReadFarmTaskRow(const FarmTaskRows& rows, int32_t row) {
    FarmRowCheck check;
    if (row < 1 || row > static_cast<int32_t>(rows.size())) {
        check.problem = kRowGone;
        return check;
    }
    const FarmRow& cells = rows[row - 1];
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

FarmStep PlanFarmStep(const TFarmTask& entry, double now, const FarmTaskRows& rows,
                      std::string_view villageName, Random& random) {
    FarmStep step;
    step.next = entry;
    if (!(now > entry.dueTime)) {
        return step;
    }
    const FarmRowCheck check = ReadFarmTaskRow(rows, entry.row);
    step.task = check.task;
    if (!check.sendable()) {
        step.action = FarmAction::Drop;
        step.logLine = FarmDropLine(villageName, entry.row, check.problem);
        return step;
    }
    step.next.target = check.task.target;
    switch (entry.phase) {
        case FarmPhase::WaitingStart:
            step.action = FarmAction::Send;
            step.logLine = SendLine(villageName, check.task);
            step.next.dueTime = now + check.task.travelDays;
            step.next.phase = FarmPhase::MovingToTarget;
            break;
        case FarmPhase::MovingToTarget:
            step.action = FarmAction::Arrived;
            step.logLine = ArrivalLine(villageName, check.task);
            step.next.dueTime = now + check.task.travelDays;
            step.next.phase = FarmPhase::Returning;
            break;
        case FarmPhase::Returning:
            step.action = FarmAction::Returned;
            if (entry.sendMode == FarmSendMode::Sequential) {
                step.next.row = entry.row + 1 > entry.rowCount ? 1 : entry.row + 1;
            }
            step.next.phase = FarmPhase::WaitingStart;
            step.next.dueTime = now + RandomSeconds(kReturnPauseSpread, random);
            // The log names the task just finished, not the next one.
            step.logLine = ReturnLine(villageName, check.task);
            break;
    }
    return step;
}

TFarmTask CompleteSend(const FarmStep& step, double nowAfterSend) {
    TFarmTask next = step.next;
    next.dueTime = nowAfterSend + step.task.travelDays;
    return next;
}

void FarmTaskList::Append(const std::vector<TFarmTask>& made) {
    entries.insert(entries.end(), made.begin(), made.end());
}

void FarmTaskList::StopVillage(int32_t villageIndex) {
    if (ticking) {
        pendingStops.push_back(villageIndex);
        return;
    }
    RemoveVillage(villageIndex);
}

void FarmTaskList::Clear() {
    if (ticking) {
        clearPending = true;
        return;
    }
    entries.clear();
}

bool FarmTaskList::stoppedDuringTick(int32_t villageIndex) const {
    return clearPending ||
           std::find(pendingStops.begin(), pendingStops.end(), villageIndex) != pendingStops.end();
}

void FarmTaskList::RemoveVillage(int32_t villageIndex) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].villageIndex == villageIndex) {
            entries[i] = entries.back();
            entries.pop_back();
        }
    }
}

void FarmTaskList::RunTick(const Clock& clock, Random& random, const FarmTickHooks& hooks) {
    ticking = true;
    const size_t walked = entries.size();
    std::vector<bool> dropped(walked, false);

    // Runs when the tick ends, also by a conversion error escaping a hook: the list leaves the
    // tick consistent, with its drops and stops applied.
    struct TickEnd {
        FarmTaskList& list;
        std::vector<bool>& dropped;
        ~TickEnd() {
            size_t kept = 0;
            for (size_t i = 0; i < list.entries.size(); ++i) {
                if (i < dropped.size() && dropped[i]) {
                    continue;
                }
                if (kept != i) {
                    list.entries[kept] = std::move(list.entries[i]);
                }
                ++kept;
            }
            list.entries.resize(kept);
            list.ticking = false;
            for (int32_t village : list.pendingStops) {
                list.RemoveVillage(village);
            }
            list.pendingStops.clear();
            if (list.clearPending) {
                list.entries.clear();
                list.clearPending = false;
            }
        }
    } tickEnd{*this, dropped};

    for (size_t i = 0; i < walked; ++i) {
        // A copy: the hooks pump events, and a SendArmy meanwhile may grow (and move) the list.
        const TFarmTask entry = entries[i];
        if (stoppedDuringTick(entry.villageIndex)) {
            continue;
        }
        const double now = clock.now();
        if (!(now > entry.dueTime)) {
            continue;
        }
        const std::string name = hooks.villageName(entry.villageIndex);
        const FarmStep step = PlanFarmStep(entry, now, hooks.taskRows(entry.villageIndex), name, random);
        switch (step.action) {
            case FarmAction::NotDue:
                break;
            case FarmAction::Drop:
                hooks.logLine(step.logLine);
                dropped[i] = true;
                break;
            case FarmAction::Send:
                hooks.logLine(step.logLine);
                hooks.sendTroops(entry.villageIndex, step.task);
                entries[i] = CompleteSend(step, clock.now());
                break;
            case FarmAction::Arrived:
                hooks.logLine(step.logLine);
                entries[i] = step.next;
                break;
            case FarmAction::Returned:
                entries[i] = step.next;
                hooks.logLine(step.logLine);
                hooks.restartBuildTask(entry.villageIndex);
                break;
        }
        if (step.action != FarmAction::Drop && step.action != FarmAction::NotDue && hooks.showEntry) {
            hooks.showEntry(i, entries[i]);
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
