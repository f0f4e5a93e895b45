// Reading a whole village from pages of the size the game really serves, and the village list of
// large accounts. The pages are the local game server's, grown with surrounding HTML to 20-60 KB;
// before measuring, every reader must read the grown pages exactly as the originals.
//
// Heap allocations are counted by a replaced global operator new. A reader has to allocate the
// strings its records keep (titles, names) when they are too long for the string's own buffer;
// everything above that minimum is the reader's own: the walks should add nothing.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "BenchSupport.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "sim/Game.h"
#include "sim/Pages.h"
#include "util/Clock.h"
#include "util/CostTables.h"
#include "util/EventLog.h"

using namespace velmo::util;
using namespace velmo::pages;

namespace {

// Six villages, one of each village type, read in turn. Each of the four pages is grown to the
// benchmark's size (20, 40 or 60 KB), the range the game's pages come in.
constexpr int kVillages = 6;

// The village list: the resource page of a 500-village account is grown to about 300 KB, and the
// smaller accounts' pages get the same amount of surrounding HTML.
constexpr std::size_t kLargeListBytes = 300 * 1024;

struct Reading {
    ManualClock clock{40000.0};
    EventLog log{clock};
    GameState state;
    std::vector<NewBuildingRow> rows;

    Reading() {
        state.villageCount = kVillages;
        state.villages.resize(kVillages);
    }
};

const PageFetch& NoFetch() {
    static const PageFetch fetch = [](const std::string&, const std::string&) { return std::string(); };
    return fetch;
}

const CostTables& Tables() {
    static const CostTables tables = FillCostTables();
    return tables;
}

// The six readers of one village, as the Initialization calls them (without its event pump).
void ReadVillage(Reading& r, const VillagePages& pages, int v) {
    Village& village = r.state.villages[v];
    village.name = ReadVillageName(pages.resource);
    ReadResources(pages.resource, village.resources, r.state.resStamp, r.clock);
    ReadResourceFields(r.state, v, pages.resource, Tables(), r.log);
    ReadVillageCentre(r.state, v, pages.centre, Tables(), NoFetch());
    r.rows = ReadNewBuildings(r.state, v, pages.newBuildings, r.log);
    ReadTroops(pages.troops, village);
}

bool SameTown(const town& a, const town& b) {
    return a.id == b.id && a.title == b.title && a.cost == b.cost && a.lack == b.lack &&
           a.waitTime == b.waitTime && a.level == b.level && a.gid == b.gid;
}

bool SameReading(const Reading& a, const Reading& b, int v, std::string& why) {
    const Village& x = a.state.villages[v];
    const Village& y = b.state.villages[v];
    if (x.name != y.name) {
        why = "village name";
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        if (x.resources[k].perHour != y.resources[k].perHour ||
            x.resources[k].stock != y.resources[k].stock ||
            x.resources[k].capacity != y.resources[k].capacity) {
            why = "resources";
            return false;
        }
    }
    for (int s = 0; s < kSlotCount; ++s) {
        if (!SameTown(x.towns[s], y.towns[s])) {
            why = "slot " + std::to_string(s);
            return false;
        }
    }
    for (int k = 0; k < kTroopCount; ++k) {
        if (x.troops[k].unitType != y.troops[k].unitType || x.troops[k].count != y.troops[k].count ||
            x.troops[k].title != y.troops[k].title || x.troops[k].inputName != y.troops[k].inputName) {
            why = "troop entry " + std::to_string(k);
            return false;
        }
    }
    if (a.rows.size() != b.rows.size()) {
        why = "new-building row count";
        return false;
    }
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].name != b.rows[i].name || a.rows[i].cost != b.rows[i].cost) {
            why = "new-building row " + std::to_string(i + 1);
            return false;
        }
    }
    return true;
}

// The pages the readers really read something from: every field and centre slot titled, ten
// units, a new-building list of many entries.
bool ReadsEverything(const Reading& r, int v, std::string& why) {
    const Village& village = r.state.villages[v];
    for (int s = 1; s <= 40; ++s) {
        if (village.towns[s].title.empty()) {
            why = "no title for slot " + std::to_string(s);
            return false;
        }
    }
    if (village.name.empty() || village.troops[0].title.empty() || r.rows.size() < 15) {
        why = "name, troops or new-building list missing";
        return false;
    }
    return true;
}

struct Fixture {
    std::vector<VillagePages> original;
    std::vector<VillagePages> grown;
    std::string error;
};

