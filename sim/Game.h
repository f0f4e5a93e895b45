#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/GameData.h"
#include "util/Text.h"

namespace sim {

// The game's time source, in seconds since the game began. It runs with the wall clock, or stands
// still (a test's clock) and moves only when told; Advance works in both modes.
class GameClock {
public:
    GameClock();
    double now() const;
    // Stops the clock at the current time; from then on only Advance moves it.
    void Freeze();
    // Lets the clock run with the wall clock again, from its current reading.
    void Run();
    bool frozen() const { return isFrozen; }
    void Advance(double seconds);
    // The local time of day, in seconds after midnight, at which the game began (for the "ready
    // at" texts only).
    double startOfDay() const { return dayStart; }

private:
    double WallSeconds() const;

    std::chrono::steady_clock::time_point origin;
    bool isFrozen = false;
    double frozenAt = 0;
    double offset = 0;
    double dayStart = 0;
};

struct Construction {
    int id = 0;  // the number in the page's cancel link
    int slot = 0;
    int gid = 0;
    int toLevel = 0;
    double endTime = 0;  // game seconds
};

// One of the player's villages.
struct GameVillage {
    int id = 0;  // the number the village list links with "?newdid="
    std::string name;
    int x = 0;
    int y = 0;
    int type = 3;  // field layout 1..6
    // Slot levels 1..40; gids of the centre slots 19..40 (a field's gid follows from the type).
    std::array<int, kSlots> level{};
    std::array<int, kSlots> gid{};
    std::array<double, 4> stock{};         // wood, clay, iron, crop
    std::array<int, kUnitKinds> troops{};  // units at home, in the tribe's order
    bool hasHero = false;                  // the hero lives here
    bool heroHome = false;                 // ... and is at home
    int upkeep = -1;                       // crop per hour at speed 1; -1: population + troops
    std::vector<Construction> constructions;

    // The building type of any slot 1..40; 0 for an empty place.
    int gidAt(int slot) const;
};

struct Player {
    std::string name;
    int uid = 1;
    int rank = 1;
    Tribe tribe = Tribe::Romans;
    std::string alliance;  // empty: no alliance
    int allianceId = 0;
    std::string heroName = "Герой";
};

// A village of another player on the map, a target for troops.
struct MapVillage {
    std::string name;
    std::string player;
    int uid = 0;
    int x = 0;
    int y = 0;
    int population = 0;
};

struct GameOptions {
    double speed = 1;         // how many times faster than the normal pace the game runs
    bool romanBonus = false;  // a field and a centre building may be built at the same time
};

// Troops under way: they reach the target at `arrives` and are home again at `returns`.
struct Movement {
    int villageId = 0;
    int x = 0;
    int y = 0;
    std::string targetName;
    int mission = 4;
    std::array<int, kUnitKinds + 1> troops{};  // index 10 is the hero
    double departs = 0;
    double arrives = 0;
    double returns = 0;
};

// A troop-sending form field as the pages name it.
struct HiddenField {
    std::string name;
    std::string value;
};

// A first form the server accepted: the confirmation page stands for it until its second form
// comes back with the same hidden fields.
struct PendingSend {
    int villageId = 0;
    int x = 0;
    int y = 0;
    std::string targetName;
    std::string targetPlayer;
    int targetUid = 0;
    int mission = 4;
    std::array<int, kUnitKinds + 1> troops{};
    double travelSeconds = 0;
    std::vector<HiddenField> hidden;  // the fifteen hidden inputs of the confirmation page
};

// What the first troop form asks for, already checked for its shape.
struct SendRequest {
    std::array<std::string, kUnitKinds + 1> troops;  // t1..t11 as sent
    std::string mission;                             // c
    std::string x;
    std::string y;
    std::string dname;
};

// Why a construction cannot start now.
enum class BuildBlock {
    None,          // it can start
    FullyBuilt,    // the building has reached its highest level
    Busy,          // the builders are at work on this kind (or on anything, without the bonus)
    Lacking,       // the stock does not cover the cost
    NotBuildable,  // this building cannot go up on this slot
};

// The whole game of one account: the player's villages with their fields, buildings, stocks,
// troops and constructions, the other villages on the map, and the troops under way.
//
// State changes only at "now": every request first calls Update, which plays the game forward
// event by event (a construction ends, troops come home), accruing production in between, so the
// stocks never depend on how often pages are asked for. Not thread-safe: the server guards it.
class Game {
public:
    void Reset(Player player, std::vector<GameVillage> villages, std::vector<MapVillage> map,
               GameOptions options);
    bool empty() const { return villages.empty(); }

