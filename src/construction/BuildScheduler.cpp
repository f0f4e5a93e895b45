/*
 * Turns what happened to a village's build attempt into what comes next: the due time, the mode,
 * the status and the log lines. The reaction functions take the task by const reference, change a
 * copy and hand it back in a BuildReaction, so nothing takes effect until the caller stores that
 * task and acts on the flags. Start and stop edit the task in place instead. Times are day counts,
 * and IsDue weighs nextTime only while the mode is queue or automatic. For a second attempt in the
 * same tick, ShouldMakeSecondAttempt is asked with the first reaction's task before
 * PrepareSecondAttempt reorders the queue.
 */
#include "construction/BuildScheduler.h"

#include <algorithm>

#include "construction/BuildQueue.h"
#include "util/DateTime.h"
#include "util/Text.h"

namespace velmo::construction {

using util::DateTimeText;
using util::GameState;
using util::Random;
using util::RandomSeconds;
using util::TimeText;

namespace {

std::string SlotMention(std::string_view slotTitle, int32_t slot) {
    // Two blanks before "(id=" in the scheduler's lines, unlike the proportional choice's one.
    return std::string(slotTitle) + "  (id=" + std::to_string(slot) + ")";
}

std::string WaitLine(double nextTime) {
    return "Ждем до: " + DateTimeText(nextTime);
}

// The comparison is written so that a NaN wait also ends at the limit, since NaN compares false;
// std::min(wait, kLongestBuildWait) would pass it on.
double Capped(double wait) {
    return wait < kLongestBuildWait ? wait : kLongestBuildWait;
}

// The pauses of LoginRetryWait with the words the log line says them in.
struct LoginRetryStep {
    double wait;
    // Spells out `wait` by hand, so the two must be changed together or the log names the wrong
    // pause.
    const char* text;
};
constexpr std::array<LoginRetryStep, 5> kLoginRetrySteps = {{
    {15.0 / 86400.0, "15 секунд"},
    {30.0 / 86400.0, "30 секунд"},
    {1.0 / 1440.0, "1 минуту"},
    {2.0 / 1440.0, "2 минуты"},
    {kLoginRetryWait, "5 минут"},
}};

// Counts outside 1..5 land on the nearest end: 0 gives 15 seconds, 3 gives index 2 and one minute,
// 9 gives index 4 and five minutes. The reference stays valid because the table has static
// storage.
const LoginRetryStep& LoginStep(int failedInARow) {
    const int last = static_cast<int>(kLoginRetrySteps.size()) - 1;
    return kLoginRetrySteps[static_cast<size_t>(std::clamp(failedInARow - 1, 0, last))];
}

}  // namespace

// Mode and status keep their member defaults, so the task is not due however late it gets.
TBuildTask InitialBuildTask(double now) {
    TBuildTask task;
    task.nextTime = now;
    return task;
}

void StartBuildTask(TBuildTask& task, double now, bool autoProportion) {
    task.nextTime = now;
    if (autoProportion) {
        task.mode = kBuildAutoMode;
        task.status = "Начало автоматической работы.";
    } else {
        task.mode = kBuildQueueMode;
        task.status = "Начало работы по очереди.";
    }
}

// The mode is what halts the task; nextTime just records the moment for the task list.
void StopBuildTask(TBuildTask& task, double now) {
    task.nextTime = now;
    task.mode = kBuildStopped;
    task.status = "Строительство остановлено.";
}

std::string BuildStartedMessage(std::string_view villageName) {
    return "Строительство начато в деревне: " + std::string(villageName);
}

std::string BuildStoppedMessage(std::string_view villageName) {
    return "Строительство остановлено в деревне " + std::string(villageName);
}

std::array<std::string, 3> TaskListRow(std::string_view villageName, const TBuildTask& task) {
    return {std::string(villageName), TimeText(task.nextTime), task.status};
}

// The bounds are tested before either index is used, and the negative test comes before the cast
// to size_t, which would turn -1 into a huge value.
std::string SlotTitle(const GameState& state, int32_t slot) {
    const int32_t v = state.currentVillage;
    if (v < 0 || static_cast<size_t>(v) >= state.villages.size() || slot < 0 || slot > kLastSlot) {
        return "";
    }
    return state.villages[v].towns[slot].title;
}

// The reaction starts from a copy of the task, so a case that sets no mode leaves the village in
// the one it had.
BuildReaction ApplyBuildOutcome(const TBuildTask& task, BuildOutcome outcome, int32_t slot, double wait,
                                std::string_view villageName, std::string_view slotTitle, double now,
                                Random& random) {
    BuildReaction r;
    r.task = task;
    const std::string prefix = "Деревня: " + std::string(villageName);
    switch (outcome) {
        case BuildOutcome::Started:
            // StartConstruction has already taken the item off the working queue; without writing
            // that back, the edit would still hold it and the slot would be raised once more.
            r.writeQueueBack = true;
            // A two-hour wait is cut to 58 minutes, and the extra of 15 to 74 seconds is added
            // after the cap, so the next look falls between 58:15 and 59:14 from now.
            r.task.nextTime = now + Capped(wait) + RandomSeconds(kBuildRandomBound, random);
            r.task.status = "Ожидание окончания строительсва";
            r.messages.push_back(prefix + ". Начато строительство: " + SlotMention(slotTitle, slot));
            r.messages.push_back("Следущее строительство: " + DateTimeText(r.task.nextTime));
            break;
        case BuildOutcome::LackingResources:
            // The queue is not written back here, so the edit keeps the item for the next try.
            r.task.nextTime = now + Capped(wait) + RandomSeconds(kBuildRandomBound, random);
            r.task.status = "Нехватает ресурсов, ждем.";
            r.messages.push_back(prefix +
                                 ". Нехватает ресурсов для постройки: " + SlotMention(slotTitle, slot));
            r.messages.push_back(WaitLine(r.task.nextTime));
            break;
        case BuildOutcome::Busy:
            r.task.nextTime = now + Capped(wait) + RandomSeconds(kBuildRandomBound, random);
            r.task.status = "Ждем (идет стройка)";
            r.messages.push_back(prefix + ". В данный момент в деревне идет строительство.");
            r.messages.push_back(WaitLine(r.task.nextTime));
            break;
        case BuildOutcome::NotInList:
            r.writeQueueBack = true;
            // No random extra here, so this case leaves the generator's sequence untouched.
            r.task.nextTime = now + Capped(wait);
            r.task.status = "Ждем начала строительства";
            r.messages.push_back(prefix + ". Здания нет в списке новых построек.");
            r.messages.push_back(WaitLine(r.task.nextTime));
            break;
        case BuildOutcome::QueueFinished:
            r.stopButtons = true;
            r.task.nextTime = now;
            r.task.mode = kBuildStopped;
            r.task.status = "Закончено";
            r.messages.push_back(prefix + ". Строительство закончено");
            break;
        case BuildOutcome::SwitchToAuto:
            // The first automatic attempt comes after the random extra alone; the wait is not used.
            r.writeQueueBack = true;
            // Keeps the village's box in step with the new mode, as StartBuildTask picks the mode
            // from that box.
            r.checkAutoProportion = true;
            r.task.nextTime = now + RandomSeconds(kBuildRandomBound, random);
            r.task.mode = kBuildAutoMode;
            r.task.status = "Ждем начала автоматич.строительства";
            r.messages.push_back(prefix + ". Переход на автоматический режим");
            r.messages.push_back(WaitLine(r.task.nextTime));
            break;
        case BuildOutcome::LoginFailed:
            // Passing the table's size picks its last step, five minutes, and being above 1 it
            // also leaves notify false. The reaction built so far is dropped.
            return LoginFailedReaction(task, static_cast<int>(kLoginRetrySteps.size()), now);
        case BuildOutcome::PageFailed:
            // A fixed minute replaces the attempt's own wait, and the mode stays, so the same
            // village tries again.
            r.task.nextTime = now + kPageRetryWait;
            r.task.status = "Ошибка связи, ждем";
            r.messages.push_back(prefix + ". Страница сервера не получена");
            r.messages.push_back(WaitLine(r.task.nextTime));
            break;
        case BuildOutcome::QueueError:
            r.notify = true;
            r.stopButtons = true;
            r.task.nextTime = now;
            r.task.mode = kBuildStopped;
            r.task.status = "Ошибка в очереди";
            r.messages.push_back(prefix +
                                 ". Очередь строительства задана неверно, строительство остановлено.");
            break;
    }
    return r;
}

double LoginRetryWait(int failedInARow) {
    return LoginStep(failedInARow).wait;
}

// The log line and the due time come from one table step, so the pause announced is the pause
// taken.
BuildReaction LoginFailedReaction(const TBuildTask& task, int failedInARow, double now) {
    const LoginRetryStep& step = LoginStep(failedInARow);
    BuildReaction r;
    r.task = task;
    r.task.nextTime = now + step.wait;
    r.task.status = "Ошибка логина";
    r.messages.push_back(
        std::string("Не получилось залогиниться при строительстве здания, следующая попытка через ") +
        step.text);
    // Later failures of the same run stay in the log alone, which spares the user a notice at each
    // retry.
    r.notify = failedInARow <= 1;
    return r;
}

// The caller keeps the count of consecutive errors; this function only reads it.
BuildReaction TaskErrorReaction(const TBuildTask& task, int errorsInARow, std::string_view villageName,
                                std::string_view error, double now) {
    BuildReaction r;
    r.task = task;
    r.notify = true;
    const std::string prefix = "Деревня: " + std::string(villageName);
    r.messages.push_back(prefix + ". Ошибка при строительстве: " + std::string(error));
    if (errorsInARow < kTaskErrorLimit) {
        // With two pauses the limit is 3, so the index stays in range: error 1 waits one minute,
        // error 2 five minutes, error 3 takes the other branch. The max keeps a count of 0 from
        // indexing at -1.
        r.task.nextTime = now + kTaskErrorRetryWaits[static_cast<size_t>(std::max(errorsInARow, 1) - 1)];
        r.task.status = "Ошибка, повтор";
        r.messages.push_back(WaitLine(r.task.nextTime));
    } else {
        r.stopButtons = true;
        r.task.nextTime = now;
        r.task.mode = kBuildStopped;
        r.task.status = "Остановлено из-за ошибки";
        r.messages.push_back(prefix + ". Строительство остановлено после " + std::to_string(errorsInARow) +
                             " ошибок подряд");
    }
    return r;
}

// Both tests are needed: a finished or faulty queue and a switch to automatic show in the mode,
// while a failed login or page leaves the task in queue mode and shows only in the outcome.
bool ShouldMakeSecondAttempt(bool bonusRim, BuildOutcome firstOutcome, const TBuildTask& afterFirst) {
    // After a failed re-login a second refresh would only fail the same way.
    return bonusRim && afterFirst.mode == kBuildQueueMode && firstOutcome != BuildOutcome::LoginFailed &&
           firstOutcome != BuildOutcome::PageFailed;
}

// After a first attempt on field 5, "3;20;7;" becomes "20;3;7;". With no item of the other kind
// the head stays, and the second attempt meets that same item.
void PrepareSecondAttempt(int32_t firstSlot, std::string& queue) {
    PromoteOtherKind(firstSlot, queue);
}

}  // namespace velmo::construction
