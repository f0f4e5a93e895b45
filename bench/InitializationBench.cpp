// "Инициализация" of a 100-village account against the local game server, on the real window.
//
// The program pauses twice per village (Delay(300)); its clock makes each pause end after the
// one 100 ms step Delay always sleeps, and those steps are subtracted. So is the server's own
// answer time, measured by sending every request the run made once more, byte for byte, from a
// bare client on fresh connections. What is left is the program's overhead: transfers through
// its client, the readers, the village pages it creates and the views it fills.
//
// One run takes about 25 s (the 200 pauses alone are 20 s), so each repetition is one run.

#include <chrono>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "QtBenchMain.h"
#include "ServerWindow.h"

namespace {

constexpr double kDelayStepSeconds = 0.1;
constexpr int kDelaysPerVillage = 2;

// How much longer than asked a 100 ms sleep takes on this machine now; part of each pause.
double SleepOvershootSeconds() {
    constexpr int kSleeps = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSleeps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return SecondsSince(start) / kSleeps - kDelayStepSeconds;
}

void BM_Initialization(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    static std::unique_ptr<ServerWindow> window;
    static bool releaseRegistered = false;
    if (!releaseRegistered) {
        releaseRegistered = true;
        AtApplicationEnd([] { window.reset(); });
    }
    if (!window) {
        window = std::make_unique<ServerWindow>();
        AccountShape shape;
        shape.villages = villages;
        std::string error;
        if (!window->Start(AccountJson(shape), error)) {
            state.SkipWithError(error.c_str());
            window.reset();
            return;
        }
    }
    ServerWindow& w = *window;

    double total = 0;
    double server = 0;
    long requests = 0;
    for (auto _ : state) {
        w.server.clearRequests();
        const auto start = std::chrono::steady_clock::now();
        const bool read = w.Initialize();
        const double seconds = SecondsSince(start);
        state.PauseTiming();
        if (!read || w.form->state().villageCount != villages) {
            state.SkipWithError(("the account was not read: " + w.LastLogLine()).c_str());
            break;
        }
        const std::vector<sim::RecordedRequest> made = w.server.requests();
        total += seconds;
        server += ReplaySeconds(w.server.port(), made);
        requests += static_cast<long>(made.size());
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double delays = kDelaysPerVillage * villages * kDelayStepSeconds;
    const double overhead = total / runs - delays - server / runs;
    const double overshoot = SleepOvershootSeconds();
    state.counters["total_s"] = total / runs;
    state.counters["delay_steps_s"] = delays;
    state.counters["server_s"] = server / runs;
    state.counters["requests"] = static_cast<double>(requests) / runs;
    state.counters["overhead_ms_per_village"] = overhead * 1000 / villages;
    // The same with the sleeps' own lateness, which is the system's, taken out as well.
    state.counters["overhead_ms_per_village_less_sleep_overshoot"] =
        (overhead - kDelaysPerVillage * villages * overshoot) * 1000 / villages;
    state.counters["server_ms_per_village"] = server / runs * 1000 / villages;
}
BENCHMARK(BM_Initialization)
    ->ArgName("villages")
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
