/*
 * Pins down how a build task moves between stopped, queue and automatic mode, and when it is next
 * due. User actions change the task in place, while attempt outcomes and errors go in with the old
 * task and come back as a reaction holding the new task, the log messages and flags for the
 * caller. Time and randomness are passed in, so a fixed instant and seeded generators make the
 * results repeatable. The later tests follow the order of a tick: attempt, reaction, decision on a
 * second attempt, reordering of the queue, and the shorter of two waits.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "construction/BuildQueue.h"
#include "construction/BuildScheduler.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"
#include "util/Text.h"

using namespace velmo::util;
using namespace velmo::construction;

namespace {

// Times are counted in days, so a bare 1 added to a time in these tests means a whole day.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 1.0 / 1440.0;

// Literal times in the expected texts, such as 7:14:09 for ten minutes later, are worked out from
// this instant and must change with it.
double Now() {
    return EncodeDateTime(2009, 3, 5, 7, 4, 9);
}

// The due time has passed by a full day in the last check, so only the stopped mode can keep the
// task from being due.
TEST(InitialBuildTask, IsStoppedAndNotStarted) {
    TBuildTask task = InitialBuildTask(Now());
    EXPECT_EQ(task.nextTime, Now());
    EXPECT_EQ(task.mode, kBuildStopped);
    EXPECT_EQ(task.status, "Не запущено строительство");
    EXPECT_FALSE(IsDue(task, Now() + 1));
}

// One row sets the clock relative to the due time; a negative sinceDue puts the clock before it.
struct DueCase {
    const char* name;
    int32_t mode;
    double sinceDue;  // seconds from nextTime to now
    bool due;
};

// The last two rows are an hour late, which shows that lateness alone is not enough: the mode must
// be one of the two running ones.
const DueCase kDueCases[] = {
    {"queue mode, one second late", kBuildQueueMode, 1, true},
    {"automatic mode, one second late", kBuildAutoMode, 1, true},
    {"due time equal to now", kBuildQueueMode, 0, false},
    {"due time still ahead", kBuildAutoMode, -1, false},
    {"stopped", kBuildStopped, 3600, false},
    {"unknown mode", 2, 3600, false},
};

// The task is due at the clock's first reading, and the clock then moves by sinceDue. The
// comparison is strict, so a row with 0 seconds is not due yet.
TEST(IsDue, NeedsARunningTaskStrictlyPastItsTime) {
    for (const DueCase& c : kDueCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(Now());
        TBuildTask task{clock.now(), c.mode, ""};
        clock.advanceSeconds(c.sinceDue);
        EXPECT_EQ(IsDue(task, clock.now()), c.due);
    }
}

// The task begins with a due time one day old, so the nextTime check proves that starting
// overwrites it. Because being due needs a time strictly past nextTime, a task just started waits
// until the clock has moved on.
TEST(StartBuildTask, TakesTheModeFromTheAutoProportionBox) {
    ManualClock clock(Now());
    TBuildTask task = InitialBuildTask(clock.now() - 1);
    StartBuildTask(task, clock.now(), false);
    EXPECT_EQ(task.mode, kBuildQueueMode);
    EXPECT_EQ(task.status, "Начало работы по очереди.");
    EXPECT_EQ(task.nextTime, clock.now());
    EXPECT_FALSE(IsDue(task, clock.now()));
    clock.advanceSeconds(1);
    EXPECT_TRUE(IsDue(task, clock.now()));

    // Starting a task that already runs is allowed: it switches the mode and resets the due time
    // to the present.
    StartBuildTask(task, clock.now(), true);
    EXPECT_EQ(task.mode, kBuildAutoMode);
    EXPECT_EQ(task.status, "Начало автоматической работы.");
    EXPECT_EQ(task.nextTime, clock.now());
}

// The due time lies a day ahead and is pulled back to now. The final check is therefore past
// nextTime, and false can only come from the mode.
TEST(StopBuildTask, StopsWhateverTheMode) {
    TBuildTask task{Now() + 1, kBuildAutoMode, "Ждем (идет стройка)"};
    StopBuildTask(task, Now());
    EXPECT_EQ(task.mode, kBuildStopped);
    EXPECT_EQ(task.status, "Строительство остановлено.");
    EXPECT_EQ(task.nextTime, Now());
    EXPECT_FALSE(IsDue(task, Now() + 1));
}

// The two village messages differ in punctuation: the start text has a colon before the name and
// the stop text has none. The hour is written without a leading zero, the minutes with one.
TEST(BuildMessages, NameTheVillage) {
    EXPECT_EQ(BuildStartedMessage("Деревня 1"), "Строительство начато в деревне: Деревня 1");
    EXPECT_EQ(BuildStoppedMessage("Деревня 1"), "Строительство остановлено в деревне Деревня 1");
    EXPECT_EQ(CurTimeText(Now()), "Текущее время: 05.03.2009 7:04:09");
}

// The row drops the date: one day and five minutes after 7:04:09 is shown as 7:09:09, with no sign
// that it falls on the next day.
TEST(TaskListRow, ShowsNameTimeOfDayAndStatus) {
    TBuildTask task{Now() + 1 + 5 * kMinute, kBuildStopped, "Закончено"};
    EXPECT_EQ(TaskListRow("Деревня 1", task),
              (std::array<std::string, 3>{"Деревня 1", "7:09:09", "Закончено"}));
}

// Names the formula for the expected due time. The test turns it into a number at run time because
// the random part is only known after drawing from a generator.
enum class Next { NowWaitRandom, NowWait, Now, NowRandom, NowFiveMinutes };

// Expected reaction to one outcome. The last three flags tell the caller what else to do beside
// storing the task, and notify is not listed because the test derives it from the outcome.
struct ReactionCase {
    const char* name;
    BuildOutcome outcome;
    int32_t modeBefore;
    std::vector<std::string> messages;  // "{next}" stands for the date-time text of the new nextTime
    Next next;
    int32_t mode;
    std::string status;
    bool writeQueueBack;
    bool stopButtons;
    bool checkAutoProportion;
};

// The rows share slot 3 and a wait of ten minutes. The "not in list" row can spell out its time,
// 7:04:09 plus ten minutes, because that outcome adds no random seconds. Both rows that end in the
// stopped mode also set stopButtons, and neither announces a next time. A failed page is not
// listed here and has its own test below.
const ReactionCase kReactionCases[] = {
    {"started",
     BuildOutcome::Started,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Начато строительство: Лесопилка уровень 3  (id=3)",
      "Следущее строительство: {next}"},
     Next::NowWaitRandom,
     kBuildQueueMode,
     "Ожидание окончания строительсва",
     true,
     false,
     false},
    {"lacking resources",
     BuildOutcome::LackingResources,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Нехватает ресурсов для постройки: Лесопилка уровень 3  (id=3)", "Ждем до: {next}"},
     Next::NowWaitRandom,
     kBuildQueueMode,
     "Нехватает ресурсов, ждем.",
     false,
     false,
     false},
    {"busy, automatic mode kept",
     BuildOutcome::Busy,
     kBuildAutoMode,
     {"Деревня: Деревня 1. В данный момент в деревне идет строительство.", "Ждем до: {next}"},
     Next::NowWaitRandom,
     kBuildAutoMode,
     "Ждем (идет стройка)",
     false,
     false,
     false},
    {"not in list",
     BuildOutcome::NotInList,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Здания нет в списке новых построек.", "Ждем до: 05.03.2009 7:14:09"},
     Next::NowWait,
     kBuildQueueMode,
     "Ждем начала строительства",
     true,
     false,
     false},
    {"queue finished",
     BuildOutcome::QueueFinished,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Строительство закончено"},
     Next::Now,
     kBuildStopped,
     "Закончено",
     false,
     true,
     false},
    {"switch to auto",
     BuildOutcome::SwitchToAuto,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Переход на автоматический режим", "Ждем до: {next}"},
     Next::NowRandom,
     kBuildAutoMode,
     "Ждем начала автоматич.строительства",
     true,
     false,
     true},
    {"login failed",
     BuildOutcome::LoginFailed,
     kBuildAutoMode,
     {"Не получилось залогиниться при строительстве здания, следующая попытка через 5 минут"},
     Next::NowFiveMinutes,
     kBuildAutoMode,
     "Ошибка логина",
     false,
     false,
     false},
    {"queue error",
     BuildOutcome::QueueError,
     kBuildQueueMode,
     {"Деревня: Деревня 1. Очередь строительства задана неверно, строительство остановлено."},
     Next::Now,
     kBuildStopped,
     "Ошибка в очереди",
     false,
     true,
     false},
};

// Replaces the first placeholder only, which is enough as no expected message holds two. A message
// without one comes back unchanged.
std::string Fill(const std::string& message, double nextTime) {
    std::string out = message;
    size_t at = out.find("{next}");
    if (at != std::string::npos) {
        out.replace(at, 6, DateTimeText(nextTime));
    }
    return out;
}

TEST(ApplyBuildOutcome, ReactsToEveryOutcome) {
    const double wait = 10 * kMinute;
    for (const ReactionCase& c : kReactionCases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(Now());
        Random random(7);
        // The twin has the same seed and is drawn from only where a row expects a random extra. It
        // predicts that extra, and at the end shows whether the tested code drew as many numbers
        // as expected.
        Random twin(7);
        // The old due time and status differ from what the rows expect, so a reaction that left
        // either one untouched would fail.
        TBuildTask before{clock.now() - kMinute, c.modeBefore, "Начало работы по очереди."};
        BuildReaction r = ApplyBuildOutcome(before, c.outcome, 3, wait, "Деревня 1", "Лесопилка уровень 3",
                                            clock.now(), random);
        double expected = 0;
        switch (c.next) {
            case Next::NowWaitRandom:
                expected = clock.now() + wait + RandomSeconds(60, twin);
                break;
            case Next::NowWait:
                expected = clock.now() + wait;
                break;
            case Next::Now:
                expected = clock.now();
                break;
            case Next::NowRandom:
                expected = clock.now() + RandomSeconds(60, twin);
                break;
            case Next::NowFiveMinutes:
                expected = clock.now() + 5 * kMinute;
                break;
        }
        EXPECT_DOUBLE_EQ(r.task.nextTime, expected);
        EXPECT_EQ(r.task.mode, c.mode);
        EXPECT_EQ(r.task.status, c.status);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(r.messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            // The placeholder is filled from the returned due time, which was compared with the
            // expected one above, so the text and the task cannot disagree.
            EXPECT_EQ(r.messages[i], Fill(c.messages[i], r.task.nextTime));
        }
        EXPECT_EQ(r.writeQueueBack, c.writeQueueBack);
        EXPECT_EQ(r.stopButtons, c.stopButtons);
        EXPECT_EQ(r.checkAutoProportion, c.checkAutoProportion);
        // Only the stop that needs the user is told to them in the tray.
        EXPECT_EQ(r.notify, c.outcome == BuildOutcome::QueueError);
        // Rows without the random extra leave the generator where it was.
        EXPECT_EQ(random.below(1000000), twin.below(1000000));
    }
}

// With 60 possible values and 2000 draws from one generator, both ends of the range turn up. The
// wait of two minutes is short enough to be used in full, so subtracting it leaves only the extra.
TEST(ApplyBuildOutcome, RandomExtraIsAWholeNumberOfSecondsFrom15To74) {
    const double wait = 2 * kMinute;
    Random random(12345);
    int lowest = 1000;
    int highest = -1000;
    for (int i = 0; i < 2000; ++i) {
        BuildReaction r = ApplyBuildOutcome(TBuildTask{Now(), kBuildQueueMode, ""}, BuildOutcome::Busy, 22,
                                            wait, "Деревня 1", "Склад уровень 3", Now(), random);
        double extraSeconds = (r.task.nextTime - Now() - wait) / kSecond;
        // Day fractions carry rounding errors, so the difference is rounded to the nearest second
        // first and then checked to lie within a thousandth of it.
        int whole = static_cast<int>(std::lround(extraSeconds));
        EXPECT_NEAR(extraSeconds, whole, 1e-3);
        lowest = std::min(lowest, whole);
        highest = std::max(highest, whole);
    }
    EXPECT_EQ(lowest, 15);
    EXPECT_EQ(highest, 74);
}

// Waits of two hours, three days and kWaitNever are all cut to kLongestBuildWait. The lower bound
// allows equality because NotInList adds no extra seconds. The upper bound leaves room for the
// random extra of up to 74 seconds, so raising the cap to a full hour would break it.
TEST(ApplyBuildOutcome, LooksAgainWithinTheHourWhateverTheWait) {
    // A lack that production never covers, a long one, and a long construction in progress.
    for (double wait : {kWaitNever, 3.0, 2.0 / 24}) {
        for (BuildOutcome outcome : {BuildOutcome::Started, BuildOutcome::LackingResources,
                                     BuildOutcome::Busy, BuildOutcome::NotInList}) {
            SCOPED_TRACE(static_cast<int>(outcome));
            Random random(3);
            const BuildReaction r =
                ApplyBuildOutcome(TBuildTask{Now(), kBuildQueueMode, ""}, outcome, 3, wait, "Деревня 1",
                                  "Лесопилка уровень 3", Now(), random);
            EXPECT_GE(r.task.nextTime, Now() + kLongestBuildWait);
            EXPECT_LT(r.task.nextTime, Now() + 60 * kMinute);
        }
    }
}

// The slot, the wait and the title are passed as 0, 0 and an empty text, as this outcome uses a
// fixed delay of one minute and names only the village. The automatic mode survives, so the same
// kind of attempt is repeated.
TEST(ApplyBuildOutcome, AFailedPageRetriesInAMinuteWithNothingElseChanged) {
    Random random(3);
    const TBuildTask before{Now() - kMinute, kBuildAutoMode, "Ждем (идет стройка)"};
    const BuildReaction r =
        ApplyBuildOutcome(before, BuildOutcome::PageFailed, 0, 0, "Деревня 1", "", Now(), random);
    EXPECT_DOUBLE_EQ(r.task.nextTime, Now() + kMinute);
    EXPECT_EQ(r.task.mode, kBuildAutoMode);
    EXPECT_EQ(r.task.status, "Ошибка связи, ждем");
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Деревня: Деревня 1. Страница сервера не получена",
                                                    "Ждем до: " + DateTimeText(Now() + kMinute)}));
    EXPECT_FALSE(r.writeQueueBack || r.stopButtons || r.notify);
}

// The delay depends on the number of failures in a row: 15, 30, 60, 120 and then 300 seconds. The
// row with 40 failures shows that it stays at five minutes. The user is notified at the first
// failure only, while the log gets a message every time.
TEST(LoginFailedReaction, BacksOffToFiveMinutesAndTellsTheUserOnce) {
    const struct {
        int failed;
        double seconds;
        const char* text;
    } steps[] = {{1, 15, "15 секунд"}, {2, 30, "30 секунд"}, {3, 60, "1 минуту"},
                 {4, 120, "2 минуты"}, {5, 300, "5 минут"},  {40, 300, "5 минут"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.failed);
        const TBuildTask before{Now() - kMinute, kBuildQueueMode, "Начало работы по очереди."};
        const BuildReaction r = LoginFailedReaction(before, step.failed, Now());
        // This difference of two large times loses some precision, so it gets a tolerance, whereas
        // the bare wait on the next line is compared almost exactly.
        EXPECT_NEAR((r.task.nextTime - Now()) / kSecond, step.seconds, 1e-3);
        EXPECT_DOUBLE_EQ(LoginRetryWait(step.failed), step.seconds * kSecond);
        EXPECT_EQ(r.messages,
                  std::vector<std::string>{std::string("Не получилось залогиниться при строительстве "
                                                       "здания, следующая попытка через ") +
                                           step.text});
        EXPECT_EQ(r.task.mode, kBuildQueueMode);
        EXPECT_EQ(r.task.status, "Ошибка логина");
        EXPECT_EQ(r.notify, step.failed == 1);
    }
}

// Failure 1 waits one minute and failure 2 waits five, both keeping the mode. At kTaskErrorLimit,
// which the message gives as 3, the task stops and the buttons follow. Unlike failed logins, each
// of these errors notifies the user.
TEST(TaskErrorReaction, RetriesTwiceThenStopsTheTask) {
    const TBuildTask before{Now() - kMinute, kBuildAutoMode, "Ждем (идет стройка)"};
    const std::string error = "'1-2' is not a valid integer value";
    // The error text is carried into the log word for word, and this line comes first whether the
    // task is retried or stopped.
    const std::string first = "Деревня: Деревня 1. Ошибка при строительстве: " + error;
    const double waits[] = {kMinute, 5 * kMinute};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const BuildReaction r = TaskErrorReaction(before, n, "Деревня 1", error, Now());
        EXPECT_DOUBLE_EQ(r.task.nextTime, Now() + waits[n - 1]);
        EXPECT_EQ(r.task.mode, kBuildAutoMode);
        EXPECT_EQ(r.task.status, "Ошибка, повтор");
        EXPECT_EQ(r.messages, (std::vector<std::string>{first, "Ждем до: " + DateTimeText(r.task.nextTime)}));
        EXPECT_TRUE(r.notify);
        EXPECT_FALSE(r.stopButtons);
    }
    const BuildReaction r = TaskErrorReaction(before, kTaskErrorLimit, "Деревня 1", error, Now());
    EXPECT_EQ(r.task.mode, kBuildStopped);
    EXPECT_EQ(r.task.status, "Остановлено из-за ошибки");
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              first, "Деревня: Деревня 1. Строительство остановлено после 3 ошибок подряд"}));
    EXPECT_TRUE(r.notify);
    EXPECT_TRUE(r.stopButtons);
}

// Slot 40 has two digits that would read differently in another base, for example 28 in
// hexadecimal.
TEST(ApplyBuildOutcome, WritesSlotNumbersInDecimal) {
    Random random(1);
    BuildReaction r = ApplyBuildOutcome(TBuildTask{}, BuildOutcome::LackingResources, 40, 0, "В",
                                        "Чудо света уровень 0", Now(), random);
    EXPECT_EQ(r.messages[0], "Деревня: В. Нехватает ресурсов для постройки: Чудо света уровень 0  (id=40)");
}

// Slot 3 has a different title in each village, so reading the wrong village would show. Slots 41
// and -1, and village index 2 in a list of two, lie outside the records and must give an empty
// title.
TEST(SlotTitle, ReadsTheCurrentVillageAndNothingOutsideTheRecords) {
    GameState state;
    state.villages.resize(2);
    state.villages[0].towns[3].title = "Лесопилка уровень 3";
    state.villages[1].towns[3].title = "Ферма уровень 1";
    state.villages[1].towns[40].title = "Чудо света";
    state.currentVillage = 1;
    EXPECT_EQ(SlotTitle(state, 3), "Ферма уровень 1");
    EXPECT_EQ(SlotTitle(state, 40), "Чудо света");
    EXPECT_EQ(SlotTitle(state, 41), "");
    EXPECT_EQ(SlotTitle(state, -1), "");
    state.currentVillage = 2;
    EXPECT_EQ(SlotTitle(state, 3), "");
}

// One row asks whether a tick may try a second building after the given first outcome.
struct SecondAttemptCase {
    const char* name;
    bool bonusRim;
    BuildOutcome first;
    bool expected;
};

const SecondAttemptCase kSecondAttemptCases[] = {
    {"bonus off", false, BuildOutcome::Started, false},
    {"started", true, BuildOutcome::Started, true},
    {"lacking resources", true, BuildOutcome::LackingResources, true},
    {"busy", true, BuildOutcome::Busy, true},
    {"not in list", true, BuildOutcome::NotInList, true},
    {"queue finished", true, BuildOutcome::QueueFinished, false},
    {"queue error", true, BuildOutcome::QueueError, false},
    {"switch to auto", true, BuildOutcome::SwitchToAuto, false},
    {"login failed", true, BuildOutcome::LoginFailed, false},
};

// The first outcome goes through ApplyBuildOutcome, so the decision sees the mode that the
// reaction left behind. A finished queue has stopped the task by then, and a switch to automatic
// has changed its mode.
TEST(ShouldMakeSecondAttempt, OnlyWithTheBonusInQueueMode) {
    for (const SecondAttemptCase& c : kSecondAttemptCases) {
        SCOPED_TRACE(c.name);
        Random random(3);
        BuildReaction first = ApplyBuildOutcome(TBuildTask{Now(), kBuildQueueMode, ""}, c.first, 3, 0, "Д",
                                                "Поле", Now(), random);
        EXPECT_EQ(ShouldMakeSecondAttempt(c.bonusRim, c.first, first.task), c.expected);
    }
}

// The bonus is on and the outcome is one that allows a second attempt in queue mode, so the mode
// alone decides here.
TEST(ShouldMakeSecondAttempt, NotForAnAutomaticTask) {
    TBuildTask automatic{Now(), kBuildAutoMode, ""};
    EXPECT_FALSE(ShouldMakeSecondAttempt(true, BuildOutcome::Started, automatic));
}

TEST(PrepareSecondAttempt, BringsTheOtherKindForward) {
    // Queue «3;22;»: the first attempt starts slot 3 and takes it off; the second tries slot 22.
    std::string queue = "3;5;22;";
    RemoveHeadItem(queue);
    // The head must be removed first, which leaves "5;22;". Slot 5 is a field like slot 3, so the
    // first item of the other kind, 22, moves to the front and 5 falls in behind it.
    PrepareSecondAttempt(3, queue);
    EXPECT_EQ(queue, "22;5;");
    QueueItem second = HeadItem(queue);
    EXPECT_EQ(second.kind, QueueItemKind::Slot);
    EXPECT_EQ(second.slot, 22);
}

// Removing the only item leaves nothing to reorder, and the preparation must cope with that. The
// head then has the kind None, and the test passes QueueFinished by hand as the result of such a
// second attempt.
TEST(PrepareSecondAttempt, LastItemStartedEndsTheTaskInTheSameTick) {
    std::string queue = "3;";
    RemoveHeadItem(queue);
    PrepareSecondAttempt(3, queue);
    EXPECT_EQ(HeadItem(queue).kind, QueueItemKind::None);
    Random random(5);
    BuildReaction second =
        ApplyBuildOutcome(TBuildTask{Now(), kBuildQueueMode, ""}, BuildOutcome::QueueFinished, 0,
                          SecondAttemptWait(0.01, 0), "Д", "", Now(), random);
    EXPECT_EQ(second.task.mode, kBuildStopped);
    EXPECT_EQ(second.task.status, "Закончено");
}

// Both argument orders give five minutes, so the task wakes as soon as the earlier of the two
// attempts can go on.
TEST(SecondAttemptWait, TakesTheSmaller) {
    EXPECT_EQ(SecondAttemptWait(10 * kMinute, 5 * kMinute), 5 * kMinute);
    EXPECT_EQ(SecondAttemptWait(5 * kMinute, 10 * kMinute), 5 * kMinute);
}

}  // namespace
