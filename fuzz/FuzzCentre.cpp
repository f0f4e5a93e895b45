/*
 * Feeds one input as a page to two readers that share a three-village account, and aborts when a
 * record or a row leaves its range. A ConversionError is an accepted outcome, but the slot records
 * are checked even after one, so a reader that stops halfway must still leave them valid.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzState.h"
#include "pages/VillageCentre.h"

using velmo::pages::NewBuildingRow;
using velmo::pages::PageFetch;
using velmo::pages::ReadNewBuildings;
using velmo::pages::ReadVillageCentre;
using velmo::util::ConversionError;
using velmo::util::EventLog;
using velmo::util::GameState;
using velmo::util::ManualClock;

// The centre page (its slot-40 request answered with the same bytes) and the new-building list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    GameState state = FuzzState();
    const PageFetch fetch = [page](const std::string&, const std::string&) { return std::string(page); };
    // FuzzState sets slot 40 to gid 0 in village 1 and to gid 33 in village 2, so the same page
    // meets both states.
    for (int v : {1, 2}) {
        try {
            ReadVillageCentre(state, v, page, FuzzTables(), fetch);
        } catch (const ConversionError&) {
        }
    }
    CheckRecords(state);
    try {
        ManualClock clock(40000);
        EventLog log(clock);
        const std::vector<NewBuildingRow> rows = ReadNewBuildings(state, 1, page, log);
        // A list without rows counts as a failure too.
        if (rows.empty() || rows.size() > velmo::pages::kNewBuildingsCap) {
            std::abort();
        }
        for (const NewBuildingRow& row : rows) {
            if (row.waitTime < 0 || row.lack[0] < 0 || row.lack[1] < 0 || row.lack[2] < 0 ||
                row.lack[3] < 0) {
                std::abort();
            }
        }
    } catch (const ConversionError&) {
    }
    return 0;
}
