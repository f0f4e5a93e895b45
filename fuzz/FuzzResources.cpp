/*
 * Reads stocks from the input, then computes what three fixed costs lack against them, checking
 * the records after each cost.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzState.h"
#include "pages/Fields.h"
#include "pages/Resources.h"

using velmo::pages::ComputeLack;
using velmo::pages::ReadResources;
using velmo::util::ConversionError;
using velmo::util::GameState;
using velmo::util::ManualClock;
using velmo::util::Quad;
using velmo::util::town;

// The resource bar, and the lack of a cost against whatever stocks it gave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    static const ManualClock clock(40000);
    GameState state = FuzzState();
    try {
        ReadResources(page, state.villages[0].resources, state.resStamp, clock);
    } catch (const ConversionError&) {
    }
    // An ordinary cost, a negative one that must not give a negative lack, and the largest
    // int32_t, from which subtracting a negative stock would overflow 32 bits.
    for (const Quad& cost : {Quad{40, 100, 50, 60}, Quad{-2, -2, -2, -2}, Quad{2147483647, 0, 0, 0}}) {
        town& slot = state.villages[0].towns[1];
        ComputeLack(state, 0, cost, slot.lack, slot.waitTime);
        CheckRecords(state);
    }
    return 0;
}
