// The "Обзор" page's refresh at a resource tick, on the real window under the offscreen platform:
// every village's stock changes, the account model says so once for all of them, and the page
// (shown, sorted by a stock column, so the order changes from tick to tick) re-sorts and repaints.
// The shown village page's own tables follow the same change and are timed with it, as a tick of
// the program pays for both. BM_OverviewTickHidden is the same tick with another page of the
// right-hand panel in view: the difference is the overview's repaint.
//
// BM_BuildListRowChanged is a build tick's change of one village's task with the build task list
// ("Строительство") in view: its one row is announced and repainted, and the list fits its
// columns to their texts again.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTabWidget>
#include <QTableView>

#include "BenchSupport.h"
#include "QtBenchMain.h"
#include "construction/BuildScheduler.h"
#include "features/BuildTaskStates.h"
#include "shell/Form1.h"
#include "shell/VillageOverviewPage.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"

using velmo::features::VillageOverview;
using velmo::shell::TForm1;
using velmo::util::EncodeDateTime;
using velmo::util::ManualClock;
using velmo::util::Random;
using velmo::util::Village;

namespace {

constexpr double kTickHours = 5.0 / 3600.0;

class OverviewWindow {
public:
    explicit OverviewWindow(int villages) {
        form = std::make_unique<TForm1>(clock, random, (scratch.dir() / "config" / "secret.key").string());
        velmo::util::GameState& state = form->state();
        state.villageCount = villages;
        state.villages.assign(static_cast<size_t>(villages), Village{});
        for (int v = 0; v < villages; ++v) {
            Village& village = state.villages[v];
            village.name = "Деревня " + std::to_string(v);
            village.located = true;
            village.x = v % 200 - 100;
            village.y = v / 200;
            for (int r = 0; r < 4; ++r) {
                // Productions that differ from village to village, so the stock order changes.
                village.resources[r] = {100 + (v * 37 + r * 11) % 900, (v * 7919) % 80000, 80000, 0};
            }
        }
        ok = form->InitRegistries(villages);
        form->CreateVillagePages();
        form->account().RecordsChanged();
        form->show();
        form->MiscPages->setCurrentWidget(form->Overview);
        form->Overview->OverviewTable->sortByColumn(VillageOverview::Wood, Qt::DescendingOrder);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            Tick();
        }
    }

    // What a resource tick does to the records, then the account model's one signal for all, and
    // the repaint that follows on the event loop.
    void Tick() {
        for (Village& village : form->state().villages) {
            for (velmo::util::resource& res : village.resources) {
                res.stock = (res.stock + static_cast<int>(res.perHour * kTickHours * 100)) % res.capacity;
            }
        }
        form->account().RecordsChanged();
        QCoreApplication::processEvents();
    }

    ScratchDir scratch;
    ManualClock clock{EncodeDateTime(2009, 3, 5, 7, 4, 9)};
    Random random{7};
    std::unique_ptr<TForm1> form;
    bool ok = false;
};

OverviewWindow& Window(int villages) {
    return FixtureFor<OverviewWindow>(villages);
}

void RunTicks(benchmark::State& state, bool overviewShown) {
    OverviewWindow& w = Window(static_cast<int>(state.range(0)));
    if (!w.ok) {
        state.SkipWithError("the village pages were not made");
        return;
    }
    if (overviewShown) {
        w.form->MiscPages->setCurrentWidget(w.form->Overview);
    } else {
        w.form->MiscPages->setCurrentIndex(0);
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w.Tick();
    }
    const int shown = w.form->Overview->OverviewTable->model()->rowCount();
    if (shown != state.range(0)) {
        state.SkipWithError("the overview does not list every village");
    }
}

void BM_OverviewTick(benchmark::State& state) {
    RunTicks(state, true);
}

void BM_OverviewTickHidden(benchmark::State& state) {
    RunTicks(state, false);
}

// Every village's task, as the construction automation keeps them.
class Tasks : public velmo::features::BuildTaskStates {
public:
    explicit Tasks(int villages) : tasks(static_cast<size_t>(villages)) {}
    const velmo::construction::TBuildTask* buildTask(int v) const override { return &tasks[v]; }
    std::vector<velmo::construction::TBuildTask> tasks;
};

void BM_BuildListRowChanged(benchmark::State& state) {
    const int villages = static_cast<int>(state.range(0));
    OverviewWindow& w = Window(villages);
    if (!w.ok) {
        state.SkipWithError("the village pages were not made");
        return;
    }
    Tasks tasks(villages);
    velmo::features::BuildTaskList& list = w.form->buildTaskList();
    list.SetBuildTasks(&tasks);
    list.TasksReset(villages);
    w.form->MiscPages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const int v = villages / 2;
    int tick = 0;
    for (auto _ : state) {
        // The status text a tick writes, a little longer or shorter each time.
        tasks.tasks[v].status = std::string(static_cast<size_t>(20 + tick++ % 7), 'x');
        tasks.tasks[v].nextTime += 1.0 / 1440;
        list.TaskChanged(v);
        QCoreApplication::processEvents();
    }
    list.SetBuildTasks(nullptr);
    w.form->MiscPages->setCurrentIndex(0);
}

}  // namespace

BENCHMARK(BM_BuildListRowChanged)->ArgName("villages")->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewTick)->ArgName("villages")->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewTickHidden)->ArgName("villages")->Arg(1000)->Unit(benchmark::kMillisecond);
