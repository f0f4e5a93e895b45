#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzState.h"
#include "pages/Profile.h"
#include "util/Text.h"

using velmo::pages::ProfileLink;
using velmo::pages::ProfileText;
using velmo::pages::ReadProfile;
using velmo::pages::ReadVillageList;
using velmo::pages::ReadVillageName;
using velmo::util::ConversionError;
using velmo::util::GameState;

namespace {

// A name as the program keeps it: what CleanName makes of it is itself, so it holds no control
// character and no more than the longest name's characters.
void CheckName(const std::string& name) {
    if (velmo::util::CleanName(name) != name) {
        std::abort();
    }
}

}  // namespace

// The profile page and the village list of the resource page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    GameState state = FuzzState();
    ProfileLink(page);
    CheckName(ReadVillageName(page));
    try {
        ReadProfile(page, state.userInfo);
        ProfileText(state.userInfo);
    } catch (const ConversionError&) {
    }
    for (const std::string* name : {&state.userInfo.name, &state.userInfo.tribe, &state.userInfo.alliance}) {
        CheckName(*name);
    }
    // More villages than the table holds: the list must stop at the table's end.
    ReadVillageList(page, state.villages, static_cast<int>(state.villages.size()) + 2);
    for (const velmo::util::Village& village : state.villages) {
        CheckName(village.name);
    }
    return 0;
}
