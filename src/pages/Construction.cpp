/*
 * Turns the block of running constructions into a count, remaining times in days and a
 * field-or-centre choice. ReadConstruction narrows the page to the block, then to its table and
 * rows; the cuts move their views forward, so they must stay in this order. Each count-down goes
 * through DurationFromText, which tries the long form first and leaves any other text to
 * StrictTimeFromText.
 */
#include "pages/Construction.h"

#include <charconv>

#include "pages/PageWalk.h"
#include "util/Text.h"

namespace velmo::pages {

using util::CutBetween;
using util::GameState;
using util::StrictTimeFromText;
using util::Village;

namespace {

constexpr int kFieldCount = 18;

// A part of digits only, short enough that it cannot overflow.
bool ParsePart(std::string_view part, int& value) {
    if (part.empty() || part.size() > 9) {
        return false;
    }
    // from_chars alone would accept a leading minus, so every character is checked first.
    for (char c : part) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    return ec == std::errc() && end == part.data() + part.size();
}

// "h:mm:ss" of digits with minutes and seconds below 60; any hours.
bool ParseLongDuration(std::string_view text, double& days) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // A third colon stays in the seconds part and is rejected there by ParsePart.
    if (!ParsePart(text.substr(0, first), hours) ||
        !ParsePart(text.substr(first + 1, second - first - 1), minutes) ||
        !ParsePart(text.substr(second + 1), seconds) || minutes >= 60 || seconds >= 60) {
        return false;
    }
    // For example, 25:30:00 gives 25/24 + 30/1440 = 1.0625 days.
    days = hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    return true;
}

// Without a valid current village nothing matches, and ReadConstruction then reports a centre
// building. The match is a substring search, and an empty name matches no title.
bool OccursInFieldTitle(const GameState& state, std::string_view name) {
    if (state.currentVillage < 0 || static_cast<std::size_t>(state.currentVillage) >= state.villages.size()) {
        return false;
    }
    const Village& village = state.villages[state.currentVillage];
    for (int k = 1; k <= kFieldCount; ++k) {
        if (Contains(village.towns[k].title, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

double DurationFromText(std::string_view text) {
    double days = 0;
    if (ParseLongDuration(text, days)) {
        return days;
    }
    return StrictTimeFromText(text);
}

ConstructionInfo ReadConstruction(const GameState& state, std::string_view page, double previousSecondLeft) {
    constexpr std::string_view kBlock = "<div id=\"lbau1\"><div class=\"f10 b\">";
    ConstructionInfo info;
    if (page.find(kBlock) == std::string_view::npos) {
        return info;
    }
    // Set only once the block is found; without a block the result keeps its zeros and the
    // caller's earlier value is not carried over.
    info.secondLeft = previousSecondLeft;
    DropThroughFirstCharacterOf(page, kBlock);

    std::string_view table = CutBetween("<table", "</table>", page);
    std::string_view row = CutBetween("<tr>", "</tr>", table);
    // The row starts with its first cell's "<td>"; past it, the next "<td>" opens the name cell.
    DropCharacters(row, 5);
    const std::string_view name = CutBetween("<td>", " ", row);
    if (OccursInFieldTitle(state, name)) {
        info.firstIsField = 1;
    } else {
        info.firstIsCentre = 1;
    }
    info.count = 1;
    info.firstLeft = DurationFromText(CutBetween("id=timer1>", "<", row));

    // The table now starts inside its first row; past that row's start, the next "<tr>" is the second.
    DropCharacters(table, 5);
    std::string_view secondRow = CutBetween("<tr>", "</tr>", table);
    // An empty second row counts as absent, so count stays 1 and secondLeft keeps the caller's
    // value.
    if (!secondRow.empty()) {
        info.count = 2;
        info.secondLeft = DurationFromText(CutBetween("id=timer2>", "<", secondRow));
    }
    return info;
}

}  // namespace velmo::pages
