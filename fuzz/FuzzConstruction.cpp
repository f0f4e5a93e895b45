/*
 * Runs one input through the construction reader and then, whole, through the duration parser,
 * aborting on a result out of range. Separate try blocks let the second run after the first
 * throws.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzState.h"
#include "pages/Construction.h"

using velmo::pages::ConstructionInfo;
using velmo::pages::DurationFromText;
using velmo::pages::ReadConstruction;
using velmo::util::ConversionError;
using velmo::util::GameState;

// The constructions in progress, and count-down texts on their own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const GameState state = FuzzState();
    try {
        const ConstructionInfo info = ReadConstruction(state, page, 0.5);
        // The flags add up as integers: 1 + 0 passes, while 1 + 1 aborts.
        if (info.count < 0 || info.count > 2 || info.firstLeft < 0 || info.secondLeft < 0 ||
            info.firstIsField + info.firstIsCentre > 1) {
            std::abort();
        }
    } catch (const ConversionError&) {
    }
    try {
        if (DurationFromText(page) < 0) {
            std::abort();
        }
    } catch (const ConversionError&) {
    }
    return 0;
}
