/*
 * Builds the HTML of the two steps of sending troops: the form where units, mission and target are
 * entered, and the confirmation that shows a prepared PendingSend. Both pages are put together as
 * strings from a const Game, so rendering changes no state, and both take the current village and
 * the player's tribe from it. Both forms post to a2b.php. The confirmation repeats the pending
 * send's hidden fields, so the second post brings them back.
 */
#include "sim/Http.h"
#include "sim/PageParts.h"
#include "sim/Pages.h"

namespace sim {

namespace {

// The game lays the unit blocks out in three rows: 1 4 7 9 / 2 5 8 10 / 3 6 hero.
const int kLayout[3][4] = {{0, 3, 6, 8}, {1, 4, 7, 9}, {2, 5, kHeroIndex, -1}};

// Cases 2 and 3 match the radio values of the form. Its third value, 4, has no case and falls to
// the default along with unknown codes.
std::string MissionText(int mission) {
    switch (mission) {
        case 2:
            return "Подкрепление";
        case 3:
            return "Нападение";
        default:
            return "Набег";
    }
}

// One unit's picture, input and, when the village has any of it, the link that fills the input.
std::string UnitBlock(std::string_view picture, std::string_view title, int index, int count) {
    // Indexes count from 0 but field names from 1, so index 0 is "t1" and index 9 is "t10".
    const std::string field = "t" + std::to_string(index + 1);
    std::string block = "<td width=\"20\"><img class=\"unit\" src=\"img/un/u/" + std::string(picture) +
                        ".gif\" title=\"" + HtmlEscape(title) + "\" border=\"0\"></td>";
    block += "<td width=\"35\"><input class=\"fm\" type=\"Text\" name=\"" + field +
             "\" value=\"\" size=\"2\" maxlength=\"6\"></td>";
    // The link's script reaches the input through the form's name, snd: index 2 with 50 units sets
    // document.snd.t3.value=50. Renaming the form in TroopPage would break these links. A count of
    // zero leaves the input in place but gives no link.
    if (count > 0) {
        block += "<td class=\"f8\"><a href=\"#\" onclick=\"document.snd." + field +
                 ".value=" + std::to_string(count) + "; return false;\">(" + std::to_string(count) +
                 ")</a></td>\n";
    } else {
        block += "<td class=\"f8 c b\">(0)</td>\n";
    }
    return block;
}

// Troops of the village under way, in words only: no unit picture and no count link may stand
// after the unit table.
std::string MovementList(const Game& game, const GameVillage& v) {
    std::string list;
    for (const Movement& m : game.movements()) {
        if (m.villageId != v.id) {
            continue;
        }
        // A movement is outward until the moment of arrival and counts as returning from that
        // moment on. The time shown runs to the end of the current leg: with arrival at 100 and
        // return at 160, it is 30 at time 70 and 40 at time 120.
        const bool outward = game.now() < m.arrives;
        list += "<tr><td>" + MissionText(m.mission) + (outward ? " на " : ", возвращение из ") +
                HtmlEscape(m.targetName) + " (" + std::to_string(m.x) + "|" + std::to_string(m.y) +
                ")</td><td>" + DurationText((outward ? m.arrives : m.returns) - game.now()) + "</td></tr>\n";
    }
    // The heading row is added only when some row matched, so a village with nothing under way
    // gets no table at all.
    if (list.empty()) {
        return {};
    }
    return "<table class=\"tbg\"><tr><td>Войска в пути</td><td>Осталось</td></tr>\n" + list + "</table>\n";
}

}  // namespace

// Visible outside this file, unlike the helpers above, so other code can get the same name and
// value that the form sends.
HiddenField TroopPageHiddenInput() {
    return {"b", "1"};
}

// The notice is plain text: it is escaped here, and an empty one leaves out its whole block.
std::string TroopPage(const Game& game, std::string_view notice) {
    const GameVillage& v = game.current();
    const Tribe tribe = game.player().tribe;
    const HiddenField hidden = TroopPageHiddenInput();
    std::string page = PageStart(game, "Отправка войск");
    page += ResourceBar(game, v);
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n<h1>Отправка войск</h1>\n";
    if (!notice.empty()) {
        page += "<div class=\"f10 e b\">" + HtmlEscape(notice) + "</div>\n";
    }
    page += "<form method=\"POST\" name=\"snd\" action=\"a2b.php\"><input type=\"hidden\" name=\"" +
            hidden.name + "\" value=\"" + hidden.value + "\">\n";
    page +=
        "<table class=\"p1\" style=\"width:100%\" cellspacing=\"1\" cellpadding=\"1\"><tr><td>\n"
        "<table class=\"f10\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">\n";
    for (const auto& row : kLayout) {
        page += "<tr>\n";
        for (int index : row) {
            // The -1 fills up the third row of the layout and produces no cell.
            if (index < 0) {
                continue;
            }
            if (index == kHeroIndex) {
                // A village without a hero gets no hero block. A hero who is away counts as 0, so
                // the input is shown without the link that fills it.
                if (v.hasHero) {
                    page += UnitBlock("hero", game.player().heroName, kHeroIndex, v.heroHome ? 1 : 0);
                }
                continue;
            }
            // The same index picks the unit of the tribe and its count in the village, while the
            // picture is named by unitType, so the two numberings must not be mixed.
            const UnitKind& unit = Unit(tribe, index);
            page += UnitBlock(std::to_string(unit.unitType), unit.name, index, v.troops[index]);
        }
        page += "</tr>\n";
    }
    page += "</table>\n</td></tr></table>\n";
    page +=
        "<p><table class=\"p1\" cellspacing=\"1\" cellpadding=\"1\"><tr><td>\n"
        "<input type=\"Radio\" name=\"c\" value=\"2\">Подкрепление<br>\n"
        "<input type=\"Radio\" name=\"c\" value=\"3\">Нападение: обычное<br>\n"
        "<input type=\"Radio\" name=\"c\" value=\"4\" checked>Нападение: набег</td>\n"
        "<td>x: <input class=\"fm\" type=\"Text\" name=\"x\" value=\"\" size=\"2\" maxlength=\"4\"> "
        "y: <input class=\"fm\" type=\"Text\" name=\"y\" value=\"\" size=\"2\" maxlength=\"4\"><br>"
        "или название: <input class=\"fm\" type=\"Text\" name=\"dname\" value=\"\" size=\"10\"></td></tr>"
        "</table></p>\n"
        "<p><input type=\"image\" value=\"ok\" name=\"s1\" src=\"img/un/b/b1.gif\"></p></form>\n";
    page += MovementList(game, v);
    page += "</div></div>\n" + VillageList(game) + PageEnd();
    return page;
}

// Shows the send as it is given, without checking troops or target, so the caller must have
// settled both.
std::string ConfirmationPage(const Game& game, const PendingSend& send) {
    const GameVillage& v = game.current();
    const Tribe tribe = game.player().tribe;
    std::string page = PageStart(game, "Отправка войск");
    page += ResourceBar(game, v);
    page += "<div id=\"lmid1\"><div id=\"lmid2\">\n<h1>Отправка войск</h1>\n";
    page += "<form method=\"POST\" action=\"a2b.php\" name=\"snd\">\n";
    for (const HiddenField& field : send.hidden) {
        page +=
            "<input type=\"hidden\" name=\"" + field.name + "\" value=\"" + HtmlEscape(field.value) + "\">\n";
    }
    page += "<table class=\"tbg\" cellspacing=\"1\" cellpadding=\"2\">\n";
    page += "<tr class=\"rbg\"><td colspan=\"12\">" + MissionText(send.mission) +
            ": <a href=\"karte.php?x=" + std::to_string(send.x) + "&amp;y=" + std::to_string(send.y) + "\">" +
            HtmlEscape(send.targetName) +
            "</a> игрока <a href=\"spieler.php?uid=" + std::to_string(send.targetUid) + "\">" +
            HtmlEscape(send.targetPlayer) + "</a></td></tr>\n";
    page += "<tr class=\"cbg1\"><td>&nbsp;</td>";
    // The titles cover the kUnitKinds units, and the hero's column is added by hand after them.
    for (int u = 0; u < kUnitKinds; ++u) {
        const UnitKind& unit = Unit(tribe, u);
        page += "<td><img src=\"img/un/u/" + std::to_string(unit.unitType) + ".gif\" title=\"" + unit.name +
                "\"></td>";
    }
    page += "<td><img src=\"img/un/u/hero.gif\" title=\"Герой\"></td></tr>\n<tr><td>Войска</td>";
    // Runs one step further than the loop above because the last entry is the hero, so send.troops
    // needs kUnitKinds + 1 entries. Both rows then have equally many cells.
    for (int u = 0; u <= kUnitKinds; ++u) {
        page += "<td>" + std::to_string(send.troops[u]) + "</td>";
    }
    page += "</tr>\n";
    // The arrival is worked out from the time of rendering: 600 seconds of travel shown at time
    // 1000 give 1600, and the same send shown later gives a later arrival.
    page += "<tr class=\"cbg1\"><td width=\"21%\">в пути " + DurationText(send.travelSeconds) +
            " ч.</td><td colspan=\"11\">прибытие в " + TimeOfDayText(game, game.now() + send.travelSeconds) +
            "</td></tr>\n";
    page +=
        "</table>\n<p><input type=\"image\" value=\"ok\" name=\"s1\" src=\"img/un/b/b1.gif\"></p></form>\n";
    page += "</div></div>\n" + PageEnd();
    return page;
}

}  // namespace sim
