/*
 * Checks the two troop-sending posts field by field and describes every deviation found. ReadBody
 * splits a body and checks its ending, field count and value encoding; ExpectField then compares
 * single positions with the expected names and values. Problems are appended to the caller's list
 * instead of ending the check at the first, so one post can report several. The output arguments
 * are filled only when a check has added no problem.
 */
#include "sim/SendForms.h"

#include "sim/Http.h"

namespace sim {

namespace {

// Eleven troop fields, then c, the hidden input, x, y, dname, s1.x and s1.y make 18.
constexpr int kFirstFormFields = 18;
// The fifteen hidden inputs plus s1.x and s1.y.
constexpr int kSecondFormFields = 17;
constexpr int kConfirmationHidden = 15;

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsUpperHex accepts. Digits come before letters in ASCII, so one
// comparison separates them: '7' gives 7 and 'C' gives 12.
int HexDigit(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

struct RawField {
    std::string name;
    // Kept beside the decoded value because decoding loses how each byte was written, which is
    // what EncodingProblem examines.
    std::string encoded;
    std::string value;  // decoded
};

// The fields of a body as sent; a final '&' closes the last field.
std::vector<RawField> SplitBody(std::string_view body) {
    std::vector<RawField> fields;
    // Without this, "a=1&b=2&" would yield a third, blank field. Only one '&' is removed, so a
    // doubled one still counts as an extra field.
    if (!body.empty() && body.back() == '&') {
        body.remove_suffix(1);
    }
    size_t start = 0;
    // Allowing start to equal the size keeps a blank last piece as a field. The test for an empty
    // body stops that same rule from making a field out of nothing.
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view piece = body.substr(start, end - start);
        const size_t eq = piece.find('=');
        RawField field;
        // Without '=', eq is npos and the whole piece becomes the name, with encoded and value
        // left empty.
        field.name = std::string(piece.substr(0, eq));
        if (eq != std::string_view::npos) {
            field.encoded = std::string(piece.substr(eq + 1));
            field.value = PercentDecode(field.encoded);
        }
        fields.push_back(std::move(field));
        start = end + 1;
    }
    return fields;
}

// Body shape and encoding, common to both forms.
std::vector<RawField> ReadBody(std::string_view body, const std::string& form, int expectedFields,
                               std::vector<std::string>& problems) {
    if (body.empty() || body.back() != '&') {
        problems.push_back(form + ": the body does not end with '&'");
    }
    std::vector<RawField> fields = SplitBody(body);
    if (static_cast<int>(fields.size()) != expectedFields) {
        problems.push_back(form + ": " + std::to_string(fields.size()) + " fields, expected " +
                           std::to_string(expectedFields));
    }
    // Only values are checked for encoding; names are later compared as they were sent.
    for (const RawField& f : fields) {
        const std::string problem = EncodingProblem(f.encoded);
        if (!problem.empty()) {
            problems.push_back(form + ": field '" + f.name + "': " + problem);
        }
    }
    return fields;
}

// Checks one position; a null value accepts whatever was sent. The index counts from 0 but
// messages count from 1. A missing field or a wrong name ends the check, since comparing the value
// of a different field would only add noise.
void ExpectField(const std::vector<RawField>& fields, size_t index, const std::string& name,
                 const std::string* value, const std::string& form, std::vector<std::string>& problems) {
    const std::string place = form + ": field " + std::to_string(index + 1);
    if (index >= fields.size()) {
        problems.push_back(place + " '" + name + "' is missing");
        return;
    }
    if (fields[index].name != name) {
        problems.push_back(place + " is '" + fields[index].name + "', expected '" + name + "'");
        return;
    }
    if (value != nullptr && fields[index].value != *value) {
        problems.push_back(place + " '" + name + "' has the value '" + fields[index].value + "', expected '" +
                           *value + "'");
    }
}

}  // namespace

// Reports the first problem only, quoting the whole encoded value.
std::string EncodingProblem(std::string_view encoded) {
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+';
        if (kept) {
            continue;
        }
        if (c == '%') {
            // Both digits must lie inside the value: in "a%2" the '%' is at 1 and 1 + 2 is not
            // below the size 3, so it is refused.
            if (i + 2 < encoded.size() && IsUpperHex(encoded[i + 1]) && IsUpperHex(encoded[i + 2])) {
                // Letters and digits must go as they are, not as escapes.
                const int byte = HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]);
                if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                    (byte >= '0' && byte <= '9')) {
                    return "'" + std::string(encoded) + "' escapes a letter or digit";
                }
                // Skips the two digits; the loop's own increment steps over the '%'.
                i += 2;
                continue;
            }
            return "'" + std::string(encoded) + "' has a '%' without two upper-case hex digits";
        }
        return "'" + std::string(encoded) + "' holds the byte '" + std::string(1, c) + "' unencoded";
    }
    return {};
}

