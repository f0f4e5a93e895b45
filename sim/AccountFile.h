#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Game.h"

namespace sim {

class Account;
class GameServer;

// An account as a small JSON file (UTF-8) describes it: the credentials, the player, the villages
// and the other villages on the map. sim/accounts/demo.json shows every key; the format:
//
//   {
//     "login": "Велес", "password": "secret",          (login defaults to the player's name)
//     "player": {"name": "Велес", "uid": 4711, "rank": 1234,
//                "tribe": "romans" | "teutons" | "gauls",
//                "alliance": "Северяне", "allianceId": 57, "hero": "Вася"},   (all but name optional)
//     "options": {"speed": 1, "romanBonus": true},    (romanBonus defaults to tribe == romans)
//     "villages": [{
//        "id": 101, "name": "Велесово", "x": 12, "y": -7,  (id: the "?newdid=" number, default 101, 102, ...)
//        "type": 3,                                         (field layout 1..6, default 3)
//        "fields": [18 levels of slots 1..18],              (default all 0)
//        "buildings": [{"slot": 19, "gid": 15, "level": 3}, ...],   (slots 19..40; 39 is always the
//                                                                     rally point, level 1 unless given)
//        "resources": [wood, clay, iron, crop],            (default 750 each, capped by storage)
//        "troops": [10 counts in the tribe's unit order],  (default none)
//        "hero": true,                                      (the hero's home; one village at most)
//        "upkeep": 40,                                      (crop per hour; default population + troops)
//        "constructions": [{"slot": 1, "left": "0:14:09"}, {"slot": 27, "gid": 10, "left": 90000}]
//                                  (in progress at start: time left as "h:mm:ss" or seconds; "gid"
//                                   for a new building on an empty place; two at most)
//     }],
//     "map": [{"name": "Хутор", "player": "Сосед", "uid": 9001, "x": 15, "y": -3, "population": 120}]
//   }
//
// Unknown keys are errors, so that a misspelt key is never silently ignored.
struct AccountSetup {
    std::string login;
    std::string password;
    Player player;
    GameOptions options;
    std::vector<GameVillage> villages;
    std::vector<MapVillage> map;

    struct StartingConstruction {
        int villageId = 0;
        int slot = 0;
        int gid = 0;
        double secondsLeft = 0;
    };
    std::vector<StartingConstruction> constructions;
};

// Reads a description; false with a message naming the place of the first fault.
bool ParseAccount(std::string_view json, AccountSetup& setup, std::string& error);
bool ReadAccountFile(const std::string& path, AccountSetup& setup, std::string& error);

// Puts the described account on the server: the credentials into `account`, the game into `game`
// (which keeps its clock; the constructions count down from the game's "now").
void ApplyAccount(const AccountSetup& setup, Account& account, Game& game);

// ReadAccountFile and ApplyAccount under the server's state lock.
bool LoadAccountFile(GameServer& server, const std::string& path, std::string& error);
// ParseAccount and ApplyAccount under the server's state lock.
bool LoadAccountText(GameServer& server, std::string_view json, std::string& error);

}  // namespace sim
