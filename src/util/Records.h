#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/Text.h"

namespace velmo::util {

// What the program knows of the player's account; rebuilt by each Initialization, never saved.
// Markers in town::cost[0]: kCostFullyBuilt (-2, last level the table knows), kCostUnreadable (-1,
// a cost that could not be read or looked up), 0 (an empty slot); any other value is a real cost.

inline constexpr int32_t kCostFullyBuilt = -2;
inline constexpr int32_t kCostUnreadable = -1;
inline constexpr int kSlotCount = 41;   // slots 1..40 as in build.php?id=N; 0 is no slot
inline constexpr int kTroopCount = 11;  // index 10 is the hero

struct town {
    int32_t id = 0;
    std::string title;
    Quad cost{};
    Quad lack{};
    double waitTime = 0;  // days
    int32_t level = 0;
    int32_t gid = 0;
};

struct resource {
    int32_t perHour = 0;
    int32_t stock = 0;
    int32_t capacity = 0;
    int32_t baseStock = 0;  // the stock as read at resStamp
};

struct army {
    int32_t unitType = 0;  // 99 for the hero
    int32_t count = 0;
    std::string title;
    std::string inputName;
};

struct Village {
    std::string name;
    std::string selectSuffix;  // "?newdid=N"
    // The village's place on the map, as the village list gives it; unknown until it was read.
    bool located = false;
    int32_t x = 0;
    int32_t y = 0;
    std::array<town, kSlotCount> towns{};
    std::array<resource, 4> resources{};
    std::array<army, kTroopCount> troops{};
};

using TVillage = std::vector<Village>;

struct Tuser_info {
    std::string name;
    int32_t rank = 0;
    std::string tribe;
    std::string alliance;
    int32_t villageTotal = 0;
    int32_t population = 0;
};

// A title prefix and a building type, kept per centre slot while the centre page is read.
struct ferm_temp {
    std::string text;
    int32_t value = 0;
};

// The program-wide state of the account and the session: one instance, owned by the main window
// and passed by reference. Exchanges and readers are the only writers (one at a time).
struct GameState {
    TVillage villages;
    int32_t villageCount = 0;
    int32_t currentVillage = 0;
    Tuser_info userInfo;
    std::string baseUrl, dorf1Url, dorf2Url, buildUrl, loginUrl, a2bUrl, profileUrl;
    double resStamp = 0;  // the latest resource reading of any village
};

}  // namespace velmo::util
