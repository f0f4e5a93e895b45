#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pages/BuildPage.h"
#include "util/Text.h"

using velmo::pages::ConstructionLink;
using velmo::pages::NewBuildingSection;
using velmo::util::TextBetween;

namespace {

bool Inside(std::string_view part, std::string_view page) {
    return part.data() >= page.data() && part.data() + part.size() <= page.data() + page.size();
}

// A link is the text between its form's marker and the first `">` after it.
void CheckLink(std::string_view page, bool field) {
    const std::string_view link = ConstructionLink(page, field);
    if (link.empty()) {
        return;
    }
    const std::string_view marker = field ? "dorf1.php?" : "dorf2.php?";
    if (!Inside(link, page) || static_cast<size_t>(link.data() - page.data()) < marker.size() ||
        std::string_view(link.data() - marker.size(), marker.size()) != marker ||
        link.find("\">") != std::string_view::npos ||
        page.substr(link.data() - page.data() + link.size()).substr(0, 2) != "\">") {
        std::abort();
    }
}

// An entry starts one byte into the name's first occurrence and stops at the next "<h2>" or the end.
void CheckSection(std::string_view page, std::string_view name) {
    const std::optional<std::string_view> section = NewBuildingSection(page, name);
    const size_t at = page.find(name);
    if (name.empty() || at == std::string_view::npos) {
        if (section) {
            std::abort();
        }
        return;
    }
    if (!section || section->data() != page.data() + at + 1 || !Inside(*section, page) ||
        section->find("<h2>") != std::string_view::npos) {
        std::abort();
    }
    const std::string_view after = page.substr(at + 1 + section->size());
    if (!after.empty() && !after.starts_with("<h2>")) {
        std::abort();
    }
    CheckLink(*section, false);
}

}  // namespace

// The building page's construction link in both forms, and new-building entries under the first
// heading's name, a name from the page's middle, and a name the page may lack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    CheckLink(page, true);
    CheckLink(page, false);
    CheckSection(page, TextBetween("<h2>", "</h2>", page));
    CheckSection(page, page.substr(size / 2, 3));
    CheckSection(page, "Тайник");
    return 0;
}
