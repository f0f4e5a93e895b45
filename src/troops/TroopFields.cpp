/*
 * Turns a farm task into the form fields for a two-step troop send and reads the pages that come
 * back. The task text is the link between the halves: BuildTaskText writes it from the grid
 * column, and BuildTroopFields later parses it against the village's current counts. Page readers
 * work on a string_view that moves forward as pieces are cut, so their cuts must stay in page
 * order. No state is kept between calls.
 */
#include "troops/TroopFields.h"

#include "util/Text.h"

namespace velmo::troops {

using util::CleanName;
using util::ConversionError;
using util::CutBetween;
using util::StrictIntFromText;
using util::TextBetween;
using util::Village;

namespace {

// Page markers are matched character for character, so a tag with other spacing or attribute order
// is not found.
constexpr std::string_view kHiddenOpen = "input type=\"hidden\" name=\"";
constexpr std::string_view kValueOpen = "value=\"";
constexpr std::string_view kQuote = "\"";
constexpr std::string_view kRefusalMarker = "<div class=\"f10 e b\">";

// The text between the first ">" and the next "<": the visible text of a cut link or cell.
std::string VisibleText(std::string_view cut) {
    return TextBetween(">", "<", cut);
}

// The href of a link cut after "<a href": the quoted text after "=".
std::string LinkHref(std::string_view cut) {
    std::string quoted = TextBetween("\"", "\"", cut);
    if (!quoted.empty()) {
        return quoted;
    }
    // Reached when the double-quoted cut is empty, for links written like ='a.php?x=1'.
    return TextBetween("='", "'", cut);
}

// Advances `page` past the next `marker`; leaves it as it was when there is none.
void SkipPast(std::string_view marker, std::string_view& page) {
    const size_t at = page.find(marker);
    if (at != std::string_view::npos) {
        // The marker itself is dropped too, so a second call with the same marker finds the next
        // occurrence.
        page.remove_prefix(at + marker.size());
    }
}

// The value of `key` in the query of a link, where the key follows "?", "&" or the ";" of "&amp;".
std::string_view QueryValue(std::string_view href, std::string_view key) {
    size_t from = 0;
    while (true) {
        const size_t at = href.find(key, from);
        if (at == std::string_view::npos) {
            return {};
        }
        const size_t after = at + key.size();
        // The character before the key must be a separator, so "x" is not taken from "max=5"; at >
        // 0 keeps href[at - 1] inside the text. In "?x=12&amp;y=-3" the key "y" follows ";" and
        // yields "-3".
        const bool keyStarts = at > 0 && (href[at - 1] == '?' || href[at - 1] == '&' || href[at - 1] == ';');
        if (keyStarts && after < href.size() && href[after] == '=') {
            std::string_view value = href.substr(after + 1);
            return value.substr(0, value.find_first_of("&#\"'"));
        }
        // A rejected match moves the search on by one character, so a later real key is still
        // found.
        from = at + 1;
    }
}

}  // namespace

// Cells "10", "", "0", "all" with only farmNabeg set give "t1=10&t4=all&c=4&". The column may be
// shorter than the grid, and cells past row 11 are ignored.
std::string BuildTaskText(const std::vector<std::string>& sendColumn, const MissionBoxes& mission) {
    std::string text;
    for (int row = 1; row <= kTroopRows && row <= static_cast<int>(sendColumn.size()); ++row) {
        const std::string& cell = sendColumn[row - 1];
        if (cell.empty() || cell == "0") {
            continue;
        }
        text += "t" + std::to_string(row) + "=" + cell + "&";
    }
    if (text.empty()) {
        return text;
    }
    // With several boxes set, each adds its own item, but BuildTroopFields posts a single c=
    // field, cut from the first one, so this order decides which mission is sent.
    if (mission.farmPodkrep) {
        text += "c=2&";
    }
    if (mission.farmNapadenie) {
        text += "c=3&";
    }
    if (mission.farmNabeg) {
        text += "c=4&";
    }
    return text;
}

// Twelve fields come out whatever the text names: "t1=10&t4=all&c=4&" with 25 units in row 4
// becomes t1=10, t2=, t3=, t4=25, then empty rows up to t11= and last c=4.
FieldList BuildTroopFields(const Village& village, std::string_view taskText) {
    FieldList fields;
    fields.reserve(kTroopRows + 1);
    for (int row = 1; row <= kTroopRows; ++row) {
        const std::string key = "t" + std::to_string(row) + "=";
        if (taskText.find(key) == std::string_view::npos) {
            fields.push_back(key);
            continue;
        }
        const std::string value = TextBetween(key, "&", taskText);
        if (value == "all") {
            fields.push_back(key + std::to_string(village.troops[row - 1].count));
        } else {
            fields.push_back(key + value);
        }
    }
    fields.push_back("c=" + TextBetween("c=", "&", taskText));
    return fields;
}

HiddenInput CutHiddenInput(std::string_view& page) {
    if (page.find(kHiddenOpen) == std::string_view::npos) {
        // Without this check the value cut below would take the value of some later input that is
        // not hidden; a missing hidden input is sent as "=" instead.
        return {};
    }
    HiddenInput input;
    input.name = std::string(CutBetween(kHiddenOpen, kQuote, page));
    // Searched from where the name cut left the page, so the name has to be cut first.
    input.value = std::string(CutBetween(kValueOpen, kQuote, page));
    return input;
}

// The view is taken by value, so the caller's own position in the page does not move.
std::vector<HiddenInput> ReadHiddenInputs(std::string_view page, int count) {
    std::vector<HiddenInput> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(CutHiddenInput(page));
    }
    return inputs;
}

