#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
}

namespace sim {

using FormField = std::pair<std::string, std::string>;

// The fields of an application/x-www-form-urlencoded body in their order. Names are taken as
// sent; values are decoded ('+' is a blank, %XX a byte). A single empty piece after a final '&'
// is no field.
std::vector<FormField> ParseFormBody(std::string_view body);

// '+' to blank and %XX to the byte; a '%' without two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

// The value of a cookie the request carries; empty when absent.
std::string CookieValue(const httplib::Request& request, std::string_view name);

// Text made safe to stand inside HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);

// A whole UTF-8 page around the given body markup.
std::string HtmlPage(std::string_view title, std::string_view body);

}  // namespace sim