Fixture MakeFixture(std::size_t pageBytes) {
    Fixture f;
    sim::Game game;
    AccountShape shape;
    shape.villages = kVillages;
    if (!LoadAccount(game, AccountJson(shape), f.error)) {
        return f;
    }
    for (int v = 0; v < kVillages; ++v) {
        VillagePages pages = RenderVillagePages(game, 1000 + v);
        f.grown.push_back({PadPage(pages.resource, pageBytes), PadPage(pages.centre, pageBytes),
                           PadPage(pages.newBuildings, pageBytes), PadPage(pages.troops, pageBytes)});
        f.original.push_back(std::move(pages));
    }
    Reading plain;
    Reading grown;
    for (int v = 0; v < kVillages && f.error.empty(); ++v) {
        ReadVillage(plain, f.original[v], v);
        ReadVillage(grown, f.grown[v], v);
        std::string why;
        if (!ReadsEverything(plain, v, why) || !SameReading(plain, grown, v, why)) {
            f.error = "village " + std::to_string(v) + ": " + why;
        }
    }
    return f;
}

// The fixture of pages grown to `kb` KB each, made once.
const Fixture& Pages(int kb) {
    static std::vector<std::pair<int, Fixture>> made;
    for (const auto& [size, fixture] : made) {
        if (size == kb) {
            return fixture;
        }
    }
    made.emplace_back(kb, MakeFixture(static_cast<std::size_t>(kb) * 1024));
    return made.back().second;
}

// ---- Allocations: the records' minimum and the readers' own ----

const std::size_t kInlineCapacity = std::string().capacity();

long Needed(const std::string& s) {
    return s.size() > kInlineCapacity ? 1 : 0;
}

struct ReaderAllocations {
    long total = 0;
    long records = 0;  // what the records' strings and the row list need at the least
};

template <typename Work>
long Count(Work work) {
    const long before = AllocationCount();
    work();
    return AllocationCount() - before;
}

// The allocations a growing vector of n rows makes on its own.
long RowListAllocations(std::size_t n) {
    return Count([n] {
        std::vector<NewBuildingRow> rows;
        for (std::size_t i = 0; i < n; ++i) {
            rows.push_back(NewBuildingRow{});
        }
        benchmark::DoNotOptimize(rows.data());
    });
}

// Each reader once on a fresh record of village v.
std::vector<ReaderAllocations> MeasureAllocations(const VillagePages& pages, int v) {
    Reading r;
    Village& village = r.state.villages[v];
    std::vector<ReaderAllocations> out(6);
    out[0].total = Count([&] { village.name = ReadVillageName(pages.resource); });
    out[0].records = Needed(village.name);
    out[1].total =
        Count([&] { ReadResources(pages.resource, village.resources, r.state.resStamp, r.clock); });
    out[2].total = Count([&] { ReadResourceFields(r.state, v, pages.resource, Tables(), r.log); });
    for (int s = 1; s <= 18; ++s) {
        out[2].records += Needed(village.towns[s].title);
    }
    out[3].total = Count([&] { ReadVillageCentre(r.state, v, pages.centre, Tables(), NoFetch()); });
    for (int s = 19; s <= 40; ++s) {
        out[3].records += Needed(village.towns[s].title);
    }
    out[4].total = Count([&] { r.rows = ReadNewBuildings(r.state, v, pages.newBuildings, r.log); });
    out[4].records = RowListAllocations(r.rows.size());
    for (const NewBuildingRow& row : r.rows) {
        out[4].records += Needed(row.name);
    }
    out[5].total = Count([&] { ReadTroops(pages.troops, village); });
    for (const army& unit : village.troops) {
        out[5].records += Needed(unit.title) + Needed(unit.inputName);
    }
    return out;
}

void BM_ReadVillage(benchmark::State& state) {
    const Fixture& f = Pages(static_cast<int>(state.range(0)));
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Reading r;
    long bytes = 0;
    const long before = AllocationCount();
    int v = 0;
    for (auto _ : state) {
        ReadVillage(r, f.grown[v], v);
        benchmark::DoNotOptimize(r.rows.data());
        benchmark::ClobberMemory();
        const VillagePages& p = f.grown[v];
        bytes +=
            static_cast<long>(p.resource.size() + p.centre.size() + p.newBuildings.size() + p.troops.size());
        v = (v + 1) % kVillages;
    }
    const double villages = static_cast<double>(state.iterations());
    state.counters["allocs_per_village"] = static_cast<double>(AllocationCount() - before) / villages;
    state.SetBytesProcessed(bytes);

    // The split on fresh records, averaged over the six villages.
    static const char* const kNames[] = {"name", "resources", "fields", "centre", "newbuildings", "troops"};
    std::vector<double> walk(6, 0);
    double total = 0;
    double records = 0;
    for (int k = 0; k < kVillages; ++k) {
        const std::vector<ReaderAllocations> a = MeasureAllocations(f.grown[k], k);
        for (int i = 0; i < 6; ++i) {
            walk[i] += static_cast<double>(a[i].total - a[i].records) / kVillages;
            total += static_cast<double>(a[i].total) / kVillages;
            records += static_cast<double>(a[i].records) / kVillages;
        }
    }
    state.counters["fresh_allocs"] = total;
    state.counters["fresh_record_allocs"] = records;
    for (int i = 0; i < 6; ++i) {
        state.counters[std::string("walk_allocs_") + kNames[i]] = walk[i];
    }
    double pageBytes = 0;
    for (const VillagePages& p : f.grown) {
        pageBytes += static_cast<double>(p.resource.size() + p.centre.size() + p.newBuildings.size() +
                                         p.troops.size());
    }
    state.counters["KB_per_village"] = pageBytes / kVillages / 1024;
}
BENCHMARK(BM_ReadVillage)->ArgName("page_KB")->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kMicrosecond);

