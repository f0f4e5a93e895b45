/*
 * Writes the pages of a single building place as HTML text. BuildPage looks at what stands on the
 * asked slot: a slot out of range gets a short notice, an empty one goes to EmptyPlace, and a
 * standing building gets its level, cost and upgrade link. NewBuildingListPage reaches EmptyPlace
 * directly with the slot the game names as first empty. In both kinds of page game.CanBuild
 * decides between a link and the text of BlockNotice.
 */
#include "sim/Http.h"
#include "sim/PageParts.h"
#include "sim/Pages.h"

namespace sim {

namespace {

std::string BlockNotice(BuildBlock block) {
    switch (block) {
        case BuildBlock::None:
            return {};
        case BuildBlock::FullyBuilt:
            return "<p class=\"c\">Здание полностью построено.</p>\n";
        case BuildBlock::Busy:
            return "<p class=\"c\">Строители уже заняты.</p>\n";
        case BuildBlock::Lacking:
            return "<p class=\"c\">Недостаточно ресурсов.</p>\n";
        case BuildBlock::NotBuildable:
            return "<p class=\"c\">Это здание нельзя построить здесь.</p>\n";
    }
    return {};
}

// Leaves two div elements open that Close ends, so a page started with Open has to finish with
// Close on every path.
std::string Open(const Game& game, const GameVillage& v) {
    return PageStart(game, "Строительство") + ResourceBar(game, v) + "<div id=\"lmid1\"><div id=\"lmid2\">\n";
}

std::string Close() {
    return "</div></div>\n" + PageEnd();
}

// The buildings that may go up on an empty place, one section per building: a heading, a
// description, the cost and, when it can start now, the link. Nothing else on the page may be an
// <h2>, since the reader of this list counts the headings.
std::string EmptyPlace(const Game& game, const GameVillage& v, int slot) {
    std::string page = Open(game, v);
    page += "<h1>Строительство нового здания</h1>\n";
    // Slot 0 means there is no empty place. The choices then stay empty and the page says so,
    // without asking the game about that slot.
    const std::vector<int> choices = slot == 0 ? std::vector<int>{} : game.NewBuildingChoices(v, slot);
    for (int gid : choices) {
        page += "<h2>" + BuildingName(gid) + "</h2>\n<p class=\"f10\">Описание здания.</p>\n";
        page += CostTable(game, v, gid, 1);
        const BuildBlock block = game.CanBuild(v, slot, gid);
        if (block == BuildBlock::None) {
            // Here `a` carries the gid and `id` the slot, so gid 10 on slot 27 gives a=10 and
            // id=27; the upgrade link in BuildPage puts the slot in `a` instead.
            page += "<a href=\"dorf2.php?a=" + std::to_string(gid) + "&amp;id=" + std::to_string(slot) +
                    "&amp;c=" + game.checkCode(v) + "\">Построить здание</a>\n";
        } else {
            page += BlockNotice(block);
        }
    }
    if (choices.empty()) {
        page += "<p>Здесь ничего нельзя построить.</p>\n";
    }
    page += Close();
    return page;
}

}  // namespace

std::string BuildPage(const Game& game, int slot) {
    const GameVillage& v = game.current();
    // Has to come before the slot is used as an index into the levels.
    if (slot < 1 || slot >= kSlots) {
        return Open(game, v) + "<p>Здание не найдено.</p>\n" + Close();
    }
    const int gid = v.gidAt(slot);
    if (gid == 0) {
        return EmptyPlace(game, v, slot);
    }
    std::string page = Open(game, v);
    page += "<h1>" + BuildingName(gid) + " <span class=\"level\">уровень " + std::to_string(v.level[slot]) +
            "</span></h1>\n<p class=\"f10\">Описание здания.</p>\n";
    const int resource = FieldResource(gid);
    if (resource >= 0) {
        page +=
            "<p>Производство сейчас: <b>" +
            std::to_string(static_cast<long long>(FieldProduction(v.level[slot]) * game.options().speed)) +
            "</b> в час</p>\n";
    }
    // While a level is being built, the page offers the one after it.
    int toLevel = v.level[slot] + 1;
    // Each construction on this slot moves the offer up by one: level 3 with one in progress
    // offers 5. With a highest level of 10, level 9 and one in progress give 11, so the page shows
    // the fully built notice.
    for (const Construction& c : v.constructions) {
        if (c.slot == slot) {
            ++toLevel;
        }
    }
    if (toLevel > HighestLevel(gid)) {
        page += BlockNotice(BuildBlock::FullyBuilt);
        page += Close();
        return page;
    }
    page += "<p>Стоимость улучшения до уровня " + std::to_string(toLevel) + ":</p>\n";
    page += CostTable(game, v, gid, toLevel);
    const BuildBlock block = game.CanBuild(v, slot);
    if (block == BuildBlock::None) {
        page += std::string("<a href=\"") + (slot <= kFieldSlots ? "dorf1" : "dorf2") +
                ".php?a=" + std::to_string(slot) + "&amp;c=" + game.checkCode(v) + "\">Улучшить до уровня " +
                std::to_string(toLevel) + "</a>\n";
    } else {
        page += BlockNotice(block);
    }
    page += Close();
    return page;
}

std::string NewBuildingListPage(const Game& game) {
    const GameVillage& v = game.current();
    return EmptyPlace(game, v, game.FirstEmptyPlace(v));
}

}  // namespace sim