// The lead byte tells how many continuation bytes must follow. 0xC0 and 0xC1 are not accepted as
// leads, as they could only start overlong forms of ASCII.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int more = 0;
        if (c < 0x80) {
            more = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text must fail before the loop below reads past it.
        // A lone 0xD0 needs one more byte, and 0 + 1 reaches the size 1.
        if (i + more >= text.size() && more > 0) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            // Continuation bytes have the bit pattern 10xxxxxx.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += 1 + more;
    }
    return true;
}

bool IsFirstSendForm(std::string_view body) {
    // substr shortens the range for a body of fewer than three bytes, so an empty one simply
    // compares unequal.
    return body.substr(0, 3) == "t1=";
}

bool CheckFirstSendForm(std::string_view body, const HiddenField& hidden, SendRequest& request,
                        std::vector<std::string>& problems) {
    // The list may already hold problems from elsewhere, so success is judged by whether it grew
    // during this call.
    const size_t before = problems.size();
    const std::string form = "first troop form";
    const std::vector<RawField> fields = ReadBody(body, form, kFirstFormFields, problems);
    // The bound is inclusive, so there is one troop field more than kUnitKinds; the fixed indexes
    // below continue after t11.
    for (int u = 0; u <= kUnitKinds; ++u) {
        ExpectField(fields, u, "t" + std::to_string(u + 1), nullptr, form, problems);
    }
    ExpectField(fields, 11, "c", nullptr, form, problems);
    ExpectField(fields, 12, hidden.name, &hidden.value, form, problems);
    ExpectField(fields, 13, "x", nullptr, form, problems);
    ExpectField(fields, 14, "y", nullptr, form, problems);
    ExpectField(fields, 15, "dname", nullptr, form, problems);
    const std::string x38 = "38";
    const std::string y5 = "5";
    ExpectField(fields, 16, "s1.x", &x38, form, problems);
    ExpectField(fields, 17, "s1.y", &y5, form, problems);
    // A body with too few fields still gets this far, so the index needs its own guard.
    if (fields.size() > 15 && !IsUtf8(fields[15].value)) {
        problems.push_back(form + ": dname is not UTF-8");
    }
    if (problems.size() != before) {
        return false;
    }
    // From here the field count is known to be exact, which makes the plain indexing valid. The
    // values are copied as decoded text, with no check that they are numbers.
    for (int u = 0; u <= kUnitKinds; ++u) {
        request.troops[u] = fields[u].value;
    }
    request.mission = fields[11].value;
    request.x = fields[13].value;
    request.y = fields[14].value;
    request.dname = fields[15].value;
    return true;
}

// The first fifteen fields are checked for number and encoding only; their names and values are
// returned in body order.
bool CheckSecondSendForm(std::string_view body, std::vector<HiddenField>& hiddenFields,
                         std::vector<std::string>& problems) {
    const size_t before = problems.size();
    const std::string form = "second troop form";
    const std::vector<RawField> fields = ReadBody(body, form, kSecondFormFields, problems);
    const std::string x38 = "38";
    const std::string y10 = "10";
    ExpectField(fields, kConfirmationHidden, "s1.x", &x38, form, problems);
    ExpectField(fields, kConfirmationHidden + 1, "s1.y", &y10, form, problems);
    if (problems.size() != before) {
        return false;
    }
    // Cleared only after success, so a refused post leaves the caller's list as it was.
    hiddenFields.clear();
    for (int i = 0; i < kConfirmationHidden; ++i) {
        hiddenFields.push_back({fields[i].name, fields[i].value});
    }
    return true;
}

}  // namespace sim
