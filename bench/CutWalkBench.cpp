// A reader-style walk: 50 CutBetween calls over a 50 KB page, against the practical limit of one
// memchr pass that counts every '<' of the same page. Heap allocations are counted per cut.
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "util/Text.h"

using velmo::util::CutBetween;

namespace {

// Ordinary table rows, with 50 marked values spread evenly through them.
std::string MakePage() {
    std::string page = "<html><body><table>";
    const size_t target = 50 * 1024;
    int marked = 0;
    for (int row = 0; page.size() < target; ++row) {
        page += "<tr><td class=\"x\">filler text of the row</td><td>" + std::to_string(row) + "</td></tr>\n";
        // target / 51 is 1003, so value k (from 0) follows the first row that brings the page to
        // (k + 1) * 1003 bytes. The last is due at 50,150, before the rows stop at 51,200, so all
        // 50 fit.
        if (marked < 50 && page.size() >= (marked + 1) * (target / 51)) {
            page += "<span id=\"v\">" + std::to_string(marked++) + "</span>\n";
        }
    }
    page += "</table></body></html>";
    return page;
}

// Built on first use and shared, so both benchmarks scan identical bytes.
const std::string& Page() {
    static const std::string page = MakePage();
    return page;
}

void BM_CutWalk50(benchmark::State& state) {
    const std::string& page = Page();
    // Read after Page(), so that building the page is not counted as allocations of the cuts.
    long before = AllocationCount();
    long cuts = 0;
    for (auto _ : state) {
        // Each iteration starts again from the whole page, while the 50 cuts within it share this
        // one view.
        std::string_view rest = page;
        size_t sum = 0;
        for (int i = 0; i < 50; ++i) {
            sum += CutBetween("<span id=\"v\">", "</span>", rest).size();
            ++cuts;
        }
        // The values 0 to 49 have 10 * 1 + 40 * 2 = 90 characters together, so a sum of 0 means
        // that nothing was cut.
        if (sum == 0) {
            state.SkipWithError("the walk found no marked value");
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.counters["allocs_per_cut"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(cuts);
}
BENCHMARK(BM_CutWalk50);

void BM_MemchrCountLessThan(benchmark::State& state) {
    const std::string& page = Page();
    for (auto _ : state) {
        long count = 0;
        const char* p = page.data();
        const char* end = p + page.size();
        while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
            ++count;
            // Steps past the '<' just counted, or memchr would find it again forever. At the
            // page's end the length is 0 and memchr returns null.
            ++p;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_MemchrCountLessThan);

}  // namespace

BENCHMARK_MAIN();
