/*
 * Plays one account's game forward in time and carries out what its pages ask for. The clock gives
 * a reading, and Update walks the ends of constructions and the homecomings of troops up to that
 * reading, accruing production between them. Building and sending then act on the stocks and
 * troops as they stand, so Update has to run before them. Sending takes two steps: ProbeSend
 * checks a request and remembers its hidden fields, and ConfirmSend moves the troops when the same
 * fields come back. Refusals leave their reason in lastRefusal, and forms that match nothing the
 * game issued are also noted in formProblems.
 */
#include "sim/Game.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "util/CostTables.h"

using velmo::util::FieldType;
using velmo::util::Quad;

namespace sim {

namespace {

// Coordinates run from -400 to 400 on both axes, so a row of the map has 2 * 400 + 1 = 801 cells.
constexpr int kMapRadius = 400;
// ProbeSend keeps this many unconfirmed sends and drops the oldest beyond it, so first forms that
// are never confirmed cannot pile up.
constexpr size_t kRememberedSends = 16;

bool IsField(int slot) {
    return slot >= 1 && slot <= kFieldSlots;
}

// A decimal integer with an optional leading minus, nothing else; false otherwise.
bool ParseInt(const std::string& text, int& value) {
    // Nine characters hold at most 999999999, which fits an int, so the loop below needs no
    // overflow check. A minus sign uses up one of the nine.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is refused.
    if (i == text.size()) {
        return false;
    }
    int result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        result = result * 10 + (text[i] - '0');
    }
    // `value` is written only on success; after a refusal it keeps what the caller had in it.
    value = text[0] == '-' ? -result : result;
    return true;
}

// A count of troops: empty is none; otherwise digits only.
bool ParseCount(const std::string& text, int& value) {
    if (text.empty()) {
        value = 0;
        return true;
    }
    // The sign is refused before parsing, so "-0" fails too, although its value would be 0.
    return text[0] != '-' && ParseInt(text, value);
}

std::string BlockText(BuildBlock block) {
    switch (block) {
        case BuildBlock::None:
            return {};
        case BuildBlock::FullyBuilt:
            return "Здание полностью построено";
        case BuildBlock::Busy:
            return "Строители уже заняты";
        case BuildBlock::Lacking:
            return "Недостаточно ресурсов";
        case BuildBlock::NotBuildable:
            return "Это здание нельзя построить здесь";
    }
    return {};
}

}  // namespace

// Elapsed time comes from the steady clock, so setting the system time during a game does not move
// it. The system time is read just once, for the time of day: a start at 13:05:09 gives 47109.
GameClock::GameClock() : origin(std::chrono::steady_clock::now()) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    dayStart = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

double GameClock::WallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

double GameClock::now() const {
    // The offset is added in both modes, which is why Advance works on a frozen clock as well as
    // on a running one.
    return (isFrozen ? frozenAt : WallSeconds()) + offset;
}

void GameClock::Freeze() {
    // Freezing a frozen clock must not read the wall clock again, or the reading would jump by the
    // time spent frozen.
    if (!isFrozen) {
        frozenAt = WallSeconds();
        isFrozen = true;
    }
}

// With offset 5, frozen at wall second 10 and run again at 30, the offset becomes 5 + 10 - 30 =
// -15. The reading is 15 before and after.
void GameClock::Run() {
    if (isFrozen) {
        // Keep the reading continuous: what the clock showed when frozen goes on from there.
        offset += frozenAt - WallSeconds();
        isFrozen = false;
    }
}

void GameClock::Advance(double seconds) {
    // This moves the reading alone; constructions and stocks follow when Update next runs, which
    // Game::AdvanceClock does at once.
    offset += seconds;
}

int GameVillage::gidAt(int slot) const {
    if (IsField(slot)) {
        // For a field the stored gid is ignored and the layout decides; a negative answer from
        // FieldType becomes 0, the value for an empty place.
        return std::max(0, FieldType(type, slot));
    }
    if (slot >= kFirstCentreSlot && slot < kSlots) {
        return gid[slot];
    }
    return 0;
}

