/*
 * Writes a made-up account as JSON text by plain concatenation. AccountJson emits the player and
 * the options, then calls VillageJson once per village. Each value is computed from the village
 * number and the shape, without randomness, so the same shape gives the same text every time.
 * Nothing is escaped, which works because the fixed names hold no quotes or backslashes; new names
 * must keep to that.
 */
#include "sim/GeneratedAccount.h"

#include <iterator>

namespace sim {

namespace {

const char* const kVillageNames[] = {"Северная застава", "Заречье", "Велесово", "Новгородок",
                                     "Лесная",           "Каменка", "Осиновка", "Красный Яр"};

// Buildings of every village: main building, warehouse, granary, marketplace, barracks, residence,
// academy, smithy, armoury, embassy, stable; slots 30..38 stay empty places.
struct Building {
    int slot;
    int gid;
    int level;
};
// Covers slots 19..29 only; VillageJson adds slots 39 and 40 itself, since the wall there depends
// on the tribe.
const Building kBuildings[] = {{19, 15, 10}, {20, 10, 12}, {21, 11, 10}, {22, 17, 5},
                               {23, 19, 8},  {24, 25, 10}, {25, 22, 5},  {26, 12, 3},
                               {27, 13, 3},  {28, 18, 1},  {29, 20, 3}};

std::string VillageJson(int i, const AccountShape& shape) {
    std::string v = "{\"id\": " + std::to_string(1000 + i) + ", \"name\": \"" +
                    kVillageNames[i % std::size(kVillageNames)] + " " + std::to_string(i + 1) + "\"";
    // Fills rows of 60, so no two villages share a place: village 0 is at (-30, -10), village 61
    // at (-29, -9).
    v += ", \"x\": " + std::to_string(i % 60 - 30) + ", \"y\": " + std::to_string(i / 60 - 10);
    v += ", \"type\": " + std::to_string(1 + i % 6);
    v += ", \"fields\": [";
    for (int k = 0; k < 18; ++k) {
        // Levels stay within 1..9 and repeat every three fields: village 0 gets 1, 4, 7, 1 and so
        // on, village 1 gets 2, 5, 8.
        v += (k ? ", " : "") + std::to_string(1 + (i + 3 * k) % 9);
    }
    v += "], \"buildings\": [";
    bool first = true;
    for (const Building& b : kBuildings) {
        v += (first ? "" : ", ") + std::string("{\"slot\": ") + std::to_string(b.slot) +
             ", \"gid\": " + std::to_string(b.gid) + ", \"level\": " + std::to_string(b.level + (i % 3)) +
             "}";
        first = false;
    }
    v += ", {\"slot\": 39, \"gid\": 16, \"level\": 1}";
    v += ", {\"slot\": 40, \"gid\": " + std::string(shape.romans ? "31" : "32") + ", \"level\": 5}]";
    v += ", \"resources\": [" + std::to_string(9000 + i % 500) + ", " + std::to_string(8700 + i % 300) +
         ", 8400, 9900]";
    // Ten counts, one for each unit kind; the hero is a separate flag below.
    v += ", \"troops\": [" + std::to_string(120 + i) + ", 40, 0, 15, " + std::to_string(60 + i % 7) +
         ", 5, 2, 1, 0, 0]";
    if (i == 0) {
        v += ", \"hero\": true";
    }
    if (shape.constructions && i % 3 == 0) {
        // Since i is a multiple of 3 here, the slot is one of 1, 4, 7, 10, 13 and 16, all of them
        // fields.
        v += ", \"constructions\": [{\"slot\": " + std::to_string(1 + i % 18) + ", \"left\": \"0:14:09\"}]";
    }
    v += "}";
    return v;
}

}  // namespace

std::string AccountJson(const AccountShape& shape) {
    std::string json =
        "{\"login\": \"Бенчмарк\", \"password\": \"secret\",\n"
        " \"player\": {\"name\": \"Бенчмарк\", \"uid\": 4242, \"rank\": 77, \"tribe\": \"";
    json += shape.romans ? "romans" : "teutons";
    json += "\", \"alliance\": \"Северяне\", \"allianceId\": 5, \"hero\": \"Вася\"},\n";
    json += " \"options\": {\"speed\": 1, \"romanBonus\": ";
    json += shape.romans ? "true" : "false";
    json += "},\n \"villages\": [\n";
    for (int i = 0; i < shape.villages; ++i) {
        // The separator goes before every village but the first; with no villages the array stays
        // empty and the JSON valid.
        json += (i ? ",\n  " : "  ") + VillageJson(i, shape);
    }
    json += "\n ]}\n";
    return json;
}

}  // namespace sim
