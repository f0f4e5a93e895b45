// A due construction tick against the local game server: BuildTimerTimer with one village due
// and a field in its queue, on the real window of a three-village account. The tick re-reads the
// village (switching to it), starts the construction by its link and reads the village again.
//
// The server's own answer time is measured by sending every request of the tick once more, byte
// for byte, from a bare client on fresh connections; the program's time per attempt is the tick's
// time less that.

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QLineEdit>

#include "../tests/TestPump.h"
#include "QtBenchMain.h"
#include "ServerWindow.h"
#include "features/BuildAutomation.h"
#include "sim/Game.h"

using velmo::features::BuildAutomation;
using velmo::features::VillageEdit;

namespace {

constexpr int kVillages = 3;
constexpr int kDueVillage = 1;  // not the one the server shows after the Initialization
constexpr int kAttempts = 20;

std::unique_ptr<ServerWindow>& Window(std::string& error) {
    static std::unique_ptr<ServerWindow> window;
    static bool releaseRegistered = false;
    if (!releaseRegistered) {
        releaseRegistered = true;
        AtApplicationEnd([] { window.reset(); });
    }
    if (!window) {
        window = std::make_unique<ServerWindow>();
        AccountShape shape;
        shape.villages = kVillages;
        shape.romans = false;  // one construction at a time: one attempt per tick
        shape.constructions = false;
        if (!window->Start(AccountJson(shape), error) || !window->Initialize()) {
            if (error.empty()) {
                error = "the account was not read: " + window->LastLogLine();
            }
            window.reset();
        }
    }
    return window;
}

// Makes the village's next tick an attempt on field `slot`: the earlier construction over, the
// stock full, the queue holding the field, the task running and past its due time.
void PrepareAttempt(ServerWindow& w, int slot) {
    {
        auto lock = w.server.lockState();
        sim::Game& game = w.server.game();
        game.AdvanceClock(7 * 24 * 3600.0);
        const int id = 1000 + kDueVillage;
        game.SetStock(id, {1e9, 1e9, 1e9, 1e9});
    }
    BuildAutomation& automation = w.bot->building();
    w.form->VillagePage(kDueVillage)
        .edit(VillageEdit::Queue)
        ->setText(QString::number(slot) + QStringLiteral(";"));
    if (!automation.isRunning(kDueVillage)) {
        automation.StartBuildTask(kDueVillage);
    }
    w.clock.advanceDays(1);
    w.server.clearRequests();
}

bool ConstructionRequested(const std::vector<sim::RecordedRequest>& requests) {
    for (const sim::RecordedRequest& r : requests) {
        if (r.target.rfind("/dorf1.php?a=", 0) == 0) {
            return true;
        }
    }
    return false;
}

void BM_DueConstructionTick(benchmark::State& state) {
    std::string error;
    std::unique_ptr<ServerWindow>& window = Window(error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    ServerWindow& w = *window;
    static int attempt = 0;
    double total = 0;
    double server = 0;
    long requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fields 1..18 in turn, so no field climbs far however often the benchmark runs.
        PrepareAttempt(w, 1 + attempt++ % 18);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        RunToEnd(w.bot->building().BuildTimerTimer(), w.bot->link().pump);
        const double seconds = SecondsSince(start);
        state.PauseTiming();
        const std::vector<sim::RecordedRequest> made = w.server.requests();
        if (!ConstructionRequested(made) || !w.errors.empty()) {
            state.SkipWithError(("no construction was started: " + w.LastLogLine()).c_str());
            break;
        }
        total += seconds;
        server += ReplaySeconds(w.server.port(), made);
        requests += static_cast<long>(made.size());
        state.ResumeTiming();
    }
    const double attempts = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = total / attempts * 1000;
    state.counters["server_ms"] = server / attempts * 1000;
    state.counters["program_ms"] = (total - server) / attempts * 1000;
    state.counters["requests"] = static_cast<double>(requests) / attempts;
}
BENCHMARK(BM_DueConstructionTick)->Iterations(kAttempts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