// Each reader alone over the six villages' pages of 40 KB, to see where a village's time goes.
enum Reader { kName, kResources, kFields, kCentre, kNewBuildings, kTroops };

void BM_Reader(benchmark::State& state) {
    const Fixture& f = Pages(40);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const auto reader = static_cast<Reader>(state.range(0));
    Reading r;
    int v = 0;
    for (auto _ : state) {
        const VillagePages& p = f.grown[v];
        Village& village = r.state.villages[v];
        switch (reader) {
            case kName:
                village.name = ReadVillageName(p.resource);
                break;
            case kResources:
                ReadResources(p.resource, village.resources, r.state.resStamp, r.clock);
                break;
            case kFields:
                ReadResourceFields(r.state, v, p.resource, Tables(), r.log);
                break;
            case kCentre:
                ReadVillageCentre(r.state, v, p.centre, Tables(), NoFetch());
                break;
            case kNewBuildings:
                r.rows = ReadNewBuildings(r.state, v, p.newBuildings, r.log);
                break;
            case kTroops:
                ReadTroops(p.troops, village);
                break;
        }
        benchmark::DoNotOptimize(village);
        benchmark::ClobberMemory();
        v = (v + 1) % kVillages;
    }
}
BENCHMARK(BM_Reader)
    ->ArgName("reader")
    ->Arg(kName)
    ->Arg(kResources)
    ->Arg(kFields)
    ->Arg(kCentre)
    ->Arg(kNewBuildings)
    ->Arg(kTroops)
    ->Unit(benchmark::kMicrosecond);

// ---- The village list ----

struct ListPage {
    std::string page;
    std::string error;
};

// The resource page of an account of n villages, with the surrounding HTML the 500-village page
// needs to reach about 300 KB.
const ListPage& VillageListPage(int n) {
    static std::vector<std::pair<int, ListPage>> made;
    for (const auto& [count, page] : made) {
        if (count == n) {
            return page;
        }
    }
    static const std::size_t extra = [] {
        sim::Game game;
        AccountShape shape;
        shape.villages = 500;
        std::string error;
        if (!LoadAccount(game, AccountJson(shape), error)) {
            return std::size_t{0};
        }
        const std::size_t size = sim::ResourcePage(game).size();
        return size < kLargeListBytes ? kLargeListBytes - size : std::size_t{0};
    }();
    ListPage result;
    sim::Game game;
    AccountShape shape;
    shape.villages = n;
    if (LoadAccount(game, AccountJson(shape), result.error)) {
        const std::string page = sim::ResourcePage(game);
        result.page = PadPage(page, page.size() + extra);
        TVillage check(static_cast<std::size_t>(n));
        ReadVillageList(result.page, check, n);
        if (check.back().selectSuffix != "?newdid=" + std::to_string(1000 + n - 1) ||
            check.back().name.empty()) {
            result.error = "the list's last village was not read";
        }
    }
    made.emplace_back(n, std::move(result));
    return made.back().second;
}

void ReadList(benchmark::State& state, const ListPage& list, int n) {
    if (!list.error.empty()) {
        state.SkipWithError(list.error.c_str());
        return;
    }
    TVillage villages(static_cast<std::size_t>(n));
    const long before = AllocationCount();
    for (auto _ : state) {
        ReadVillageList(list.page, villages, n);
        benchmark::DoNotOptimize(villages.data());
        benchmark::ClobberMemory();
    }
    const double read = static_cast<double>(state.iterations()) * n;
    state.counters["per_village"] =
        benchmark::Counter(read, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_village"] = static_cast<double>(AllocationCount() - before) / read;
    state.counters["page_KB"] = static_cast<double>(list.page.size()) / 1024;
}

// An account of n villages: its own resource page.
void BM_ReadVillageList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ReadList(state, VillageListPage(n), n);
}
BENCHMARK(BM_ReadVillageList)->Arg(12)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// The first n villages of the 500-village page: the page is the same, only the count grows.
void BM_ReadVillageListOf500Page(benchmark::State& state) {
    ReadList(state, VillageListPage(500), static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ReadVillageListOf500Page)->Arg(12)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
