/*
 * Small text helpers for HTTP: they take form bodies and cookie headers apart on the way in, and
 * escape and wrap HTML on the way out. ParseFormBody splits a body into fields and runs each value
 * through PercentDecode, while CookieValue returns its text undecoded. They keep no state, and
 * malformed input is passed through or skipped without an error.
 */
#include "sim/Http.h"

#include <httplib.h>

namespace sim {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Only a literal '+' becomes a blank; "%2B" is decoded below to a real plus sign.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // Yields one byte, not one character: "%D0%AF" becomes the two UTF-8 bytes of "Я".
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<FormField> ParseFormBody(std::string_view body) {
    std::vector<FormField> fields;
    size_t start = 0;
    // A start equal to the size is allowed, so the empty piece after a final '&' is seen and then
    // dropped below. "a=1&&b=2&" gives three fields, the middle one with an empty name and value;
    // an empty body gives none.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view piece = body.substr(start, end - start);
        const bool last = end == body.size();
        if (!(last && piece.empty())) {
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                fields.emplace_back(std::string(piece), std::string());
            } else {
                // Splits at the first '=', so "c=x=y" has the value "x=y".
                fields.emplace_back(std::string(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return fields;
}

std::string CookieValue(const httplib::Request& request, std::string_view name) {
    const size_t count = request.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        // The views below point into this string, so it must live as long as the loop over its
        // pairs.
        const std::string headerText = request.get_header_value("Cookie", i);
        std::string_view header = headerText;
        while (!header.empty()) {
            size_t end = header.find(';');
            std::string_view pair = Trim(header.substr(0, end));
            const size_t eq = pair.find('=');
            // The first match across all Cookie headers wins; names are compared with case, and
            // pieces without '=' are skipped.
            if (eq != std::string_view::npos && Trim(pair.substr(0, eq)) == name) {
                return std::string(Trim(pair.substr(eq + 1)));
            }
            if (end == std::string_view::npos) {
                break;
            }
            header.remove_prefix(end + 1);
        }
    }
    return {};
}

// Works in one pass, so the '&' of an entity it has just written is not escaped again. Applied
// twice, though, it turns "&" into "&amp;amp;", so escape each text once.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlPage(std::string_view title, std::string_view body) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    page += HtmlEscape(title);
    page += "</title></head>\n<body>\n";
    // Inserted as markup, unlike the title, so callers must escape any plain text in it
    // beforehand.
    page += body;
    page += "\n</body></html>\n";
    return page;
}

}  // namespace sim