std::string DurationText(double seconds) {
    // The tiny subtraction keeps floating-point noise just above a whole second from adding one.
    // So 59.2 gives "0:01:00" and 60.0000000001 gives the same; zero and negative times give
    // "0:00:00".
    const long long whole = seconds <= 0 ? 0 : static_cast<long long>(std::ceil(seconds - 1e-9));
    const long long h = whole / 3600;
    const int m = static_cast<int>(whole / 60 % 60);
    const int s = static_cast<int>(whole % 60);
    std::string text = std::to_string(h) + ":";
    text += (m < 10 ? "0" : "") + std::to_string(m) + ":";
    text += (s < 10 ? "0" : "") + std::to_string(s);
    return text;
}

// The clock and the counters for construction ids and send tokens run on across a reset, so a
// number handed out before it is not handed out again after it.
void Game::Reset(Player player, std::vector<GameVillage> gameVillages, std::vector<MapVillage> mapVillages,
                 GameOptions options) {
    owner = std::move(player);
    villages = std::move(gameVillages);
    map = std::move(mapVillages);
    settings = options;
    moving.clear();
    pendingSends.clear();
    formProblems.clear();
    lastRefusal.clear();
    currentId = villages.empty() ? 0 : villages.front().id;
    // Production starts counting here; without this the new villages would be credited with the
    // time before the reset.
    accruedUntil = now();
}

void Game::AdvanceClock(double seconds) {
    gameClock.Advance(seconds);
    Update();
}

void Game::SetSpeed(double speed) {
    // The time up to now is settled at the old speed first; otherwise the new rate would apply to
    // hours already past. Constructions and movements under way keep the end times they were
    // given.
    Update();
    settings.speed = speed > 0 ? speed : 1;
}

// Infinity stands for no event at all, which ends the loop in Update without a special case.
double Game::NextEventTime() const {
    double next = std::numeric_limits<double>::infinity();
    for (const GameVillage& v : villages) {
        for (const Construction& c : v.constructions) {
            next = std::min(next, c.endTime);
        }
    }
    for (const Movement& m : moving) {
        next = std::min(next, m.returns);
    }
    return next;
}

