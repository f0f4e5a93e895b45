#include "pages/Profile.h"

#include <algorithm>

#include "pages/PageWalk.h"
#include "util/Text.h"

namespace velmo::pages {

using util::CleanName;
using util::CutBetween;
using util::IntFromText;
using util::StrictIntFromText;
using util::TextBetween;
using util::TextFromMarker;
using util::Tuser_info;
using util::TVillage;

namespace {

// Every profile row after the name starts with a tag of class "s7"; the row's cells follow the
// character that closes that tag. A page without it loses ten characters instead, so the walk
// still moves on.
void SkipToNextRow(std::string_view& page) {
    constexpr std::string_view kRow = "class=\"s7\"";
    const bool found = page.find(kRow) != std::string_view::npos;
    DropThrough(page, kRow, 10);
    if (found) {
        DropCharacters(page, 1);
    }
}

// The second of the next two plain cells: the first holds the row's label.
std::string_view SecondCell(std::string_view& page) {
    CutBetween("<td>", "</td>", page);
    return CutBetween("<td>", "</td>", page);
}

// The "(x|y)" cell of a village list entry. An entry without one, or with anything but two whole
// numbers in it, leaves the village's place unknown rather than wrong.
void ReadCoordinates(std::string_view entry, util::Village& village) {
    village.located = false;
    village.x = village.y = 0;
    const std::string cell = TextBetween("class=\"aligned_coords\">(", ")", entry);
    const std::size_t bar = cell.find('|');
    if (bar == std::string::npos) {
        return;
    }
    try {
        village.x = StrictIntFromText(std::string_view(cell).substr(0, bar));
        village.y = StrictIntFromText(std::string_view(cell).substr(bar + 1));
        village.located = true;
    } catch (const util::ConversionError&) {
        village.x = village.y = 0;
    }
}

}  // namespace

std::string ProfileLink(std::string_view page) {
    return TextFromMarker("spieler.php?uid=", "\">", page);
}

void ReadProfile(std::string_view page, Tuser_info& info) {
    DropThroughFirstCharacterOf(page, "class=\"rbg\"");
    info.name = CleanName(CutBetween(">", "<", page));

    SkipToNextRow(page);
    info.rank = IntFromText(CutBetween("<td class=\"s7\">", "</td>", page));

    SkipToNextRow(page);
    info.tribe = CleanName(SecondCell(page));

    SkipToNextRow(page);
    const std::string_view alliance = SecondCell(page);
    if (alliance.find("href") != std::string_view::npos) {
        // The page now starts right after that cell's "<td>", so the next tag text is the link's.
        info.alliance = CleanName(CutBetween(">", "<", page));
    } else {
        info.alliance = "-";
    }

    SkipToNextRow(page);
    info.villageTotal = IntFromText(SecondCell(page));

    SkipToNextRow(page);
    info.population = IntFromText(SecondCell(page));
}

std::string ProfileText(const Tuser_info& info) {
    return info.name + "\rРанг: " + std::to_string(info.rank) + "\rРасса: " + info.tribe +
           "\rАльянс: " + info.alliance + "\rКол-во деревень: " + std::to_string(info.villageTotal) +
           "\rНаселение: " + std::to_string(info.population);
}

void ReadVillageList(std::string_view page, TVillage& villages, int n) {
    constexpr std::string_view kList = "href=\"dorf3.php\"";
    constexpr std::string_view kLink = "?newdid=";
    const std::size_t list = page.find(kList);
    if (list == std::string_view::npos) {
        return;
    }
    page.remove_prefix(list);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), villages.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = page.find(kLink);
        if (at == std::string_view::npos) {
            // Villages beyond the last link get no suffix; their names come from their own pages.
            for (; i < count; ++i) {
                villages[i].selectSuffix.clear();
                villages[i].name.clear();
                villages[i].located = false;
            }
            return;
        }
        page.remove_prefix(at);
        // The entry ends where the next village's link begins, and its searches stop there: a
        // broken link neither takes the next one's text nor sends a search to the page's end.
        std::string_view entry = page.substr(0, page.find(kLink, kLink.size()));
        page.remove_prefix(entry.size());
        villages[i].selectSuffix = TextFromMarker(kLink, "\"", entry);
        villages[i].name = CleanName(CutBetween(">", "<", entry));
        ReadCoordinates(entry, villages[i]);
    }
}

std::string ActiveVillageSuffix(std::string_view page) {
    constexpr std::string_view kList = "href=\"dorf3.php\"";
    constexpr std::string_view kLink = "?newdid=";
    constexpr std::string_view kActive = "\" class=\"active_vl\"";
    const std::size_t list = page.find(kList);
    if (list == std::string_view::npos) {
        return {};
    }
    page.remove_prefix(list);
    for (std::size_t link = page.find(kLink); link != std::string_view::npos; link = page.find(kLink)) {
        page.remove_prefix(link);
        const std::size_t end = page.find('"');
        if (end == std::string_view::npos) {
            return {};
        }
        if (page.substr(end).starts_with(kActive)) {
            return std::string(page.substr(0, end));
        }
        page.remove_prefix(end);
    }
    return {};
}

std::string ReadVillageName(std::string_view page) {
    return CleanName(TextBetween("<div class=\"dname\"><h1>", "</h1></div>", page));
}

}  // namespace velmo::pages
