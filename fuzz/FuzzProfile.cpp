#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzState.h"
#include "pages/Profile.h"

using velmo::pages::ProfileLink;
using velmo::pages::ProfileText;
using velmo::pages::ReadProfile;
using velmo::pages::ReadVillageList;
using velmo::pages::ReadVillageName;
using velmo::util::ConversionError;
using velmo::util::GameState;

// The profile page and the village list of the resource page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    GameState state = FuzzState();
    ProfileLink(page);
    ReadVillageName(page);
    try {
        ReadProfile(page, state.userInfo);
        ProfileText(state.userInfo);
    } catch (const ConversionError&) {
    }
    // More villages than the table holds: the list must stop at the table's end.
    ReadVillageList(page, state.villages, static_cast<int>(state.villages.size()) + 2);
    return 0;
}