void Game::Update() {
    const double target = now();
    // Event by event, so that a field finished halfway produces at its new level from then on.
    while (true) {
        const double next = NextEventTime();
        if (next > target) {
            break;
        }
        // Stocks are brought up to the event before it takes effect, so the old level or the old
        // upkeep covers the time before it.
        Accrue(next);
        for (GameVillage& v : villages) {
            for (size_t i = 0; i < v.constructions.size();) {
                if (v.constructions[i].endTime <= next) {
                    // A copy, because erasing destroys the element. The index stays where it is
                    // after an erase, since the next construction has moved into its place.
                    const Construction done = v.constructions[i];
                    v.constructions.erase(v.constructions.begin() + static_cast<long>(i));
                    Finish(v, done);
                } else {
                    ++i;
                }
            }
        }
        for (size_t i = 0; i < moving.size();) {
            if (moving[i].returns <= next) {
                // A movement whose village is not found is still erased below. Left in the list,
                // it would remain the earliest event and the outer loop would never end.
                GameVillage* home = FindVillage(moving[i].villageId);
                if (home != nullptr) {
                    for (int u = 0; u < kUnitKinds; ++u) {
                        home->troops[u] += moving[i].troops[u];
                    }
                    // The hero is not among the village's troop counts; a flag records whether he
                    // is home.
                    if (moving[i].troops[kHeroIndex] > 0) {
                        home->heroHome = true;
                    }
                }
                moving.erase(moving.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    // Covers the stretch from the last event to now, or the whole stretch when there was no event.
    Accrue(target);
}

// Uses one rate for the whole interval, so nothing that affects production may change within it;
// Update ensures this by stopping at each event.
void Game::Accrue(double until) {
    const double hours = (until - accruedUntil) / 3600.0;
    // Returning without touching accruedUntil means that no stretch of time is credited twice,
    // even if the clock has been moved back.
    if (hours <= 0) {
        return;
    }
    for (GameVillage& v : villages) {
        const std::array<int, 4> rate = production(v);
        for (int k = 0; k < 4; ++k) {
            const double cap = k == 3 ? cropCapacity(v) : capacity(v);
            // Crop can have a negative rate: 50 in stock at -20 per hour for 3 hours would give
            // -10 and stops at 0. Anything above the capacity is lost.
            v.stock[k] = std::clamp(v.stock[k] + rate[k] * hours, 0.0, cap);
        }
    }
    accruedUntil = until;
}

void Game::Finish(GameVillage& v, const Construction& c) {
    if (c.slot >= kFirstCentreSlot) {
        v.gid[c.slot] = c.gid;
    }
    // The maximum keeps a level from dropping when the slot already stands higher than this
    // construction was meant to bring it.
    v.level[c.slot] = std::max(v.level[c.slot], c.toLevel);
}

GameVillage* Game::FindVillage(int id) {
    for (GameVillage& v : villages) {
        if (v.id == id) {
            return &v;
        }
    }
    return nullptr;
}

const GameVillage* Game::FindVillage(int id) const {
    return const_cast<Game*>(this)->FindVillage(id);
}

GameVillage& Game::current() {
    GameVillage* v = FindVillage(currentId);
    // Falls back to the first village when the current id matches none. The list must not be
    // empty, since there would be nothing to refer to.
    return v != nullptr ? *v : villages.front();
}

const GameVillage& Game::current() const {
    return const_cast<Game*>(this)->current();
}

bool Game::SelectVillage(int id) {
    if (FindVillage(id) == nullptr) {
        return false;
    }
    currentId = id;
    return true;
}

void Game::SetStock(int villageId, const std::array<double, 4>& stock) {
    // Accruing first keeps production from before this call from being added on top of the stock
    // set here at the next Update.
    Update();
    GameVillage* v = FindVillage(villageId);
    if (v == nullptr) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const double cap = k == 3 ? cropCapacity(*v) : capacity(*v);
        v->stock[k] = std::clamp(stock[k], 0.0, cap);
    }
}

// Works from finished levels, so a construction in progress adds nothing yet. Upkeep comes off the
// crop after the bonus and before the speed.
std::array<int, 4> Game::production(const GameVillage& v) const {
    std::array<double, 4> base{};
    for (int slot = 1; slot <= kFieldSlots; ++slot) {
        const int r = FieldResource(v.gidAt(slot));
        if (r >= 0) {
            base[r] += FieldProduction(v.level[slot]);
        }
    }
    // Mills and works add a share per level to the fields of their resource.
    std::array<double, 4> bonus{1, 1, 1, 1};
    // Gids 5 to 7 raise resources 0 to 2, while 8 and 9 both raise crop and add up: level 5 of
    // each gives 1 + 0.25 + 0.25 = 1.5.
    for (int slot = kFirstCentreSlot; slot < kSlots; ++slot) {
        const int g = v.gid[slot];
        const double share = 0.05 * v.level[slot];
        if (g >= 5 && g <= 7) {
            bonus[g - 5] += share;
        } else if (g == 8 || g == 9) {
            bonus[3] += share;
        }
    }
    int upkeep = v.upkeep;
    // A negative upkeep asks for the computed one: a crop for each inhabitant and each unit, home
    // or away. Units under way still eat from their own village, and the hero is not counted.
    if (upkeep < 0) {
        upkeep = population(v);
        for (int count : v.troops) {
            upkeep += count;
        }
        for (const Movement& m : moving) {
            if (m.villageId == v.id) {
                for (int u = 0; u < kUnitKinds; ++u) {
                    upkeep += m.troops[u];
                }
            }
        }
    }
    std::array<int, 4> rate{};
    for (int k = 0; k < 4; ++k) {
        double perHour = base[k] * bonus[k];
        if (k == 3) {
            perHour -= upkeep;
        }
        // Speed scales upkeep along with production: 100 crop from fields, a bonus of 1.1, upkeep
        // 80 and speed 3 give (110 - 80) * 3 = 90. Accrue uses this same rounded figure, so stocks
        // grow at the rate shown.
        rate[k] = static_cast<int>(std::lround(perHour * settings.speed));
    }
    return rate;
}

// Adds up the stores of both types in the centre slots, a big one counting as three small ones of
// its level.
int Game::storageSum(const GameVillage& v, int gidSmall, int gidBig) const {
    int sum = 0;
    for (int slot = kFirstCentreSlot; slot < kSlots; ++slot) {
        if (v.gid[slot] == gidSmall) {
            sum += StorageCapacity(v.level[slot]);
        } else if (v.gid[slot] == gidBig) {
            sum += 3 * StorageCapacity(v.level[slot]);
        }
    }
    // The base capacity replaces an empty sum and is not added to a real one.
    return sum > 0 ? sum : kBaseCapacity;
}

int Game::capacity(const GameVillage& v) const {
    return storageSum(v, kGidWarehouse, 38);
}

int Game::cropCapacity(const GameVillage& v) const {
    return storageSum(v, kGidGranary, 39);
}

int Game::population(const GameVillage& v) const {
    // Each level of a field or building counts as one inhabitant.
    int sum = 0;
    for (int slot = 1; slot < kSlots; ++slot) {
        sum += v.level[slot];
    }
    return sum;
}

int Game::totalPopulation() const {
    int sum = 0;
    for (const GameVillage& v : villages) {
        sum += population(v);
    }
    return sum;
}

// An empty result means that nothing can go up here: the place is taken, or it is not one where a
// new building is chosen. The wall slot has its own single choice, decided by the tribe.
std::vector<int> Game::NewBuildingChoices(const GameVillage& v, int slot) const {
    std::vector<int> choices;
    if (slot == kWallSlot) {
        if (v.gid[kWallSlot] == 0) {
            choices.push_back(WallGid(owner.tribe));
        }
        return choices;
    }
    if (slot < kFirstCentreSlot || slot >= kRallyPointSlot || v.gid[slot] != 0) {
        return choices;
    }
    // Looks at gids and not at levels, so a building whose first level is still under construction
    // counts as standing.
    const auto stands = [&v](int g) {
        for (int s = kFirstCentreSlot; s < kSlots; ++s) {
            if (v.gid[s] == g) {
                return true;
            }
        }
        return false;
    };
    for (int g = 5; g < kGidWonder; ++g) {
        if (g == kGidRallyPoint || (g >= 31 && g <= 33)) {
            continue;
        }
        // Gid 35 is for Teutons alone and 36 for Gauls alone; below, 25 and 26 exclude each other
        // within a village.
        if ((g == 35 && owner.tribe != Tribe::Teutons) || (g == 36 && owner.tribe != Tribe::Gauls)) {
            continue;
        }
        if ((g == 25 && stands(26)) || (g == 26 && stands(25))) {
            continue;
        }
        if (!MayRepeat(g) && stands(g)) {
            continue;
        }
        choices.push_back(g);
    }
    return choices;
}

int Game::FirstEmptyPlace(const GameVillage& v) const {
    for (int slot = kFirstCentreSlot; slot < kRallyPointSlot; ++slot) {
        if (v.gid[slot] == 0) {
            return slot;
        }
    }
    return 0;
}

// Takes the highest main building in the village, or level 0 when there is none.
double Game::ConstructionTime(const GameVillage& v, int gid, int toLevel) const {
    int mainBuilding = 0;
    for (int slot = kFirstCentreSlot; slot < kSlots; ++slot) {
        if (v.gid[slot] == kGidMainBuilding) {
            mainBuilding = std::max(mainBuilding, v.level[slot]);
        }
    }
    // Rounded to whole seconds with a floor of one, so a high speed never makes a construction
    // instant: 100 seconds at speed 3 become 33, and at speed 1000 they become 1.
    return std::max(1.0, std::round(ConstructionSeconds(gid, toLevel, mainBuilding) / settings.speed));
}

bool Game::Affordable(const GameVillage& v, const Quad& cost) const {
    for (int k = 0; k < 4; ++k) {
        // Every resource must be covered in whole units: 99.9 does not pay for 100, while exactly
        // 100 does.
        if (std::floor(v.stock[k]) < cost[k]) {
            return false;
        }
    }
    return true;
}

// The order of the checks decides which reason is given when several apply: place and type, then
// highest level, then builders, then stock. The answer holds for the stocks as last accrued.
BuildBlock Game::CanBuild(const GameVillage& v, int slot, int gid) const {
    if (slot < 1 || slot >= kSlots) {
        return BuildBlock::NotBuildable;
    }
    int type = v.gidAt(slot);
    if (type == 0) {
        // On an empty place the type must be one of the choices, so the default gid of 0 is
        // refused here. On a taken one, 0 means whatever stands there.
        const std::vector<int> choices = NewBuildingChoices(v, slot);
        if (std::find(choices.begin(), choices.end(), gid) == choices.end()) {
            return BuildBlock::NotBuildable;
        }
        type = gid;
    } else if (gid != 0 && gid != type) {
        return BuildBlock::NotBuildable;
    }
    const int toLevel = v.level[slot] + 1;
    if (toLevel > HighestLevel(type)) {
        return BuildBlock::FullyBuilt;
    }
    // With the bonus, a construction on field 3 blocks field 5 but leaves the centre slots free;
    // without it, either blocks everything.
    for (const Construction& c : v.constructions) {
        // Without the bonus the builders take one construction at a time; with it, one of each kind.
        if (!settings.romanBonus || IsField(c.slot) == IsField(slot) || c.slot == slot) {
            return BuildBlock::Busy;
        }
    }
    if (!Affordable(v, LevelCost(type, toLevel))) {
        return BuildBlock::Lacking;
    }
    return BuildBlock::None;
}

// Depends on the village id alone, so links on pages issued earlier stay valid for the village.
// The unsigned arithmetic wraps around, which is well defined.
std::string Game::checkCode(const GameVillage& v) const {
    uint32_t h = static_cast<uint32_t>(v.id) * 2654435761u ^ 0x5bd1e995u;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string code;
    // Digits are taken from the lowest four bits upwards: a hash ending in abc gives "cba".
    for (int i = 0; i < 3; ++i) {
        code += kHex[(h >> (4 * i)) & 0xf];
    }
    return code;
}

bool Game::StartConstruction(GameVillage& v, int slot, int gid, const std::string& code) {
    // A wrong code goes into formProblems because no page issued such a link; the refusals further
    // down are ordinary play and set only lastRefusal.
    if (code != checkCode(v)) {
        formProblems.push_back("construction link for slot " + std::to_string(slot) +
                               " carries check code '" + code + "', the village's is '" + checkCode(v) + "'");
        lastRefusal = "Неверная ссылка";
        return false;
    }
    const BuildBlock block = CanBuild(v, slot, gid);
    if (block != BuildBlock::None) {
        lastRefusal = BlockText(block);
        return false;
    }
    const int type = v.gidAt(slot) != 0 ? v.gidAt(slot) : gid;
    const int toLevel = v.level[slot] + 1;
    const Quad cost = LevelCost(type, toLevel);
    // CanBuild has just found the stock sufficient, so no resource goes below zero.
    for (int k = 0; k < 4; ++k) {
        v.stock[k] -= cost[k];
    }
    // The place is taken from now on, at level 0, so NewBuildingChoices offers neither it nor a
    // second building of a type that may not repeat. Fields need no entry, as their type follows
    // from the layout.
    if (slot >= kFirstCentreSlot) {
        v.gid[slot] = type;
    }
    Construction c;
    c.id = nextConstructionId++;
    c.slot = slot;
    c.gid = type;
    c.toLevel = toLevel;
    // The end is fixed at the start; later changes of speed or of the main building do not move
    // it.
    c.endTime = now() + ConstructionTime(v, type, toLevel);
    v.constructions.push_back(c);
    lastRefusal.clear();
    return true;
}

bool Game::AddConstruction(GameVillage& v, int slot, int gid, double secondsLeft) {
    // gidAt answers 0 for slots out of range, so it can be asked before the range check. Builders,
    // highest level and cost are not checked here, unlike in StartConstruction.
    int type = v.gidAt(slot);
    if (slot < 1 || slot >= kSlots || (type == 0 && gid == 0) || (type != 0 && gid != 0 && gid != type)) {
        return false;
    }
    if (type == 0) {
        type = gid;
        v.gid[slot] = gid;
    }
    Construction c;
    c.id = nextConstructionId++;
    c.slot = slot;
    c.gid = type;
    c.toLevel = v.level[slot] + 1;
    // With zero or negative seconds left, the construction finishes at the next Update.
    c.endTime = now() + secondsLeft;
    v.constructions.push_back(c);
    return true;
}

bool Game::CancelConstruction(GameVillage& v, int constructionId, const std::string& code) {
    if (code != checkCode(v)) {
        formProblems.push_back("cancel link carries check code '" + code + "', the village's is '" +
                               checkCode(v) + "'");
        lastRefusal = "Неверная ссылка";
        return false;
    }
    for (size_t i = 0; i < v.constructions.size(); ++i) {
        const Construction c = v.constructions[i];
        if (c.id != constructionId) {
            continue;
        }
        const Quad cost = LevelCost(c.gid, c.toLevel);
        for (int k = 0; k < 4; ++k) {
            const double cap = k == 3 ? cropCapacity(v) : capacity(v);
            // The whole cost comes back, but only as far as there is room: 700 in stock with a
            // capacity of 800 and a cost of 150 ends at 800.
            v.stock[k] = std::min(cap, v.stock[k] + cost[k]);
        }
        // A building that never reached level 1 frees its place for another choice. The rally
        // point keeps its gid, because NewBuildingChoices would not offer it again once its slot
        // was empty.
        if (c.slot >= kFirstCentreSlot && c.slot != kRallyPointSlot && v.level[c.slot] == 0) {
            v.gid[c.slot] = 0;
        }
        v.constructions.erase(v.constructions.begin() + static_cast<long>(i));
        lastRefusal.clear();
        return true;
    }
    lastRefusal = "Нет такой постройки";
    return false;
}

double Game::TravelSeconds(const GameVillage& v, int x, int y,
                           const std::array<int, kUnitKinds + 1>& troops) const {
    // Zero means that no troops have been seen yet; if it stays so, the travel time is 0 and
    // nothing is divided by it.
    int slowest = 0;
    for (int u = 0; u <= kUnitKinds; ++u) {
        if (troops[u] <= 0) {
            continue;
        }
        const int speed = u == kHeroIndex ? kHeroSpeed : Unit(owner.tribe, u).speed;
        slowest = slowest == 0 ? speed : std::min(slowest, speed);
    }
    if (slowest == 0) {
        return 0;
    }
    // Straight-line distance in map cells, with unit speeds in cells per hour: 3 across and 4 down
    // is 5 cells, which at unit speed 5 takes 3600 seconds, or 1800 at game speed 2.
    const double distance = std::hypot(static_cast<double>(x - v.x), static_cast<double>(y - v.y));
    return std::max(1.0, std::ceil(distance / slowest * 3600.0 / settings.speed));
}

// Nothing leaves the village here: the troops are checked and remembered, but not reserved, so
// ConfirmSend has to check them again.
bool Game::ProbeSend(GameVillage& v, const SendRequest& request, PendingSend& pending) {
    std::array<int, kUnitKinds + 1> troops{};
    int total = 0;
    for (int u = 0; u <= kUnitKinds; ++u) {
        if (!ParseCount(request.troops[u], troops[u])) {
            lastRefusal = "Неверное количество войск";
            return false;
        }
        // The hero counts as a single unit, available only if he belongs to this village and is at
        // home.
        const int available = u == kHeroIndex ? (v.hasHero && v.heroHome ? 1 : 0) : v.troops[u];
        if (troops[u] > available) {
            lastRefusal = "Недостаточно войск";
            return false;
        }
        total += troops[u];
    }
    if (total == 0) {
        lastRefusal = "Войска не выбраны";
        return false;
    }
    int mission = 0;
    if (!ParseInt(request.mission, mission) || mission < 2 || mission > 4) {
        lastRefusal = "Неверный вид отправки";
        return false;
    }

    // The target: a village at the coordinates, or by its name when no coordinates are given.
    bool found = false;
    std::string name;
    std::string playerName;
    int uid = 0;
    int x = 0;
    int y = 0;
    // The first match wins and later ones are ignored. The player's own villages are tried before
    // the map, so they take precedence when a name occurs in both.
    const auto consider = [&](const std::string& vName, const std::string& vPlayer, int vUid, int vx, int vy,
                              bool byName) {
        if (found) {
            return;
        }
        if (byName ? vName == request.dname : (vx == x && vy == y)) {
            found = true;
            name = vName;
            playerName = vPlayer;
            uid = vUid;
            x = vx;
            y = vy;
        }
    };
    bool byName = false;
    // Coordinates win over a name. Giving just one of them is refused, because ParseInt fails on
    // the empty other one.
    if (!request.x.empty() || !request.y.empty()) {
        if (!ParseInt(request.x, x) || !ParseInt(request.y, y) || std::abs(x) > kMapRadius ||
            std::abs(y) > kMapRadius) {
            lastRefusal = "Неверные координаты";
            return false;
        }
    } else if (!request.dname.empty()) {
        byName = true;
    } else {
        lastRefusal = "Цель не задана";
        return false;
    }
    for (const GameVillage& own : villages) {
        consider(own.name, owner.name, owner.uid, own.x, own.y, byName);
    }
    for (const MapVillage& m : map) {
        consider(m.name, m.player, m.uid, m.x, m.y, byName);
    }
    if (!found) {
        lastRefusal = byName ? "Деревня с таким названием не найдена" : "По этим координатам нет деревни";
        return false;
    }
    if (x == v.x && y == v.y) {
        lastRefusal = "Нельзя отправить войска в эту же деревню";
        return false;
    }

    // Every check has passed by now, so a refused request leaves the caller's `pending` as it was.
    pending = PendingSend{};
    pending.villageId = v.id;
    pending.x = x;
    pending.y = y;
    pending.targetName = name;
    pending.targetPlayer = playerName;
    pending.targetUid = uid;
    pending.mission = mission;
    pending.troops = troops;
    pending.travelSeconds = TravelSeconds(v, x, y, troops);
    // Cells are numbered from 1, row by row from y = 400 downwards: (-400, 400) is 1, (0, 0) is
    // 400 * 801 + 401 = 320801 and (400, -400) is 641601.
    const int cell = (kMapRadius - y) * (2 * kMapRadius + 1) + (x + kMapRadius + 1);
    // The running token in "a" makes two otherwise equal sends differ, so each confirmation form
    // matches its own. The order of the fields matters, since ConfirmSend compares them by
    // position.
    pending.hidden = {{"id", std::to_string(v.id)},
                      {"a", std::to_string(nextToken++)},
                      {"c", std::to_string(mission)},
                      {"kid", std::to_string(cell)}};
    for (int u = 0; u <= kUnitKinds; ++u) {
        pending.hidden.push_back({"t" + std::to_string(u + 1), std::to_string(troops[u])});
    }
    pendingSends.push_back(pending);
    // Once the oldest send has been dropped, its confirmation form matches nothing and is refused.
    if (pendingSends.size() > kRememberedSends) {
        pendingSends.erase(pendingSends.begin());
    }
    lastRefusal.clear();
    return true;
}

// A match needs the same number of fields with equal names and values in the same order; a
// missing, extra or reordered field fails.
bool Game::ConfirmSend(const std::vector<HiddenField>& fields) {
    auto it = std::find_if(pendingSends.begin(), pendingSends.end(), [&fields](const PendingSend& p) {
        if (p.hidden.size() != fields.size()) {
            return false;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (p.hidden[i].name != fields[i].name || p.hidden[i].value != fields[i].value) {
                return false;
            }
        }
        return true;
    });
    if (it == pendingSends.end()) {
        std::string sent;
        for (const HiddenField& f : fields) {
            sent += f.name + "=" + f.value + "&";
        }
        formProblems.push_back("second form '" + sent + "' matches no confirmation page the server issued");
        lastRefusal = "Неверные данные формы";
        return false;
    }
    const PendingSend send = *it;
    // The pending send is used up before the remaining checks, so a form works once: sent again it
    // matches nothing, even if the first try was refused for lack of troops.
    pendingSends.erase(it);
    GameVillage* v = FindVillage(send.villageId);
    if (v == nullptr) {
        lastRefusal = "Деревня не найдена";
        return false;
    }
    // Troops may have left since the first form: two pending sends of the same 10 units both pass
    // ProbeSend, but the second is refused here. Nothing is subtracted until all counts and the
    // hero have been checked.
    for (int u = 0; u < kUnitKinds; ++u) {
        if (send.troops[u] > v->troops[u]) {
            lastRefusal = "Недостаточно войск";
            return false;
        }
    }
    if (send.troops[kHeroIndex] > 0 && !(v->hasHero && v->heroHome)) {
        lastRefusal = "Недостаточно войск";
        return false;
    }
    for (int u = 0; u < kUnitKinds; ++u) {
        v->troops[u] -= send.troops[u];
    }
    if (send.troops[kHeroIndex] > 0) {
        v->heroHome = false;
    }
    Movement m;
    m.villageId = v->id;
    m.x = send.x;
    m.y = send.y;
    m.targetName = send.targetName;
    m.mission = send.mission;
    m.troops = send.troops;
    m.departs = now();
    m.arrives = m.departs + send.travelSeconds;
    // The way back takes as long as the way there: leaving at 100 with 50 seconds of travel means
    // arriving at 150 and returning at 200. Update acts on the return alone and brings everyone
    // home, whatever the mission.
    m.returns = m.departs + 2 * send.travelSeconds;
    moving.push_back(m);
    lastRefusal.clear();
    return true;
}

}  // namespace sim
