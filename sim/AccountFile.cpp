/*
 * Turns a JSON description of an account into an AccountSetup and then puts that on a running
 * game. Parse reads the player first, then options, villages and map, since later parts are
 * checked against earlier ones; small helpers fetch single values and throw a Fault that names the
 * place in the document. ParseAccount catches the Fault and returns false with its text. The Load
 * functions take the server's state lock after the parse has succeeded, so a faulty description
 * leaves the running game as it was.
 */
#include "sim/AccountFile.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <QStringList>

#include "sim/Account.h"
#include "sim/Server.h"

namespace sim {

namespace {

constexpr int kMapRadius = 400;
constexpr double kDefaultStock = 750;

// Thrown inside the parser only; ParseAccount turns it into its error text.
struct Fault {
    std::string message;
};

// Builds the text as place, colon, reason, for instance "player.uid: expected a whole number". It
// never returns, so callers may use a value right after their check, and TribeFrom can end without
// a return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Fault{where + ": " + what};
}

// Looks at the keys of this one object and not at nested ones, which need their own call. A key
// added to the format has to be added to the list passed here as well as to the code that reads
// it, or documents using it are refused.
void OnlyKeys(const QJsonObject& object, const std::string& where, std::initializer_list<const char*> keys) {
    QStringList known;
    for (const char* key : keys) {
        known << QString::fromUtf8(key);
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            Fail(where, "unknown key \"" + it.key().toStdString() + "\"");
        }
    }
}

QJsonObject ObjectAt(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        Fail(where, "expected an object");
    }
    return value.toObject();
}

QJsonArray ArrayAt(const QJsonValue& value, const std::string& where) {
    if (!value.isArray()) {
        Fail(where, "expected a list");
    }
    return value.toArray();
}

std::string Text(const QJsonObject& object, const char* key, const std::string& where, bool required,
                 const std::string& fallback = {}) {
    const QJsonValue value = object.value(QString::fromUtf8(key));
    // Undefined means the key is absent. An explicit null goes on to the type check and fails
    // there rather than taking the fallback.
    if (value.isUndefined()) {
        if (required) {
            Fail(where, std::string("\"") + key + "\" is missing");
        }
        return fallback;
    }
    if (!value.isString()) {
        Fail(where + "." + key, "expected a text");
    }
    return value.toString().toStdString();
}

