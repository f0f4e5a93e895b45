// The resource ticker's work on a large account: 30 villages of 40 slots and 20 new-building rows
// each, as one tick computes it every five seconds. It must stay far below a frame's time.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "construction/ResourceTicker.h"
#include "pages/Fields.h"
#include "pages/VillageCentre.h"
#include "util/Text.h"

using velmo::construction::TickResources;
using velmo::pages::ComputeLack;
using velmo::pages::NewBuildingRow;
using velmo::util::GameState;
using velmo::util::Quad;
using velmo::util::resource;
using velmo::util::Village;

namespace {

constexpr int kVillages = 30;
constexpr int kNewBuildingRows = 20;

struct Account {
    GameState state;
    std::vector<std::vector<NewBuildingRow>> newBuildings;  // per village, as the account model keeps them
};

Account MakeAccount() {
    Account a;
    a.state.villageCount = kVillages;
    a.state.villages.resize(kVillages);
    a.state.resStamp = 40000.0;
    for (int v = 0; v < kVillages; ++v) {
        Village& village = a.state.villages[v];
        for (int k = 0; k < 4; ++k) {
            village.resources[k] = resource{20 + v + k * 7, 0, 80000, 1000 + 13 * v};
        }
        for (int slot = 1; slot <= 40; ++slot) {
            village.towns[slot].cost = {100 * slot, 90 * slot + v, 80 * slot, 40 * slot};
        }
        std::vector<NewBuildingRow> rows(kNewBuildingRows);
        for (int row = 0; row < kNewBuildingRows; ++row) {
            rows[row].cost = Quad{400 + row * 50, 380 + v, 290 + row, 90};
        }
        a.newBuildings.push_back(std::move(rows));
    }
    return a;
}

void BM_ResourceTick(benchmark::State& bench) {
    Account a = MakeAccount();
    double now = a.state.resStamp;
    for (auto _ : bench) {
        now += 5.0 / 86400.0;
        TickResources(a.state, now);
        for (int v = 0; v < kVillages; ++v) {
            for (NewBuildingRow& entry : a.newBuildings[v]) {
                ComputeLack(a.state.villages[v].resources, entry.cost, entry.lack, entry.waitTime);
            }
        }
        benchmark::DoNotOptimize(a.newBuildings.data());
        benchmark::ClobberMemory();
    }
    // Items: every slot and every new-building row of every village, once per tick.
    bench.SetItemsProcessed(bench.iterations() * kVillages * (40 + kNewBuildingRows));
}
BENCHMARK(BM_ResourceTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
