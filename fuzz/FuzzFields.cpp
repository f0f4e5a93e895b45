/*
 * Reads one input as a resource page and then as a building page for several slots, all on one
 * account, checking the slot records after each stage.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzState.h"
#include "pages/Fields.h"

using velmo::pages::ReadBuildCostAndLack;
using velmo::pages::ReadResourceFields;
using velmo::util::ConversionError;
using velmo::util::EventLog;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::town;

// The resource fields of the resource page, and building pages read for a cost.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    static const ManualClock clock(40000);
    GameState state = FuzzState();
    EventLog log(clock);
    try {
        ReadResourceFields(state, 1, page, FuzzTables(), log);
    } catch (const ConversionError&) {
    }
    CheckRecords(state);
    for (int slot : {0, 1, 20, 21, 40}) {
        // The reference points into the account, so whatever a read leaves there, even one that
        // threw, is seen by the CheckRecords after the loop.
        town& scratch = state.villages[1].towns[slot];
        try {
            ReadBuildCostAndLack(state, 1, slot, page, scratch.cost, scratch.lack, scratch.waitTime);
        } catch (const ConversionError&) {
        }
    }
    CheckRecords(state);
    return 0;
}
