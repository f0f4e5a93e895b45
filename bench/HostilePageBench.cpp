// The page readers on hostile pages of about 15 MB, just under the transport's page cap: each page
// is built so that a search run on to the page's end for every entry would cost the square of the
// page's length (the new-building list of 80,000 entries without a cost table, a village list of
// 1,000 links without their quote) or so that every fixed pass of a reader finds its opening marker
// and never its closing one. Every reader must get through its page in well under a second.

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Text.h"

using namespace velmo::util;
using namespace velmo::pages;

namespace {

constexpr std::size_t kPageBytes = 15 * 1000 * 1000;

// Text that holds none of the readers' markers.
std::string Filler(std::size_t bytes) {
    return std::string(bytes, 'x');
}

// `unit` repeated until the page holds about kPageBytes, after `head`.
std::string Repeated(const std::string& head, const std::string& unit) {
    std::string page = head;
    page.reserve(kPageBytes + unit.size());
    while (page.size() < kPageBytes) {
        page += unit;
    }
    return page;
}

struct Hostile {
    const char* name;
    std::function<std::string()> page;
};

const Hostile kPages[] = {
    {"new_building_list", [] { return Repeated("", "<h2>Здание</h2><p>" + Filler(160) + "</p>"); }},
    {"village_list", [] { return Repeated("<a href=\"dorf3.php\">", "?newdid=7" + Filler(15000)); }},
    {"centre",
     [] {
         return "<div class=\"dname\"><map name=\"map1\">img/un/g/href=\"build.php?id=" + Filler(kPageBytes);
     }},
    {"fields",
     [] { return "<map name=\"rx\">href=\"build.php?id=title=\"<div id=\"f" + Filler(kPageBytes); }},
    {"resources", [] { return "<td id=\"l1\" title=\"" + Filler(kPageBytes); }},
    {"troops", [] { return Repeated("", "<img class=\"unit\" src=\"img/un/u/1.gif\">" + Filler(1000)); }},
    {"profile", [] { return "class=\"rbg\">" + Repeated("", "<td class=\"s7\"><td>"); }},
};

constexpr int kVillages = 1000;

struct Reading {
    ManualClock clock{40000.0};
    EventLog log{clock};
    GameState state;
    CostTables tables = FillCostTables();
    std::vector<NewBuildingRow> rows;

    Reading() {
        state.villageCount = kVillages;
        state.villages.resize(kVillages);
        state.currentVillage = 0;
    }
};

// Every reader that could meet the page, each as the program calls it; a conversion error is how
// a reader refuses a page and ends the reading as it would in the program.
void ReadAll(Reading& r, const std::string& page) {
    const auto guarded = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const ConversionError&) {
        }
    };
    Village& village = r.state.villages[0];
    guarded([&] { r.rows = ReadNewBuildings(r.state, 0, page, r.log); });
    guarded([&] { ReadVillageList(page, r.state.villages, kVillages); });
    guarded([&] { village.name = ReadVillageName(page); });
    guarded([&] { ReadVillageCentre(r.state, 0, page, r.tables); });
    guarded([&] { ReadResourceFields(r.state, 0, page, r.tables, r.log); });
    guarded([&] { ReadResources(page, village.resources, r.state.resStamp, r.clock); });
    guarded([&] { ReadTroops(page, village); });
    guarded([&] {
        Tuser_info info;
        ReadProfile(page, info);
    });
}

void BM_HostilePage(benchmark::State& state) {
    const Hostile& hostile = kPages[state.range(0)];
    const std::string page = hostile.page();
    state.SetLabel(hostile.name);
    Reading r;
    for (auto _ : state) {
        ReadAll(r, page);
        benchmark::DoNotOptimize(r.rows.data());
        benchmark::ClobberMemory();
    }
    state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
    state.counters["new_building_rows"] = static_cast<double>(r.rows.size());
}
BENCHMARK(BM_HostilePage)->DenseRange(0, std::size(kPages) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