int WholeNumber(const QJsonValue& value, const std::string& where, int low, int high) {
    if (!value.isDouble()) {
        Fail(where, "expected a whole number");
    }
    const double number = value.toDouble();
    // The range is tested on the double before the cast, since converting a double that int cannot
    // hold is undefined behaviour. 3.0 passes as 3, 3.5 fails because its floor is 3, and both
    // limits are themselves allowed.
    if (number != std::floor(number) || number < low || number > high) {
        Fail(where, "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<int>(number);
}

// An empty `fallback` makes the key mandatory. A fallback is returned without the range test, so
// the caller has to pass one that suits its own limits.
int Number(const QJsonObject& object, const char* key, const std::string& where, int low, int high,
           std::optional<int> fallback) {
    const QJsonValue value = object.value(QString::fromUtf8(key));
    if (value.isUndefined()) {
        if (!fallback) {
            Fail(where, std::string("\"") + key + "\" is missing");
        }
        return *fallback;
    }
    return WholeNumber(value, where + "." + key, low, high);
}

bool Flag(const QJsonObject& object, const char* key, const std::string& where, bool fallback) {
    const QJsonValue value = object.value(QString::fromUtf8(key));
    if (value.isUndefined()) {
        return fallback;
    }
    if (!value.isBool()) {
        Fail(where + "." + key, "expected true or false");
    }
    return value.toBool();
}

// "h:mm:ss" (any hours) or a number of seconds; more than zero.
double SecondsLeft(const QJsonValue& value, const std::string& where) {
    if (value.isDouble()) {
        if (value.toDouble() <= 0) {
            Fail(where, "expected more than 0 seconds");
        }
        return value.toDouble();
    }
    if (!value.isString()) {
        Fail(where, "expected \"h:mm:ss\" or a number of seconds");
    }
    const std::string text = value.toString().toStdString();
    int h = 0;
    int m = 0;
    int s = 0;
    char c1 = 0;
    char c2 = 0;
    std::istringstream in(text);
    // Reading the last number up to the end of the text sets eof; anything after it, even a blank,
    // leaves eof unset and is refused. The stream reads decimal, so "09" is nine. The closing sum
    // turns away "0:00:00".
    if (!(in >> h >> c1 >> m >> c2 >> s) || c1 != ':' || c2 != ':' || h < 0 || m < 0 || m > 59 || s < 0 ||
        s > 59 || !in.eof() || h * 3600.0 + m * 60 + s <= 0) {
        Fail(where, "\"" + text + "\" is not a time left \"h:mm:ss\"");
    }
    // 3600.0 makes the sum a double, so a large hour count cannot overflow int. "0:14:09" gives 0
    // + 840 + 9 = 849 seconds.
    return h * 3600.0 + m * 60 + s;
}

Tribe TribeFrom(const std::string& text, const std::string& where) {
    if (text == "romans") {
        return Tribe::Romans;
    }
    if (text == "teutons") {
        return Tribe::Teutons;
    }
    if (text == "gauls") {
        return Tribe::Gauls;
    }
    Fail(where, "\"" + text + "\" is none of romans, teutons, gauls");
}

// Which building types a centre slot may hold.
bool FitsSlot(int slot, int gid) {
    if (slot == kRallyPointSlot) {
        return gid == kGidRallyPoint;
    }
    if (slot == kWallSlot) {
        return gid >= 31 && gid <= 33;
    }
    // Gids 1 to 4 are refused here, and the rally point and 31 to 33 are left out because they
    // have slots of their own above. Gid 10 on slot 27 passes, gid 31 there does not.
    return gid >= 5 && gid <= kGidWonder && gid != kGidRallyPoint && (gid < 31 || gid > 33);
}

// Returns the village but adds its constructions straight to `setup`, where villageId ties them to
// it. `index` is the village's place in the list and serves the default id: the second village
// gets 101 + 1 = 102, which Parse still refuses if an earlier village has claimed it.
GameVillage ReadVillage(const QJsonObject& object, const std::string& where, int index, AccountSetup& setup) {
    OnlyKeys(object, where,
             {"id", "name", "x", "y", "type", "fields", "buildings", "resources", "troops", "hero", "upkeep",
              "constructions"});
    GameVillage v;
    v.id = Number(object, "id", where, 1, 999999999, 101 + index);
    v.name = Text(object, "name", where, true);
    if (v.name.empty()) {
        Fail(where + ".name", "empty");
    }
    v.x = Number(object, "x", where, -kMapRadius, kMapRadius, std::nullopt);
    v.y = Number(object, "y", where, -kMapRadius, kMapRadius, std::nullopt);
    // Read before the fields, because the limit of each field level comes from gidAt on the
    // village as filled so far.
    v.type = Number(object, "type", where, 1, 6, 3);

    if (object.contains(QStringLiteral("fields"))) {
        const QJsonArray fields = ArrayAt(object.value(QStringLiteral("fields")), where + ".fields");
        if (fields.size() != kFieldSlots) {
            Fail(where + ".fields", "expected 18 levels, found " + std::to_string(fields.size()));
        }
        for (int slot = 1; slot <= kFieldSlots; ++slot) {
            // The list counts from 0 and the slots from 1, so slot 1 takes fields[0]; the error
            // text names the list index.
            v.level[slot] = WholeNumber(fields[slot - 1], where + ".fields[" + std::to_string(slot - 1) + "]",
                                        0, HighestLevel(v.gidAt(slot)));
        }
    }

    // Set before the buildings are read and left out of slotsGiven, so one entry for this slot may
    // replace the level without counting as a duplicate.
    v.gid[kRallyPointSlot] = kGidRallyPoint;
    v.level[kRallyPointSlot] = 1;
    std::set<int> slotsGiven;
    if (object.contains(QStringLiteral("buildings"))) {
        const QJsonArray buildings = ArrayAt(object.value(QStringLiteral("buildings")), where + ".buildings");
        for (int i = 0; i < buildings.size(); ++i) {
            const std::string at = where + ".buildings[" + std::to_string(i) + "]";
            const QJsonObject b = ObjectAt(buildings[i], at);
            OnlyKeys(b, at, {"slot", "gid", "level"});
            const int slot = Number(b, "slot", at, kFirstCentreSlot, kWallSlot, std::nullopt);
            const int gid = Number(b, "gid", at, 1, kGidWonder, std::nullopt);
            if (!FitsSlot(slot, gid)) {
                Fail(at, BuildingName(gid) + " (" + std::to_string(gid) + ") cannot stand on slot " +
                             std::to_string(slot));
            }
            if (!slotsGiven.insert(slot).second) {
                Fail(at, "slot " + std::to_string(slot) + " given twice");
            }
            v.gid[slot] = gid;
            v.level[slot] = Number(b, "level", at, 0, HighestLevel(gid), std::nullopt);
        }
    }

    v.stock = {kDefaultStock, kDefaultStock, kDefaultStock, kDefaultStock};
    if (object.contains(QStringLiteral("resources"))) {
        const QJsonArray stock = ArrayAt(object.value(QStringLiteral("resources")), where + ".resources");
        if (stock.size() != 4) {
            Fail(where + ".resources", "expected 4 amounts: wood, clay, iron, crop");
        }
        for (int k = 0; k < 4; ++k) {
            v.stock[k] = WholeNumber(stock[k], where + ".resources[" + std::to_string(k) + "]", 0, 100000000);
        }
    }
    if (object.contains(QStringLiteral("troops"))) {
        const QJsonArray troops = ArrayAt(object.value(QStringLiteral("troops")), where + ".troops");
        if (troops.size() != kUnitKinds) {
            Fail(where + ".troops", "expected 10 counts");
        }
        for (int u = 0; u < kUnitKinds; ++u) {
            v.troops[u] = WholeNumber(troops[u], where + ".troops[" + std::to_string(u) + "]", 0, 10000000);
        }
    }
    v.hasHero = Flag(object, "hero", where, false);
    v.heroHome = v.hasHero;
    // -1 stands for no upkeep given, and the document may also write it out. Zero is a real value
    // and differs from it.
    v.upkeep = Number(object, "upkeep", where, -1, 10000000, -1);

    // Comes after the buildings, since each construction is checked against what stands on its
    // slot and at which level.
    if (object.contains(QStringLiteral("constructions"))) {
        const QJsonArray list =
            ArrayAt(object.value(QStringLiteral("constructions")), where + ".constructions");
        if (list.size() > 2) {
            Fail(where + ".constructions", "two at most");
        }
        for (int i = 0; i < list.size(); ++i) {
            const std::string at = where + ".constructions[" + std::to_string(i) + "]";
            const QJsonObject c = ObjectAt(list[i], at);
            OnlyKeys(c, at, {"slot", "gid", "left"});
            AccountSetup::StartingConstruction start;
            start.villageId = v.id;
            start.slot = Number(c, "slot", at, 1, kWallSlot, std::nullopt);
            start.gid = Number(c, "gid", at, 0, kGidWonder, 0);
            if (!c.contains(QStringLiteral("left"))) {
                Fail(at, "\"left\" is missing");
            }
            start.secondsLeft = SecondsLeft(c.value(QStringLiteral("left")), at + ".left");
            // On an empty slot the entry has to name a building the slot takes, as with slot 27
            // and gid 10. On an occupied one the gid may be left out or 0, but must not contradict
            // what stands there.
            const int standing = v.gidAt(start.slot);
            if (standing == 0 && (start.gid == 0 || !FitsSlot(start.slot, start.gid))) {
                Fail(at, "slot " + std::to_string(start.slot) +
                             " is empty: give the \"gid\" of a building it takes");
            }
            if (standing != 0 && start.gid != 0 && start.gid != standing) {
                Fail(at, "slot " + std::to_string(start.slot) + " holds " + BuildingName(standing));
            }
            const int gid = standing != 0 ? standing : start.gid;
            // The entry stands for the next level, so a building already at its highest level
            // cannot have one: level 10 of 10 gives 11 and fails.
            if (v.level[start.slot] + 1 > HighestLevel(gid)) {
                Fail(at, "slot " + std::to_string(start.slot) + " is fully built");
            }
            setup.constructions.push_back(start);
        }
    }
    return v;
}

void Parse(std::string_view json, AccountSetup& setup) {
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    if (document.isNull()) {
        Fail("account", "not JSON: " + parseError.errorString().toStdString() + " at byte " +
                            std::to_string(parseError.offset));
    }
    if (!document.isObject()) {
        Fail("account", "expected an object");
    }
    const QJsonObject root = document.object();
    OnlyKeys(root, "account", {"login", "password", "player", "options", "villages", "map"});

    const QJsonObject player = ObjectAt(root.value(QStringLiteral("player")), "player");
    OnlyKeys(player, "player", {"name", "uid", "rank", "tribe", "alliance", "allianceId", "hero"});
    setup.player.name = Text(player, "name", "player", true);
    setup.player.uid = Number(player, "uid", "player", 1, 999999999, 1);
    setup.player.rank = Number(player, "rank", "player", 1, 999999999, 1);
    setup.player.tribe = TribeFrom(Text(player, "tribe", "player", false, "romans"), "player.tribe");
    setup.player.alliance = Text(player, "alliance", "player", false);
    setup.player.allianceId = Number(player, "allianceId", "player", 0, 999999999, 0);
    setup.player.heroName = Text(player, "hero", "player", false, "Герой");
    // An empty name gets past the required key above and is stopped here, before the login takes
    // it as its default.
    if (setup.player.name.empty()) {
        Fail("player.name", "empty");
    }
    setup.login = Text(root, "login", "account", false, setup.player.name);
    setup.password = Text(root, "password", "account", false);

    // The tribe sets the bonus first, and the Flag call below passes that value as its fallback.
    // Gauls without options get no bonus, while "romanBonus": true turns it on for them.
    setup.options.romanBonus = setup.player.tribe == Tribe::Romans;
    if (root.contains(QStringLiteral("options"))) {
        const QJsonObject options = ObjectAt(root.value(QStringLiteral("options")), "options");
        OnlyKeys(options, "options", {"speed", "romanBonus"});
        if (options.contains(QStringLiteral("speed"))) {
            const QJsonValue speed = options.value(QStringLiteral("speed"));
            if (!speed.isDouble() || speed.toDouble() <= 0) {
                Fail("options.speed", "expected a number above 0");
            }
            setup.options.speed = speed.toDouble();
        }
        setup.options.romanBonus = Flag(options, "romanBonus", "options", setup.options.romanBonus);
    }

    const QJsonArray villages = ArrayAt(root.value(QStringLiteral("villages")), "villages");
    if (villages.isEmpty()) {
        Fail("villages", "the player needs a village");
    }
    std::set<int> ids;
    // Shared by the player's villages and the map list below, so no two villages of either kind
    // can have the same coordinates.
    std::set<std::pair<int, int>> places;
    int heroes = 0;
    for (int i = 0; i < villages.size(); ++i) {
        const std::string where = "villages[" + std::to_string(i) + "]";
        GameVillage v = ReadVillage(ObjectAt(villages[i], where), where, i, setup);
        if (!ids.insert(v.id).second) {
            Fail(where + ".id", std::to_string(v.id) + " given twice");
        }
        if (!places.insert({v.x, v.y}).second) {
            Fail(where,
                 "another village stands at (" + std::to_string(v.x) + "|" + std::to_string(v.y) + ")");
        }
        heroes += v.hasHero ? 1 : 0;
        setup.villages.push_back(std::move(v));
    }
    if (heroes > 1) {
        Fail("villages", "the hero can live in one village only");
    }

    if (root.contains(QStringLiteral("map"))) {
        const QJsonArray map = ArrayAt(root.value(QStringLiteral("map")), "map");
        for (int i = 0; i < map.size(); ++i) {
            const std::string where = "map[" + std::to_string(i) + "]";
            const QJsonObject m = ObjectAt(map[i], where);
            OnlyKeys(m, where, {"name", "player", "uid", "x", "y", "population"});
            MapVillage village;
            village.name = Text(m, "name", where, true);
            village.player = Text(m, "player", where, true);
            village.uid = Number(m, "uid", where, 1, 999999999, std::nullopt);
            village.x = Number(m, "x", where, -kMapRadius, kMapRadius, std::nullopt);
            village.y = Number(m, "y", where, -kMapRadius, kMapRadius, std::nullopt);
            village.population = Number(m, "population", where, 0, 10000000, 100);
            // The default counts as well: a player without a uid has number 1, so a map village
            // with uid 1 is then refused.
            if (village.uid == setup.player.uid) {
                Fail(where + ".uid", "the player's own number");
            }
            if (!places.insert({village.x, village.y}).second) {
                Fail(where, "another village stands at (" + std::to_string(village.x) + "|" +
                                std::to_string(village.y) + ")");
            }
            setup.map.push_back(std::move(village));
        }
    }
}

}  // namespace

bool ParseAccount(std::string_view json, AccountSetup& setup, std::string& error) {
    // Parse appends to the lists, so anything left from an earlier use has to go first.
    setup = AccountSetup{};
    try {
        Parse(json, setup);
    } catch (const Fault& fault) {
        error = fault.message;
        setup = AccountSetup{};
        return false;
    }
    error.clear();
    return true;
}

bool ReadAccountFile(const std::string& path, AccountSetup& setup, std::string& error) {
    // Binary mode keeps line ends unchanged, so the byte offset in a JSON error matches the file.
    // When the file cannot be opened, `setup` is left untouched, unlike after a failed parse,
    // which empties it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (!ParseAccount(content.str(), setup, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Reset comes first, as the constructions and stocks need the new villages in the game. This
// function takes no lock itself; ApplyUnderLock holds the state lock around it for a game that is
// being served.
void ApplyAccount(const AccountSetup& setup, Account& account, Game& game) {
    account.userName = setup.login;
    // Without a password in the description the account keeps the one it has; the login is
    // replaced either way.
    if (!setup.password.empty()) {
        account.password = setup.password;
    }
    game.Reset(setup.player, setup.villages, setup.map, setup.options);
    for (const AccountSetup::StartingConstruction& c : setup.constructions) {
        GameVillage* v = game.FindVillage(c.villageId);
        if (v != nullptr) {
            game.AddConstruction(*v, c.slot, c.gid, c.secondsLeft);
        }
    }
    // The stocks as given may exceed what the storage holds.
    for (const GameVillage& v : game.allVillages()) {
        game.SetStock(v.id, v.stock);
    }
}

namespace {

// Returns true so that it can follow the parse behind && in both Load functions: it runs after
// success, and the reading and parsing are done without holding the lock.
bool ApplyUnderLock(GameServer& server, const AccountSetup& setup) {
    auto lock = server.lockState();
    ApplyAccount(setup, server.account(), server.game());
    return true;
}

}  // namespace

bool LoadAccountFile(GameServer& server, const std::string& path, std::string& error) {
    AccountSetup setup;
    return ReadAccountFile(path, setup, error) && ApplyUnderLock(server, setup);
}

bool LoadAccountText(GameServer& server, std::string_view json, std::string& error) {
    AccountSetup setup;
    return ParseAccount(json, setup, error) && ApplyUnderLock(server, setup);
}

}  // namespace sim
