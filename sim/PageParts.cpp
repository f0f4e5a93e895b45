/*
 * Builds the HTML fragments that the game's pages are put together from. Each function reads the
 * game or village it is given and returns a new string, so nothing is kept between calls.
 * PageStart leaves the body element open and PageEnd closes it, so a page's own content belongs
 * between the two. Prices and times pass through GroupedNumber and DurationText, which keeps their
 * format the same wherever these fragments appear.
 */
#include "sim/PageParts.h"

#include <cmath>

#include "sim/Http.h"

using velmo::util::Quad;

namespace sim {

std::string PageStart(const Game& game, std::string_view title) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=UTF-8\">"
        "<title>";
    page += HtmlEscape(title);
    page +=
        "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"img/un/main.css\"></head>\n<body>\n"
        "<div id=\"ltop1\"><a href=\"dorf1.php\"><img src=\"img/un/l/m1.gif\" title=\"Обзор деревни\"></a>\n"
        "<a href=\"dorf2.php\"><img src=\"img/un/l/m2.gif\" title=\"Центр деревни\"></a>\n"
        "<a href=\"karte.php\"><img src=\"img/un/l/m3.gif\" title=\"Карта\"></a>\n"
        "<a href=\"spieler.php?uid=";
    page += std::to_string(game.player().uid);
    page += "\"><img src=\"img/un/l/m4.gif\" title=\"Профиль\"></a></div>\n";
    return page;
}

std::string PageEnd() {
    return "</body>\n</html>\n";
}

// Image numbers count up while cell ids count down: k = 0 gives 1.gif with id l4, and k = 3 gives
// 4.gif with id l1.
std::string ResourceBar(const Game& game, const GameVillage& v) {
    static const char* const kNames[4] = {"Древесина", "Глина", "Железо", "Зерно"};
    const std::array<int, 4> rate = game.production(v);
    std::string bar =
        "<div id=\"lres0\"><table align=\"center\" cellspacing=\"0\" cellpadding=\"0\"><tr valign=\"top\">\n";
    for (int k = 0; k < 4; ++k) {
        // Index 3 is crop, which has a capacity of its own; the other three share one.
        const int capacity = k == 3 ? game.cropCapacity(v) : game.capacity(v);
        // The stock is fractional and is rounded down, so 799.9 shows as 799 and a resource never
        // looks affordable too early.
        bar += "<td><img class=\"res\" src=\"img/un/r/" + std::to_string(k + 1) + ".gif\" title=\"" +
               kNames[k] + "\"></td><td id=l" + std::to_string(4 - k) + " title=" + std::to_string(rate[k]) +
               ">" + std::to_string(static_cast<long long>(std::floor(v.stock[k]))) + "/" +
               std::to_string(capacity) + "</td>\n";
    }
    bar += "</tr></table></div>\n";
    return bar;
}

// A comma goes before a digit when the number of digits left is a multiple of three: 1234567 has
// seven, so commas fall at i = 1 and i = 4, giving 1,234,567. The sign is removed first, or -100
// would become -,100.
std::string GroupedNumber(long long value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

// The price depends on gid and toLevel alone; the village matters only for the construction time.
std::string CostTable(const Game& game, const GameVillage& v, int gid, int toLevel) {
    const Quad cost = LevelCost(gid, toLevel);
    std::string table = "<table class=\"f10\"><tr><td>";
    for (int k = 0; k < 4; ++k) {
        table += "<img class=\"res\" src=\"img/un/r/" + std::to_string(k + 1) + ".gif\">" +
                 GroupedNumber(cost[k]) + " | ";
    }
    // Each level adds one to the village's crop upkeep.
    table += "<img class=\"res\" src=\"img/un/r/5.gif\">1 | <img class=\"clock\" src=\"img/un/a/clock.gif\">";
    table += DurationText(game.ConstructionTime(v, gid, toLevel));
    table += "</td></tr></table>\n";
    return table;
}

std::string TimeOfDayText(const Game& game, double at) {
    // Rounding up keeps the shown time from lying before the event. A sum of 86400.2 becomes 86401
    // and wraps to second 1 of the next day.
    const long long seconds = static_cast<long long>(std::ceil(game.clock().startOfDay() + at)) % 86400;
    // The remainder of a negative number is negative in C++, so -10 is moved up to 86390.
    return DurationText(static_cast<double>(seconds < 0 ? seconds + 86400 : seconds));
}

// The slot indexes the level array directly, so it must be a valid slot of the village.
std::string SlotTitle(const GameVillage& v, int slot) {
    const int gid = v.gidAt(slot);
    if (gid == 0) {
        return "Стройплощадка";
    }
    return BuildingName(gid) + " уровень " + std::to_string(v.level[slot]);
}

std::string VillageList(const Game& game) {
    if (game.allVillages().size() < 2) {
        return {};
    }
    std::string list =
        "<div id=\"lright1\">\n<table id=\"vlist\"><thead><tr><td colspan=\"2\">"
        "<a href=\"dorf3.php\">Деревни:</a></td></tr></thead><tbody>\n";
    const int currentId = game.current().id;
    for (const GameVillage& v : game.allVillages()) {
        const bool active = v.id == currentId;
        list += std::string("<tr><td class=\"dot") + (active ? " hl" : "") +
                "\">&#x25CF;</td><td class=\"link\">";
        // A link holding only a query keeps the browser on the page it is showing while it
        // switches the village.
        list += "<a href=\"?newdid=" + std::to_string(v.id) + "\"" + (active ? " class=\"active_vl\"" : "") +
                ">" + HtmlEscape(v.name) + "</a></td>";
        list += "<td class=\"aligned_coords\">(" + std::to_string(v.x) + "|" + std::to_string(v.y) +
                ")</td></tr>\n";
    }
    list += "</tbody></table>\n</div>\n";
    return list;
}

}  // namespace sim
