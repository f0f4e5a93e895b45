// The resource ticker's tick (ResTimerTimer) on the real window under the offscreen platform, for
// accounts of 10, 100 and 500 villages. The records are what the Initialization reads from the
// local game server's pages: 18 fields, 22 centre slots and a new-building list of about twenty
// rows per village. The window is shown, so the repaints a tick causes are part of its cost.
//
// BM_TickPart times each step of the tick alone on the same window, to show where its time goes.
// BM_FullRepaint paints the whole shown window once, the yardstick a tick should stay under.
// BM_CreateVillagePages makes the pages the tick draws on, the window's part of an Initialization.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "app/WindowView.h"
#include "app/Wiring.h"
#include "construction/ResourceTicker.h"
#include "features/BuildAutomation.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/VillageCentre.h"
#include "session/ServerLink.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "sim/Game.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"

using velmo::util::EncodeDateTime;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::Random;
using velmo::util::Village;
using namespace velmo::pages;
using velmo::app::WindowView;
using velmo::app::WireBuildCommands;
using velmo::construction::AdvanceStocks;
using velmo::construction::RenewSlotLacks;
using velmo::features::BuildAutomation;
using velmo::features::VillageGrid;
using velmo::session::ExchangeGuard;
using velmo::session::LoginSettings;
using velmo::session::QtEventPump;
using velmo::session::ServerLink;
using velmo::session::Transport;
using velmo::shell::StringGrid;
using velmo::shell::TForm1;
using velmo::shell::VillageRegistries;

namespace {

constexpr double kTickSeconds = 5;
// The ticks run through the first minute after the pages were read, again and again: each tick
// changes the cells a tick of the program changes (every wait, most lacks), however many ticks
// the benchmark makes, instead of drifting toward full stores where no cell changes any more.
constexpr int kTicksPerCycle = 12;

class TickerWindow {
public:
    explicit TickerWindow(int villages) {
        form = std::make_unique<TForm1>(clock, random, (scratch.dir() / "config" / "secret.key").string());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        transport = std::make_unique<Transport>(form->eventLog(), pump);
        link =
            std::make_unique<ServerLink>(ServerLink{*transport, guard, pump, [] { return LoginSettings{}; }});
        view = std::make_unique<WindowView>(*form);
        automation = std::make_unique<BuildAutomation>(form->context(), *link, *view);
        WireBuildCommands(*form, *automation);
        // The ticker runs only when the benchmark calls it.
        automation->ResTimer->setInterval(24 * 3600 * 1000);

        sim::Game game;
        AccountShape shape;
        shape.villages = villages;
        if (!LoadAccount(game, AccountJson(shape), error)) {
            return;
        }
        GameState& state = form->state();
        state.villageCount = villages;
        state.villages.assign(static_cast<size_t>(villages), Village{});
        ok = form->InitRegistries(villages);
        form->CreateVillagePages();
        automation->ResetTasks(villages);
        const PageFetch noFetch = [](const std::string&, const std::string&) { return std::string(); };
        for (int v = 0; v < villages; ++v) {
            const VillagePages pages = RenderVillagePages(game, 1000 + v);
            state.villages[v].name = ReadVillageName(pages.resource);
            ReadResources(pages.resource, state.villages[v].resources, state.resStamp, clock);
            ReadResourceFields(state, v, pages.resource, form->costTables(), form->eventLog());
            ReadVillageCentre(state, v, pages.centre, form->costTables(), noFetch);
            const std::vector<NewBuildingRow> rows =
                ReadNewBuildings(state, v, pages.newBuildings, form->eventLog());
            newBuildingRows += static_cast<int>(rows.size());
            form->account().SetNewBuildings(v, rows);
            form->SetVillageCaption(v, state.villages[v].name);
        }
        form->account().RecordsChanged();
        form->account().RecordsChanged();
        form->show();
        form->All_Village->setCurrentIndex(0);
        // The window's first layout and paint, and the first ticks' one-time work, are not a tick's.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            Tick();
        }
        if (newBuildingRows < 15 * villages) {
            error = "the new-building lists are shorter than expected";
        }
    }
    ~TickerWindow() {
        automation.reset();
        link.reset();
        transport.reset();
        form.reset();
    }

    // The clock of the next tick.
    void NextTime() {
        tick = tick % kTicksPerCycle + 1;
        clock.set(readAt + tick * kTickSeconds / 86400.0);
    }

