/*
 * Cuts a construction link, or one new building's entry, out of a page without copying any text.
 */
#include "pages/BuildPage.h"

#include "util/Text.h"

namespace velmo::pages {

using util::CutBetween;

std::string_view ConstructionLink(std::string_view page, bool field) {
    return CutBetween(field ? "dorf1.php?" : "dorf2.php?", "\">", page);
}

std::optional<std::string_view> NewBuildingSection(std::string_view page, std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    const size_t at = page.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    // A found, non-empty name puts at below page.size(), so at + 1 cannot make substr throw.
    const std::string_view section = page.substr(at + 1);
    return section.substr(0, section.find("<h2>"));
}

}  // namespace velmo::pages