    GameClock& clock() { return gameClock; }
    const GameClock& clock() const { return gameClock; }
    double now() const { return gameClock.now(); }
    // Moves the clock on and plays the game up to the new time.
    void AdvanceClock(double seconds);
    // Plays the game up to the clock's time.
    void Update();

    const Player& player() const { return owner; }
    const GameOptions& options() const { return settings; }
    void SetSpeed(double speed);
    void SetRomanBonus(bool on) { settings.romanBonus = on; }

    const std::vector<GameVillage>& allVillages() const { return villages; }
    const std::vector<MapVillage>& mapVillages() const { return map; }
    const std::vector<Movement>& movements() const { return moving; }
    GameVillage* FindVillage(int id);
    const GameVillage* FindVillage(int id) const;

    // The village the pages show; the first one until another is chosen.
    GameVillage& current();
    const GameVillage& current() const;
    // Makes village `id` the current one; false (and nothing changes) for an id not the player's.
    bool SelectVillage(int id);

    // Sets a village's stock now, each capped by its capacity.
    void SetStock(int villageId, const std::array<double, 4>& stock);

    // Production per hour as the resource bar shows it (speed applied; crop net of upkeep).
    std::array<int, 4> production(const GameVillage& v) const;
    int capacity(const GameVillage& v) const;      // wood, clay, iron
    int cropCapacity(const GameVillage& v) const;  // crop
    int population(const GameVillage& v) const;
    int totalPopulation() const;

    // Constructions. `gid` is the type for a new building on an empty place, else 0.
    BuildBlock CanBuild(const GameVillage& v, int slot, int gid = 0) const;
    // The types that may go up on an empty place of a village.
    std::vector<int> NewBuildingChoices(const GameVillage& v, int slot) const;
    // The first empty place among slots 19..38; 0 when there is none.
    int FirstEmptyPlace(const GameVillage& v) const;
    // Seconds a construction of the slot to its next level takes at the game's speed.
    double ConstructionTime(const GameVillage& v, int gid, int toLevel) const;
    // The check code the construction links of a village carry.
    std::string checkCode(const GameVillage& v) const;
    // Starts the next level of `slot` (a new building of `gid` on an empty place). False, with
    // lastRefusal telling why, when the code is wrong or the construction cannot start now.
    bool StartConstruction(GameVillage& v, int slot, int gid, const std::string& code);
    // Puts a construction of the slot's next level in progress without paying for it, ending in
    // `secondsLeft` (an account's starting state). False for a slot that cannot take it.
    bool AddConstruction(GameVillage& v, int slot, int gid, double secondsLeft);
    // Ends a construction before its time and gives its cost back.
    bool CancelConstruction(GameVillage& v, int constructionId, const std::string& code);

    // Troops. The first form: a pending send with its confirmation fields, or false with
    // lastRefusal telling why (no troops, more than the village has, no village at the target).
    bool ProbeSend(GameVillage& v, const SendRequest& request, PendingSend& pending);
    // The second form: the troops of the pending send whose hidden fields match leave the village.
    // False, with lastRefusal, for fields that no pending send issued or troops no longer there.
    bool ConfirmSend(const std::vector<HiddenField>& fields);
    // Seconds the slowest of the troops needs to reach (x, y) from the village, at the game's speed.
    double TravelSeconds(const GameVillage& v, int x, int y,
                         const std::array<int, kUnitKinds + 1>& troops) const;

    // Everything the client sent that did not match what the pages asked for (form field order,
    // names, values, encoding, check codes). Tests assert on it; it is only ever appended to.
    std::vector<std::string> formProblems;
    // Why the latest construction or troop form was refused; empty after one that succeeded.
    std::string lastRefusal;

private:
    void Accrue(double until);
    void Finish(GameVillage& v, const Construction& c);
    double NextEventTime() const;
    bool Affordable(const GameVillage& v, const velmo::util::Quad& cost) const;
    int storageSum(const GameVillage& v, int gid, int bigGid) const;

    GameClock gameClock;
    double accruedUntil = 0;
    Player owner;
    GameOptions settings;
    std::vector<GameVillage> villages;
    std::vector<MapVillage> map;
    std::vector<Movement> moving;
    std::vector<PendingSend> pendingSends;
    int currentId = 0;
    int nextConstructionId = 9001;
    int nextToken = 53217;
};

// "h:mm:ss" of whole seconds, rounded up; hours go on past 24.
std::string DurationText(double seconds);

}  // namespace sim
