/*
 * Moves a page view forward by whole characters or past a marker. Both marker moves use
 * DropCharacters, which also skips continuation bytes so that the view does not start inside a
 * character.
 */
#include "pages/PageWalk.h"

namespace velmo::pages {

namespace {

// A byte that continues a UTF-8 sequence rather than starting a character.
bool IsContinuationByte(char c) {
    // The top two bits decide: 0x94 masks to 0x80 and continues a character, while 0xD0 masks to
    // 0xC0 and starts one.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void DropCharacters(std::string_view& view, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t dropped = 0; dropped < count && at < view.size(); ++dropped) {
        ++at;
        while (at < view.size() && IsContinuationByte(view[at])) {
            ++at;
        }
    }
    view.remove_prefix(at);
}

void DropThroughFirstCharacterOf(std::string_view& view, std::string_view marker) {
    if (marker.empty()) {
        return;
    }
    std::size_t at = view.find(marker);
    if (at == std::string_view::npos) {
        return;
    }
    view.remove_prefix(at);
    DropCharacters(view, 1);
}

void DropThrough(std::string_view& view, std::string_view marker, std::size_t fallbackCount) {
    // An empty marker counts as absent; find would match it at 0 and nothing would be dropped.
    std::size_t at = marker.empty() ? std::string_view::npos : view.find(marker);
    if (at == std::string_view::npos) {
        DropCharacters(view, fallbackCount);
        return;
    }
    view.remove_prefix(at + marker.size());
}

bool Contains(std::string_view source, std::string_view text) {
    return !text.empty() && source.find(text) != std::string_view::npos;
}

}  // namespace velmo::pages
