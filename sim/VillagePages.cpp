/*
 * Renders the village pages, the player profile and the table of all villages as HTML strings from
 * a const Game. The field and centre pages share one frame: the resource bar, a drawing with a
 * clickable image map, the construction list and the village list. Each map area links to
 * build.php with its slot number, so slots tie together the drawing, the titles and the building
 * data. The profile draws on the account's own villages or on the map's, depending on whose uid is
 * asked for.
 */
#include <cmath>

#include "sim/Http.h"
#include "sim/PageParts.h"
#include "sim/Pages.h"

namespace sim {

namespace {

// Where the field areas sit on the drawing of the village's surroundings.
const char* const kFieldCoords[kFieldSlots + 1] = {
    "",           "101,33,28",  "165,32,28", "224,46,28",  "46,63,28",   "138,74,28", "203,94,28",
    "262,86,28",  "31,117,28",  "83,110,28", "214,142,28", "269,146,28", "42,171,28", "93,164,28",
    "160,184,28", "239,199,28", "87,217,28", "140,231,28", "190,232,28",
};

// Scans the whole queue, since several constructions may be listed and any of them may belong to
// the slot.
bool UnderConstruction(const GameVillage& v, int slot) {
    for (const Construction& c : v.constructions) {
        if (c.slot == slot) {
            return true;
        }
    }
    return false;
}

// The image name of a centre building: its type, "40" or "401".."405" for the wonder as it grows,
// "b" appended while it is being built; "iso" for an empty place.
std::string BuildingImage(const GameVillage& v, int slot) {
    const int gid = v.gid[slot];
    // Returns before the construction check, so a slot whose gid is still 0 shows the empty place
    // even when something is queued for it.
    if (gid == 0) {
        return "iso";
    }
    std::string name = "g" + std::to_string(gid);
    // Integer division gives one picture for every 20 levels: level 20 gives g401, level 45 gives
    // g402 and level 100 gives g405. The cap keeps higher levels at g405, and below 20 the plain
    // name stays.
    if (gid == kGidWonder && v.level[slot] >= 20) {
        name = "g40" + std::to_string(std::min(5, v.level[slot] / 20));
    }
    // The suffix comes last, so a wonder at level 45 that is being extended becomes "g402b".
    if (UnderConstruction(v, slot)) {
        name += "b";
    }
    return name;
}

// Slot 40 is drawn by a class whose suffix names the wall that stands there.
std::string WallClassSuffix(int gid) {
    // Having no wall (gid 0) and any unlisted gid both end at "0", so the caller always gets a
    // usable class name.
    switch (gid) {
        case 31:
            return "11";
        case 32:
            return "12";
        case 33:
            return "1";
        default:
            return "0";
    }
}

// Used by both the field and the centre page. An empty queue returns an empty string, so neither
// page shows a heading without rows.
std::string ConstructionBlock(const Game& game, const GameVillage& v) {
    if (v.constructions.empty()) {
        return {};
    }
    std::string block =
        "<div id=\"lbau1\"><div class=\"f10 b\">Строительство:</div>"
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" class=\"f10\">\n";
    // Numbers the timer spans from 1, so each span on the page has its own id: timer1, timer2 and
    // so on.
    int row = 1;
    for (const Construction& c : v.constructions) {
        // The cancel link names the construction by its id, not by its row, and carries the
        // village's check code. It leads to dorf1.php even when the block stands on the centre
        // page.
        block += "<tr><td><a href=\"dorf1.php?d=" + std::to_string(c.id) +
                 "&amp;a=0&amp;c=" + game.checkCode(v) +
                 "\"><img src=\"img/un/a/del.gif\" width=\"12\" height=\"12\" title=\"отменить\"></a></td>";
        block +=
            "<td>" + HtmlEscape(BuildingName(c.gid)) + " (уровень " + std::to_string(c.toLevel) + ")</td>";
        // The remaining time and the finishing time below both come from endTime, so they agree
        // within one rendering.
        block += "<td>осталось <span id=timer" + std::to_string(row) + ">" +
                 DurationText(c.endTime - game.now()) + "</span> ч.</td>";
        block += "<td>готово в " + TimeOfDayText(game, c.endTime) + "</td></tr>\n";
        ++row;
    }
    block += "</table></div>\n";
    return block;
}

// Label and value are inserted as they are, because the alliance value is itself a link. Callers
// must therefore escape any text that comes from a player before passing it.
std::string Cell(std::string_view label, std::string_view value, bool numberCell = false) {
    return std::string("<tr class=\"s7\"><td>") + std::string(label) + "</td><td" +
           (numberCell ? " class=\"s7\"" : "") + ">" + std::string(value) + "</td></tr>\n";
}

}  // namespace

std::string ResourcePage(const Game& game) {
    const GameVillage& v = game.current();
    std::string page = PageStart(game, "Деревня");
    page += ResourceBar(game, v);
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n";
    page += "<div class=\"dname\"><h1>" + HtmlEscape(v.name) + "</h1></div>\n";
    page += "<map name=\"rx\">\n";
    // Slots count from 1; the empty string at index 0 of kFieldCoords lets the slot number serve
    // directly as the index.
    for (int slot = 1; slot <= kFieldSlots; ++slot) {
        page += "<area href=\"build.php?id=" + std::to_string(slot) + "\" coords=\"" + kFieldCoords[slot] +
                "\" shape=\"circle\" title=\"" + HtmlEscape(SlotTitle(v, slot)) + "\">\n";
    }
    page += "</map>\n";
    // The village's type selects the drawing through the element id, for example "f3" for type 3.
    // The usemap value must match the map name given above, or the fields stop being clickable.
    page += "<div id=\"f" + std::to_string(v.type) + "\"><img src=\"img/un/x.gif\" usemap=\"#rx\"></div>\n";
    page += ConstructionBlock(game, v);
    page += "</div></div>\n";
    page += VillageList(game);
    page += PageEnd();
    return page;
}

std::string CentrePage(const Game& game) {
    const GameVillage& v = game.current();
    std::string page = PageStart(game, "Центр деревни");
    page += ResourceBar(game, v);
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n";
    page += "<div class=\"dname\"><h1>" + HtmlEscape(v.name) + "</h1></div>\n";
    page += "<div id=\"village_map\" class=\"d2_0\">\n";
    // Stops before the rally point, which has its own class, dx1, instead of a numbered one. The
    // numbered classes start at d1 for the first centre slot.
    for (int slot = kFirstCentreSlot; slot < kRallyPointSlot; ++slot) {
        page += "<img src=\"img/un/g/" + BuildingImage(v, slot) + ".gif\" class=\"d" +
                std::to_string(slot - kFirstCentreSlot + 1) + "\" alt=\"" + HtmlEscape(SlotTitle(v, slot)) +
                "\">\n";
    }
    page += "<img src=\"img/un/g/" + BuildingImage(v, kRallyPointSlot) + ".gif\" class=\"dx1\" alt=\"" +
            HtmlEscape(SlotTitle(v, kRallyPointSlot)) + "\">\n";
    // The wall has no picture of its own: the class of this element shows it, so gid 33 gives
    // "d2_1" and no wall gives "d2_0".
    page += "<div class=\"d2_x d2_" + WallClassSuffix(v.gid[kWallSlot]) + "\"></div>\n";
    page += "<map name=\"map1\">\n";
    // Unlike the picture loop, this one runs over every centre slot, the rally point and the wall
    // included, so that all of them can be clicked.
    for (int slot = kFirstCentreSlot; slot < kSlots; ++slot) {
        const int k = slot - kFirstCentreSlot;
        // The wall's area is a polygon of three points. The others are circles of radius 35 whose
        // centres follow from k: "157,118,35" for the first slot and "163,122,35" for k = 2. The
        // shape written below must change together with this choice.
        const std::string coords =
            slot == kWallSlot ? "325,225,180,35,150,310"
                              : std::to_string(157 + 3 * k) + "," + std::to_string(118 + 2 * k) + ",35";
        page += "<area href=\"build.php?id=" + std::to_string(slot) + "\" coords=\"" + coords +
                "\" shape=\"" + (slot == kWallSlot ? "poly" : "circle") + "\" title=\"" +
                HtmlEscape(SlotTitle(v, slot)) + "\">\n";
    }
    page += "</map>\n<img class=\"dmap\" src=\"img/un/x.gif\" usemap=\"#map1\">\n</div>";
    page += ConstructionBlock(game, v);
    page += "</div></div>\n";
    page += VillageList(game);
    page += PageEnd();
    return page;
}

std::string ProfilePage(const Game& game, int uid) {
    const Player& player = game.player();
    std::string page = PageStart(game, "Профиль игрока");
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n<h1>Профиль игрока</h1>\n";
    std::string name;
    int rank = 0;
    std::string tribe = "-";
    std::string alliance = "-";
    int villageCount = 0;
    int population = 0;
    std::string villageRows;
    // The player's own profile comes from the full village data, so it also has a tribe, a stored
    // rank and, if there is one, an alliance link.
    if (uid == player.uid) {
        name = player.name;
        rank = player.rank;
        tribe = TribeName(player.tribe);
        if (!player.alliance.empty()) {
            alliance = "<a href=\"allianz.php?aid=" + std::to_string(player.allianceId) + "\">" +
                       HtmlEscape(player.alliance) + "</a>";
        }
        villageCount = static_cast<int>(game.allVillages().size());
        population = game.totalPopulation();
        for (const GameVillage& v : game.allVillages()) {
            villageRows += "<tr><td><a href=\"karte.php?x=" + std::to_string(v.x) +
                           "&amp;y=" + std::to_string(v.y) + "\">" + HtmlEscape(v.name) + "</a></td><td>" +
                           std::to_string(game.population(v)) + "</td><td>(" + std::to_string(v.x) + "|" +
                           std::to_string(v.y) + ")</td></tr>\n";
        }
    } else {
        // Another player is known only through the villages on the map: name, count and population
        // are gathered from those with a matching uid, while tribe and alliance keep their "-".
        for (const MapVillage& m : game.mapVillages()) {
            if (m.uid != uid) {
                continue;
            }
            name = m.player;
            ++villageCount;
            population += m.population;
            villageRows += "<tr><td><a href=\"karte.php?x=" + std::to_string(m.x) +
                           "&amp;y=" + std::to_string(m.y) + "\">" + HtmlEscape(m.name) + "</a></td><td>" +
                           std::to_string(m.population) + "</td><td>(" + std::to_string(m.x) + "|" +
                           std::to_string(m.y) + ")</td></tr>\n";
        }
        // The map holds no rank, so a repeatable one is derived from the uid: 2345 gives 1345 and
        // 7 gives 1007.
        rank = 1000 + uid % 1000;
    }
    // Having no village is the sign of an unknown player. The test comes after both branches, so
    // it also covers the player's own uid.
    if (villageCount == 0) {
        page += "<p>Игрок не найден.</p>\n</div></div>\n" + PageEnd();
        return page;
    }
    page += "<table cellspacing=\"1\" cellpadding=\"2\" class=\"tbg\">\n";
    page += "<tr><td class=\"rbg\" colspan=\"3\">" + HtmlEscape(name) + "</td></tr>\n";
    page += "<tr><td width=\"50%\">Подробности:</td><td width=\"50%\">Описание:</td></tr>\n";
    page += Cell("Ранг:", std::to_string(rank), true);
    page += Cell("Расса:", tribe);
    page += Cell("Альянс:", alliance);
    page += Cell("Деревни:", std::to_string(villageCount));
    page += Cell("Население:", std::to_string(population));
    page += "</table>\n";
    page +=
        "<table cellspacing=\"1\" cellpadding=\"2\" class=\"tbg\">\n<tr><td>Деревня</td><td>Население</td>"
        "<td>Координаты</td></tr>\n" +
        villageRows + "</table>\n";
    page += "</div></div>\n";
    page += PageEnd();
    return page;
}

// Lists every village of the account, not just the current one, and so has no resource bar.
std::string OverviewPage(const Game& game) {
    std::string page = PageStart(game, "Обзор деревень");
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n<h1>Обзор деревень</h1>\n<table class=\"tbg\">\n";
    page +=
        "<tr><td>Деревня</td><td>Древесина</td><td>Глина</td><td>Железо</td><td>Зерно</td><td>Стройка</td></"
        "tr>\n";
    for (const GameVillage& v : game.allVillages()) {
        // The newdid parameter makes the link switch to that village as it opens the field page.
        page += "<tr><td><a href=\"dorf1.php?newdid=" + std::to_string(v.id) + "\">" + HtmlEscape(v.name) +
                "</a></td>";
        for (double amount : v.stock) {
            // Stock is kept as a fraction but shown in whole units, rounded down so that the page
            // never shows more than is there: 749.9 appears as 749.
            page += "<td>" + std::to_string(static_cast<long long>(std::floor(amount))) + "</td>";
        }
        page += "<td>" + std::to_string(v.constructions.size()) + "</td></tr>\n";
    }
    page += "</table>\n</div></div>\n" + PageEnd();
    return page;
}

}  // namespace sim
