#include "pages/Troops.h"

#include <utility>

#include "util/Text.h"

namespace velmo::pages {

using util::army;
using util::CutBetween;
using util::IntFromText;
using util::kTroopCount;
using util::TextBetween;
using util::Village;

namespace {

constexpr int kHero = kTroopCount - 1;
constexpr int32_t kHeroUnitType = 99;

// Selection sort of entries 0..9 by unitType; of equal ones the first stays first, and the hero
// never moves.
void SortUnits(std::array<army, kTroopCount>& troops) {
    for (int j = 0; j < kHero - 1; ++j) {
        int smallest = j;
        for (int i = j + 1; i < kHero; ++i) {
            if (troops[i].unitType < troops[smallest].unitType) {
                smallest = i;
            }
        }
        if (smallest != j) {
            std::swap(troops[j], troops[smallest]);
        }
    }
}

}  // namespace

void ReadTroops(std::string_view page, Village& village) {
    std::array<army, kTroopCount>& troops = village.troops;
    int n = 0;
    // A table of eleven entries: any block after the hero's is ignored.
    while (n < kTroopCount) {
        const std::string_view picture = CutBetween("<img class=\"unit\"", ">", page);
        if (picture.empty()) {
            break;
        }
        army& unit = troops[n];
        unit.unitType = IntFromText(TextBetween("img/un/u/", ".gif", picture));
        unit.title = TextBetween("title=\"", "\"", picture);

        const std::string_view input = CutBetween("<input class=\"fm\"", ">", page);
        if (!input.empty()) {
            unit.inputName = TextBetween("name=\"", "\"", input);
        }

        // The count link belongs to this unit only when it comes before the next unit's picture.
        const std::size_t nextPicture = page.find("<img class=\"unit\"");
        // Only a link before the next picture counts, so the search need not look past it.
        const std::size_t link = page.substr(0, nextPicture).find("<a href=\"#\"");
        if (link != std::string_view::npos) {
            unit.count = IntFromText(TextBetween("value=", ";", CutBetween("<a href=\"#\"", "</a>", page)));
        } else {
            unit.count = 0;
        }
        ++n;
    }

    army& hero = troops[kHero];
    hero.title = "Герой";
    if (n == kTroopCount) {
        hero.unitType = kHeroUnitType;
    } else {
        hero.unitType = 0;
        hero.count = 0;
        hero.inputName.clear();
    }
    SortUnits(troops);
}

std::string TroopCaption(const army& unit, int row) {
    return unit.title + " (t" + std::to_string(row) + ")";
}

}  // namespace velmo::pages