    void Tick() {
        NextTime();
        automation->ResTimerTimer();
    }

    ScratchDir scratch;
    ManualClock clock{EncodeDateTime(2009, 3, 5, 7, 4, 9)};
    Random random{7};
    QtEventPump pump;
    ExchangeGuard guard;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<WindowView> view;
    std::unique_ptr<BuildAutomation> automation;
    std::vector<QString> errors;
    std::string error;
    int newBuildingRows = 0;
    bool ok = false;
    double readAt = clock.now();
    int tick = 0;
};

TickerWindow& Window(int villages) {
    return FixtureFor<TickerWindow>(villages);
}

bool Usable(benchmark::State& state, TickerWindow& w) {
    if (!w.ok || !w.error.empty()) {
        state.SkipWithError(w.error.empty() ? "the village pages were not made" : w.error.c_str());
        return false;
    }
    return true;
}

void PerVillage(benchmark::State& state, int villages) {
    state.counters["per_village"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * villages,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ResTimerTimer(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    TickerWindow& w = Window(villages);
    if (!Usable(state, w)) {
        return;
    }
    for (auto _ : state) {
        w.Tick();
    }
    if (!w.errors.empty() || !w.automation->ResTimer->isActive()) {
        state.SkipWithError("the tick reported an error or left the ticker off");
    }
    PerVillage(state, villages);
    state.counters["new_building_rows"] = static_cast<double>(w.newBuildingRows) / villages;
}
BENCHMARK(BM_ResTimerTimer)->ArgName("villages")->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    TickerWindow& w = Window(villages);
    if (!Usable(state, w)) {
        return;
    }
    for (auto _ : state) {
        // grab() paints every visible child into a pixmap, whatever the platform shows.
        const QPixmap picture = w.form->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_FullRepaint)->ArgName("villages")->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_CreateVillagePages(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    ScratchDir scratch;
    ManualClock clock{EncodeDateTime(2009, 3, 5, 7, 4, 9)};
    Random random{7};
    for (auto _ : state) {
        state.PauseTiming();
        auto form =
            std::make_unique<TForm1>(clock, random, (scratch.dir() / "config" / "secret.key").string());
        form->state().villageCount = villages;
        form->state().villages.assign(static_cast<size_t>(villages), Village{});
        state.ResumeTiming();
        if (!form->InitRegistries(villages)) {
            state.SkipWithError("the registries were not made");
            return;
        }
        form->CreateVillagePages();
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    PerVillage(state, villages);
}
BENCHMARK(BM_CreateVillagePages)->ArgName("villages")->Arg(100)->Unit(benchmark::kMillisecond);

// The steps of the tick in its order, each alone.
enum Part { kStocks, kShowResources, kSlotLacks, kNewBuildingGrids, kShowVillageViews, kEvents };

void BM_TickPart(benchmark::State& state) {
    const auto part = static_cast<Part>(state.range(0));
    const int villages = static_cast<int>(state.range(1));
    TickerWindow& w = Window(villages);
    if (!Usable(state, w)) {
        return;
    }
    GameState& game = w.form->state();
    for (auto _ : state) {
        w.NextTime();
        const double now = w.clock.now();
        switch (part) {
            case kStocks:
                for (int v = 0; v < villages; ++v) {
                    AdvanceStocks(game.villages[v], game.resStamp, now);
                }
                break;
            case kShowResources:
                w.form->account().RecordsChanged();
                break;
            case kSlotLacks:
                for (int v = 0; v < villages; ++v) {
                    RenewSlotLacks(game.villages[v]);
                }
                break;
            case kNewBuildingGrids:
                w.form->account().RenewNewBuildingLacks();
                break;
            case kShowVillageViews:
                w.form->account().RecordsChanged();
                break;
            case kEvents:
                // What the tick's pumping meets after a tick's writes: the repaint of the shown page.
                w.form->account().RecordsChanged();
                for (int v = 0; v < 2 * villages; ++v) {
                    QCoreApplication::processEvents();
                }
                break;
        }
        benchmark::ClobberMemory();
    }
    PerVillage(state, villages);
}
BENCHMARK(BM_TickPart)
    ->ArgNames({"part", "villages"})
    ->ArgsProduct({{kStocks, kShowResources, kSlotLacks, kNewBuildingGrids, kShowVillageViews, kEvents},
                   {100}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
