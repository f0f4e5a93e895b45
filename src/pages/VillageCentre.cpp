#include "pages/VillageCentre.h"

#include <array>
#include <string>
#include <utility>

#include "pages/Fields.h"
#include "pages/PageWalk.h"
#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Text.h"

namespace velmo::pages {

using namespace util;

namespace {

constexpr int kFirstCentreSlot = 19;
constexpr int kCentreSlots = 22;     // 19..40
constexpr int kBuildingImages = 20;  // slots 19..38; 39 and 40 are drawn otherwise
constexpr int kRallyPointType = 16;

// The type of slot 40 by the class suffix the page draws it with; false for a suffix we do not
// know.
bool Slot40Type(std::string_view suffix, int32_t& type) {
    if (suffix == "0") {
        type = 0;
    } else if (suffix == "11") {
        type = 31;
    } else if (suffix == "12") {
        type = 32;
    } else if (suffix == "1") {
        type = 33;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void ReadVillageCentre(GameState& state, int v, std::string_view page, const CostTables& tables) {
    if (v < 0 || static_cast<std::size_t>(v) >= state.villages.size()) {
        return;
    }
    std::array<town, kSlotCount>& towns = state.villages[v].towns;
    // Title prefix and building type per centre slot, in page order.
    std::array<ferm_temp, kCentreSlots> slots{};

    // A page without the name block or the map loses its first 12 or 16 characters instead, and
    // the passes read whatever images and links follow.
    DropThrough(page, "class=\"dname\"", 12);
    for (int k = 0; k < kBuildingImages; ++k) {
        const std::string_view image = CutBetween("img/un/g/", ".gif", page);
        // A "b" in the image name marks a building under construction (g15b).
        slots[k].text = image.find('b') != std::string_view::npos ? ">>> " : "";
        if (image == "iso") {
            slots[k].value = 0;  // an empty building place
            continue;
        }
        int32_t type = IntFromText(image);
        // The tall building of the last stages is drawn in five images, all one type.
        if (type == 40 || (type >= 401 && type <= 405)) {
            type = 40;
        }
        slots[k].value = type;
    }
    slots[20].value = kRallyPointType;
    // An unknown class keeps what slot 40 was before (nothing, on a fresh record).
    slots[21].value = towns[40].gid;
    Slot40Type(CutBetween("class=\"d2_x d2_", "\">", page), slots[21].value);

    DropThrough(page, "<map name=\"map1\">", 16);
    for (int k = 0; k < kCentreSlots; ++k) {
        const int32_t id = StrictIntFromText(CutBetween("href=\"build.php?id=", "\" ", page));
        // The type goes by position, the title by the slot the link names; they agree when the
        // areas come in slot order.
        towns[kFirstCentreSlot + k].gid = slots[k].value;
        const std::string_view title = CutBetween("title=\"", "\"", page);
        if (id < 0 || id >= kSlotCount) {
            continue;
        }
        towns[id].id = id;
        towns[id].title = slots[k].text + std::string(title);
        towns[id].level = IntFromText(towns[id].title);
    }

    for (int s = kFirstCentreSlot; s < kSlotCount; ++s) {
        town& slot = towns[s];
        slot.cost = NextLevelCost(tables, slot.gid, slot.level);
        ComputeLack(state.villages[v].resources, slot.cost, slot.lack, slot.waitTime);
    }
}

bool NeedsSlot40Page(const GameState& state, int v) {
    return v >= 0 && static_cast<std::size_t>(v) < state.villages.size() &&
           state.villages[v].towns[40].gid == 0;
}

void ReadSlot40Page(GameState& state, int v, std::string_view buildingPage) {
    if (v < 0 || static_cast<std::size_t>(v) >= state.villages.size()) {
        return;
    }
    town& slot = state.villages[v].towns[40];
    ReadBuildCostAndLack(state, v, 40, buildingPage, slot.cost, slot.lack, slot.waitTime);
}

void ReadVillageCentre(GameState& state, int v, std::string_view page, const CostTables& tables,
                       const PageFetch& fetch) {
    ReadVillageCentre(state, v, page, tables);
    if (NeedsSlot40Page(state, v)) {
        ReadSlot40Page(state, v, fetch ? fetch(state.buildUrl + "40", state.dorf2Url) : std::string());
    }
}

std::vector<NewBuildingRow> ReadNewBuildings(const GameState& state, int v, std::string_view page,
                                             EventLog& log) {
    std::vector<NewBuildingRow> rows;
    for (int row = 1;; ++row) {
        NewBuildingRow entry;
        entry.row = row;
        entry.name = std::string(CutBetween("<h2>", "</h2>", page));
        // The entry ends where the next heading begins. Its cost is searched for there only: a
        // search run on to the page's end for every entry would make a long list cost the square of
        // its length, and would give an entry without a table the next one's cost.
        const std::string_view own = page.substr(0, page.find("<h2>"));
        // Slot 0: the entry's ordinal names no slot of the village, so its cost is read as stated.
        ReadBuildCostAndLack(state, v, 0, own, entry.cost, entry.lack, entry.waitTime);
        rows.push_back(std::move(entry));
        page.remove_prefix(own.size());
        std::string_view ahead = page;  // looks ahead without consuming or copying the page
        if (CutBetween("<h2>", "</h2>", ahead).empty()) {
            break;
        }
        if (rows.size() == kNewBuildingsCap) {
            log.LogLine("Список новых зданий длиннее " + std::to_string(kNewBuildingsCap) +
                        " записей: прочитаны первые " + std::to_string(kNewBuildingsCap));
            break;
        }
    }
    return rows;
}

}  // namespace velmo::pages
