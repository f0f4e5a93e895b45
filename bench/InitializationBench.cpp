// "Инициализация" of a 100- and a 1000-village account against the local game server, on the
// real window.
//
// The program pauses twice per village; the benchmark clock ends each pause at the loop's next
// turn. The server's own answer time is measured by sending every request the run made once more,
// byte for byte, from a bare client on fresh connections, and subtracted. What is left is the
// program's overhead: transfers through its client, the readers, the village pages it creates
// and the views it fills.
//
// The repeated runs time a second Initialization on the same window, which also destroys the pages
// of the first.
//
// The resident memory after the last run is reported with it.
//
// Meanwhile a timer inside the program fires every few milliseconds; the longest gap between two
// of its runs, less its interval, is the longest time the window did not answer.
//
// One run of the 1000-village account takes a minute or more, so each repetition is one run.

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include <QTimer>

#include "QtBenchMain.h"
#include "ServerWindow.h"

namespace {

// Fires every kIntervalMs on the thread's loop and keeps the longest gap between two runs.
class LoopLatencyProbe {
public:
    static constexpr int kIntervalMs = 2;

    LoopLatencyProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        last = std::chrono::steady_clock::now();
        timer.start(kIntervalMs);
    }

    // The longest time the loop did not turn, in milliseconds.
    double longestStallMs() const { return std::max(0.0, longest * 1000 - kIntervalMs); }

private:
    QTimer timer;
    std::chrono::steady_clock::time_point last;
    double longest = 0;
};

void BM_Initialization(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    ServerWindow w;
    AccountShape shape;
    shape.villages = villages;
    std::string error;
    if (!w.Start(AccountJson(shape), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A repeated Initialization also destroys the pages of the one before.
    if (state.range(1) != 0 && !w.Initialize()) {
        state.SkipWithError(("the account was not read: " + w.LastLogLine()).c_str());
        return;
    }

    double total = 0;
    double server = 0;
    double stallMs = 0;
    long requests = 0;
    for (auto _ : state) {
        w.server.clearRequests();
        const auto start = std::chrono::steady_clock::now();
        LoopLatencyProbe probe;
        const bool read = w.Initialize();
        const double seconds = SecondsSince(start);
        state.PauseTiming();
        if (!read || w.form->state().villageCount != villages) {
            state.SkipWithError(("the account was not read: " + w.LastLogLine()).c_str());
            break;
        }
        stallMs = std::max(stallMs, probe.longestStallMs());
        const std::vector<sim::RecordedRequest> made = w.server.requests();
        total += seconds;
        server += ReplaySeconds(w.server.port(), made);
        requests += static_cast<long>(made.size());
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double overhead = total / runs - server / runs;
    state.counters["total_s"] = total / runs;
    state.counters["server_s"] = server / runs;
    state.counters["requests"] = static_cast<double>(requests) / runs;
    state.counters["overhead_ms_per_village"] = overhead * 1000 / villages;
    state.counters["server_ms_per_village"] = server / runs * 1000 / villages;
    state.counters["longest_stall_ms"] = stallMs;
    // The whole process, the in-process local server with its game of `villages` villages included.
    const double rss = ResidentMegabytes();
    state.counters["rss_mb"] = rss;
    state.counters["rss_kb_per_village"] = rss * 1024 / villages;
}
BENCHMARK(BM_Initialization)
    ->ArgNames({"villages", "repeated"})
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
