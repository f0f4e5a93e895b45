/*
 * Reads one input as a troop page and builds a caption from each troop record.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzState.h"
#include "pages/Troops.h"

using velmo::pages::ReadTroops;
using velmo::pages::TroopCaption;
using velmo::util::ConversionError;
using velmo::util::GameState;
using velmo::util::kTroopCount;

// The troop page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    GameState state = FuzzState();
    try {
        ReadTroops(page, state.villages[0]);
    } catch (const ConversionError&) {
    }
    // Captions are built even after a ConversionError, from whatever was stored by then; rows
    // count from 1, the array from 0.
    for (int row = 1; row <= kTroopCount; ++row) {
        TroopCaption(state.villages[0].troops[row - 1], row);
    }
    return 0;
}