FormTarget TargetAt(int32_t x, int32_t y) {
    return {std::to_string(x), std::to_string(y), ""};
}

FormTarget ProbeTarget(std::string_view nameCell, std::string_view xCell, std::string_view yCell) {
    // One coordinate alone is not enough; the name is then used and the typed coordinate dropped.
    if (!xCell.empty() && !yCell.empty()) {
        return {std::string(xCell), std::string(yCell), ""};
    }
    return {"", "", std::string(nameCell)};
}

FieldList BuildFirstForm(const FieldList& troopFields, const HiddenInput& firstHidden,
                         const FormTarget& target) {
    FieldList fields = troopFields;
    fields.push_back(firstHidden.name + "=" + firstHidden.value);
    fields.push_back("x=" + target.x);
    fields.push_back("y=" + target.y);
    fields.push_back("dname=" + target.dname);
    fields.push_back("s1.x=38");
    fields.push_back("s1.y=5");
    return fields;
}

// Runs to the fixed count and not to the vector's size: 13 inputs are padded with two "=" fields,
// and inputs past the fifteenth are left out.
FieldList BuildSecondForm(const std::vector<HiddenInput>& hiddenInputs) {
    FieldList fields;
    for (int i = 0; i < kSecondFormHiddenInputs; ++i) {
        if (i < static_cast<int>(hiddenInputs.size())) {
            fields.push_back(hiddenInputs[i].name + "=" + hiddenInputs[i].value);
        } else {
            fields.push_back("=");
        }
    }
    fields.push_back("s1.x=38");
    fields.push_back("s1.y=10");
    return fields;
}

ConfirmationPage ReadConfirmationPage(std::string_view page) {
    ConfirmationPage result;
    // Checked before any cut, so a refused result carries no target, player or time.
    if (page.find(kRefusalMarker) != std::string_view::npos) {
        result.refused = true;
        return result;
    }
    const size_t form = page.find("form method=\"POST\"");
    if (form != std::string_view::npos) {
        page.remove_prefix(form);
    }
    // The first link after the form tag is read as the target and the second as the player; links
    // ahead of the form would shift both, hence the skip above.
    const std::string_view targetCut = CutBetween("<a href", "/a>", page);
    result.name = CleanName(VisibleText(targetCut));
    result.targetLink = LinkHref(targetCut);
    const std::string_view playerCut = CutBetween("<a href", "/a>", page);
    result.player = CleanName(VisibleText(playerCut));
    result.playerLink = LinkHref(playerCut);
    // The travel time stands in the row after the second table row of this class.
    SkipPast("<tr class=\"cbg1\">", page);
    SkipPast("<tr class=\"cbg1\">", page);
    result.travelTime = VisibleText(CutBetween("<td width", "/td>", page));
    return result;
}

LinkCoordinates CoordinatesFromLink(std::string_view href) {
    const std::string_view xText = QueryValue(href, "x");
    const std::string_view yText = QueryValue(href, "y");
    // Both values or neither: a missing or non-integer one leaves found false with x and y at 0.
    if (xText.empty() || yText.empty()) {
        return {};
    }
    try {
        return {true, StrictIntFromText(xText), StrictIntFromText(yText)};
    } catch (const ConversionError&) {
        return {};
    }
}

}  // namespace velmo::troops
