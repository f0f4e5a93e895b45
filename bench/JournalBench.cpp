// The journal: a flush of the reports of one busy tick, and a journal after 30 days of a
// 50-village account, its size and the time of each query the statistics page draws from.
//
// The 30 days are made at the local game server's pace for a village whose build task and farm
// list both run all day: a village read (one resource sample) every five minutes, as the build
// tick re-reads a village before each attempt and attempts wait minutes; a construction started
// every half hour; a farm send every ten minutes; two failed transfers a day; a re-login of the
// account every six hours. The file's size is printed as the counter file_MB.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include "QtBenchMain.h"
#include "TempDir.h"
#include "features/Journal.h"
#include "util/Clock.h"
#include "util/EventLog.h"

using velmo::features::Journal;
using velmo::features::VillageRef;
using velmo::util::EventLog;
using velmo::util::JournalEvent;
using velmo::util::JournalKind;
using velmo::util::ManualClock;
using velmo::util::ResourceSample;

namespace {

constexpr double kStart = 46000;
constexpr int kVillages = 50;
constexpr int kDays = 30;
constexpr double kMinute = 1.0 / 1440;

std::string VillageName(int v) {
    return "Деревня " + std::to_string(v + 1);
}

JournalEvent Construction(double time, int v, int n) {
    JournalEvent e;
    e.time = time;
    e.kind = JournalKind::ConstructionStarted;
    e.village = v;
    e.villageName = VillageName(v);
    e.slot = 1 + n % 40;
    e.subject = "Глиняный карьер";
    e.level = 1 + n % 20;
    e.cost = {1200 + n % 700, 1500, 900, 400};
    return e;
}

JournalEvent FarmSend(double time, int v, int n) {
    JournalEvent e;
    e.time = time;
    e.kind = JournalKind::FarmSent;
    e.village = v;
    e.villageName = VillageName(v);
    e.subject = std::to_string(-40 + n % 80) + "|" + std::to_string(30 - n % 60);
    e.detail = "t1=" + std::to_string(5 + n % 20) + "&t4=2&c=4&";
    return e;
}

ResourceSample Sample(double time, int v, int n) {
    ResourceSample s;
    s.time = time;
    s.village = v;
    s.villageName = VillageName(v);
    for (int r = 0; r < 4; ++r) {
        s.stock[r] = 1000 + (n * 37 + r * 101) % 70000;
        s.capacity[r] = 80000;
        s.perHour[r] = 900 + 10 * r;
    }
    return s;
}

void BM_JournalFlushOf1000Events(benchmark::State& bench) {
    TempDir folder;
    ManualClock clock(kStart);
    EventLog log(clock);
    Journal journal(log, clock);
    if (!journal.Open()) {
        bench.SkipWithError("journal not opened");
        return;
    }
    int n = 0;
    for (auto _ : bench) {
        // One tick's reports, of every kind the busy tick makes, then the tick's one transaction.
        for (int i = 0; i < 1000; ++i, ++n) {
            const int v = n % kVillages;
            const double time = kStart + n * 0.001 * kMinute;
            if (i % 3 == 0) {
                journal.Sample(Sample(time, v, n));
            } else if (i % 3 == 1) {
                journal.Record(FarmSend(time, v, n));
            } else {
                journal.Record(Construction(time, v, n));
            }
        }
        if (!journal.Flush()) {
            bench.SkipWithError("flush failed");
            return;
        }
    }
    // Inverted rate of a millionth of the events: microseconds per event.
    bench.counters["us_per_event"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * 1000 / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_JournalFlushOf1000Events)->Unit(benchmark::kMillisecond);

// Lets the journal take its check's verdict, so that no check reads the file beside a timing.
void WaitForCheck(Journal& journal) {
    while (journal.checking()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// The 30-day journal, made once for all the query benchmarks.
struct MonthJournal {
    TempDir folder;
    ManualClock clock{kStart + kDays};
    EventLog log{clock};
    Journal journal{log, clock};
    double fileMb = 0;

    MonthJournal() {
        if (!journal.Open()) {
            return;
        }
        std::mt19937 random(7);
        int n = 0;
        // Tick by tick, one minute each, flushed as the program flushes.
        for (int minute = 0; minute < kDays * 1440; ++minute) {
            const double time = kStart + minute * kMinute;
            for (int v = 0; v < kVillages; ++v) {
                // Each village on its own phase, so the work spreads over the minutes.
                const int phase = minute + v * 7;
                if (phase % 5 == 0) {
                    journal.Sample(Sample(time, v, ++n));
                }
                if (phase % 30 == 3) {
                    journal.Record(Construction(time, v, ++n));
                }
                if (phase % 10 == 6) {
                    journal.Record(FarmSend(time, v, ++n));
                }
                if (phase % 720 == 100 + static_cast<int>(random() % 50)) {
                    JournalEvent failed;
                    failed.time = time;
                    failed.kind = JournalKind::Failure;
                    failed.subject = "страница не получена";
                    failed.detail = "/dorf1.php: Ошибка 500";
                    journal.Record(failed);
                }
            }
            if (minute % 360 == 0) {
                JournalEvent relogin;
                relogin.time = time;
                relogin.kind = JournalKind::Relogin;
                relogin.subject = "повторный вход";
                journal.Record(relogin);
            }
            journal.Flush();
        }
        journal.Close();
        for (const char* part : {"", "-wal"}) {
            std::error_code ignored;
            const auto size = std::filesystem::file_size(std::string("journal.sqlite") + part, ignored);
            fileMb += ignored ? 0 : static_cast<double>(size) / (1 << 20);
        }
        journal.Open();
        WaitForCheck(journal);
    }
};

// Made at the first query and gone before the application object: the SQL driver lives in it.
MonthJournal& Month() {
    static MonthJournal* month = [] {
        auto* made = new MonthJournal;
        AtApplicationEnd([made] { delete made; });
        return made;
    }();
    return *month;
}

template <typename Query>
void RunQuery(benchmark::State& bench, Query query) {
    MonthJournal& month = Month();
    if (!month.journal.isOpen()) {
        bench.SkipWithError("journal not opened");
        return;
    }
    size_t rows = 0;
    for (auto _ : bench) {
        rows = query(month.journal);
        benchmark::DoNotOptimize(rows);
    }
    bench.counters["rows"] = static_cast<double>(rows);
    bench.counters["file_MB"] = month.fileMb;
}

const double kEnd = kStart + kDays;
const VillageRef kVillage{17, VillageName(17)};

void BM_StockOfOneVillageLast24Hours(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.StockSamples(kVillage, kEnd - 1, kEnd).size(); });
}
void BM_StockOfOneVillageLast7Days(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.StockSamples(kVillage, kEnd - 7, kEnd).size(); });
}
void BM_ConstructionsPerDayAllVillages30Days(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.ConstructionsPerDay(kStart, kEnd).size(); });
}
void BM_ConstructionsPerDayOneVillage30Days(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.ConstructionsPerDay(kStart, kEnd, kVillage).size(); });
}
void BM_FarmSendsPerDayAllVillages30Days(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.FarmSendsPerDay(kStart, kEnd).size(); });
}
void BM_FarmSendsPerDayOneVillage30Days(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) { return j.FarmSendsPerDay(kStart, kEnd, kVillage).size(); });
}
void BM_EventsOfOneDayForExport(benchmark::State& bench) {
    RunQuery(bench, [](Journal& j) {
        size_t count = 0;
        j.ForEachEvent(kEnd - 1, kEnd, [&](const JournalEvent&) {
            ++count;
            return true;
        });
        return count;
    });
}
// The open of the 30-day file as the window waits for it at the start: the file is far bigger than
// the size checked at the open, so its check runs on the worker, let finish outside the timing.
void BM_OpenTheMonthJournal(benchmark::State& bench) {
    Journal& journal = Month().journal;
    if (!journal.isOpen()) {
        bench.SkipWithError("journal not opened");
        return;
    }
    for (auto _ : bench) {
        bench.PauseTiming();
        // The close waits for the previous open's check.
        journal.Close();
        bench.ResumeTiming();
        if (!journal.Open()) {
            bench.SkipWithError("journal not opened");
            return;
        }
    }
    WaitForCheck(journal);
    bench.counters["file_MB"] = Month().fileMb;
}
// The open with the check of the whole file (`PRAGMA quick_check`) in it, as a small file has it:
// the time the worker takes for a big one.
void BM_OpenTheMonthJournalWithItsCheck(benchmark::State& bench) {
    Journal& journal = Month().journal;
    const uint64_t limit = journal.checkBesideAbove();
    journal.SetCheckBesideAbove(std::numeric_limits<uint64_t>::max());
    RunQuery(bench, [](Journal& j) {
        j.Close();
        return j.Open() ? size_t{1} : size_t{0};
    });
    journal.SetCheckBesideAbove(limit);
}
BENCHMARK(BM_OpenTheMonthJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTheMonthJournalWithItsCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockOfOneVillageLast24Hours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockOfOneVillageLast7Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructionsPerDayAllVillages30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructionsPerDayOneVillage30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarmSendsPerDayAllVillages30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarmSendsPerDayOneVillage30Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsOfOneDayForExport)->Unit(benchmark::kMillisecond);

}  // namespace
