/*
 * Cuts pieces out of page text by marker, turns them into numbers and times, and formats values
 * and names for display. The conversions rest on two strict parsers that report failure as a flag:
 * the lenient functions filter the text before parsing, the strict ones pass it on whole, and both
 * turn a failure into a ConversionError. Times are fractions of a day throughout. The name
 * functions count and cut UTF-8 text by telling the first byte of a character from its
 * continuation bytes. Nothing here keeps state between calls.
 */
#include "util/Text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "util/Random.h"

namespace velmo::util {

namespace {

[[noreturn]] void ThrowInteger(std::string_view kept) {
    throw ConversionError("'" + std::string(kept) + "' is not a valid integer value");
}

[[noreturn]] void ThrowTime(std::string_view kept) {
    throw ConversionError("'" + std::string(kept) + "' is not a valid time");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal integer with an optional leading '-' and at least one digit, inside 32 bits.
bool ParseInt32(std::string_view text, int32_t& value) {
    if (text.empty()) {
        return false;
    }
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) {
        return false;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    // from_chars accepts the leading '-' itself and reports overflow.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not prove the range: "2147483648" passes the loop above but gives an error
    // code here, while "-2147483648" still fits.
    return ec == std::errc() && end == text.data() + text.size();
}

// "h", "h:m" or "h:m:s" of digits only; hours below `maxHours`.
bool ParseTime(std::string_view text, double maxHours, double& days) {
    // Parts the text leaves out stay 0, so "7:30" is 7/24 + 30/1440 = 0.3125 days.
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t pos = 0;
    while (true) {
        size_t colon = text.find(':', pos);
        std::string_view part =
            text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
        // The count is tested before parts[count] is written, so a fourth part cannot run past the
        // array. Nine digits always fit an int, which is why the from_chars result below needs no
        // check. An empty part covers "", "1::2" and a trailing colon.
        if (count == 3 || part.empty() || part.size() > 9) {
            return false;
        }
        for (char c : part) {
            if (!IsDigit(c)) {
                return false;
            }
        }
        std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        ++count;
        if (colon == std::string_view::npos) {
            break;
        }
        pos = colon + 1;
    }
    if (parts[0] >= maxHours || parts[1] >= 60 || parts[2] >= 60) {
        return false;
    }
    days = parts[0] / 24.0 + parts[1] / 1440.0 + parts[2] / 86400.0;
    return true;
}

}  // namespace

// `source` is a copy of the caller's view, so the advance CutBetween makes is not seen outside.
std::string TextBetween(std::string_view open, std::string_view close, std::string_view source) {
    return std::string(CutBetween(open, close, source));
}

std::string_view CutBetween(std::string_view open, std::string_view close, std::string_view& source) {
    if (open.empty()) {
        return {};
    }
    size_t at = source.find(open);
    if (at == std::string_view::npos) {
        return {};
    }
    // The view now starts at the result and still holds `close`: with "<b>" and "</b>", "<b>x</b>"
    // returns "x" and leaves "x</b>". When `open` is missing, the view is left as it was.
    source.remove_prefix(at + open.size());
    if (close.empty()) {
        return {};
    }
    size_t end = source.find(close);
    if (end == std::string_view::npos) {
        return {};
    }
    return source.substr(0, end);
}

std::string TextFromMarker(std::string_view open, std::string_view close, std::string_view source) {
    if (open.empty() || close.empty()) {
        return {};
    }
    size_t at = source.find(open);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = source.substr(at);
    // The search for the closing marker starts at the opening marker itself, so a closing
    // marker inside the opening one ends the result there.
    size_t end = rest.find(close);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(rest.substr(0, end));
}

// Digits on both sides of a dropped character join up, so a grouped "1 234" gives 1234.
int32_t IntFromText(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (IsDigit(c) || c == '-') {
            kept += c;
        }
    }
    if (kept.empty()) {
        return 0;
    }
    int32_t value = 0;
    if (!ParseInt32(kept, value)) {
        ThrowInteger(kept);
    }
    return value;
}

int32_t StrictIntFromText(std::string_view text) {
    int32_t value = 0;
    if (!ParseInt32(text, value)) {
        ThrowInteger(text);
    }
    return value;
}

double TimeFromText(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (IsDigit(c) || c == ':') {
            kept += c;
        }
    }
    if (kept.empty()) {
        return 0;
    }
    double days = 0;
    if (!ParseTime(kept, 24, days)) {
        ThrowTime(kept);
    }
    return days;
}

double StrictTimeFromText(std::string_view text) {
    double days = 0;
    if (!ParseTime(text, 24, days)) {
        ThrowTime(text);
    }
    return days;
}

double RandomSeconds(int n, Random& random) {
    // For n = 10 the draw is 0 to 9, giving 15 to 24 seconds; for n <= 0 it is 0, giving exactly
    // 15.
    return (random.below(n) + 15) / 24.0 / 60.0 / 60.0;
}

std::string JoinWithDashes(const Quad& values) {
    // Formatted in place: the resource ticker writes these for every slot of every village.
    char text[4 * 12];
    // The longest value, "-2147483648", takes 11 characters, so four of them and three dashes need
    // 47 of the 48 bytes.
    char* end = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            *end++ = '-';
        }
        end = std::to_chars(end, text + sizeof text, values[i]).ptr;
    }
    return std::string(text, end);
}

// The first three parts end at the next dash and the fourth is all that remains, so "1-2-3--4"
// gives -4 last. "1-2-3" returns false with 1, 2, 0, 3: the third part finds no dash after it.
bool SplitDashes(std::string_view text, Quad& values) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        size_t dash = text.find('-');
        // Without a following dash the part is empty, which fails; the text stays for the next part.
        std::string_view part = dash == std::string_view::npos ? std::string_view() : text.substr(0, dash);
        if (dash != std::string_view::npos) {
            text.remove_prefix(dash + 1);
        }
        if (!ParseInt32(part, values[i])) {
            // A failed parse may leave the element untouched, so the caller's old value is cleared
            // here.
            values[i] = 0;
            ok = false;
        }
    }
    if (!ParseInt32(text, values[3])) {
        values[3] = 0;
        ok = false;
    }
    return ok;
}

std::string TimeText(double days) {
    if (!std::isfinite(days)) {
        return "0:00:00";
    }
    // The sign is taken off before the whole days are: floor(-0.25) is -1, which would turn six
    // hours into eighteen. This way -0.25 shows as "-6:00:00".
    double magnitude = std::fabs(days);
    // Rounded to the millisecond first, so 7.9999999 s stored in days shows as 0:00:08; then the
    // seconds are cut, as a clock shows the second under way.
    long long seconds = std::llround((magnitude - std::floor(magnitude)) * 86400000.0) % 86400000 / 1000;
    // Decided after the cut to whole seconds, so that "-0:00:00" is never shown, be it for half a
    // second or for exactly minus one day.
    bool negative = days < 0 && seconds != 0;
    const long long hours = seconds / 3600;
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    char text[32];
    char* end = text;
    if (negative) {
        *end++ = '-';
    }
    end = std::to_chars(end, text + sizeof text, hours).ptr;
    *end++ = ':';
    *end++ = static_cast<char>('0' + minutes / 10);
    *end++ = static_cast<char>('0' + minutes % 10);
    *end++ = ':';
    *end++ = static_cast<char>('0' + secs / 10);
    *end++ = static_cast<char>('0' + secs % 10);
    return std::string(text, end);
}

std::string WaitText(double days) {
    // Infinity is caught here too; a NaN fails the comparison and comes out of TimeText as
    // "0:00:00".
    if (days >= kWaitNever) {
        return "нет прироста";
    }
    return TimeText(days);
}

std::optional<std::string> CaughtError(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (...) {
        return ErrorText(std::current_exception());
    }
}

std::string ErrorText(std::exception_ptr error) {
    if (!error) {
        return {};
    }
    // An exception_ptr gives no direct access to its exception; rethrowing it lets the handlers
    // sort it by type.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Неизвестная ошибка";
    }
}

namespace {

constexpr std::string_view kCutMark = "…";

// The length in bytes of the control character at the start of `text`, 0 when it starts with none.
std::size_t ControlCharacterLength(std::string_view text) {
    // `text` must not be empty. The cast matters where char is signed: bytes from 0x80 up would be
    // negative there and pass the test for codes below 0x20.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) < 0x20 || byte(0) == 0x7F) {
        return 1;
    }
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
        return 2;  // U+0080..U+009F, NEL among them
    }
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) {
        return 3;  // U+2028, U+2029
    }
    return 0;
}

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        count += StartsCharacter(c) ? 1 : 0;
    }
    return count;
}

}  // namespace

std::string WithoutControlCharacters(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t control = ControlCharacterLength(utf8);
        if (control > 0) {
            out += replacement;
            utf8.remove_prefix(control);
        } else {
            // Copying byte by byte keeps longer characters intact, since in valid UTF-8 a
            // continuation byte never matches the start of a control character.
            out += utf8.front();
            utf8.remove_prefix(1);
        }
    }
    return out;
}

std::string CleanName(std::string_view raw) {
    std::string name = WithoutControlCharacters(raw, ' ');
    if (CharacterCount(name) <= kMaxNameCharacters) {
        return name;
    }
    std::size_t kept = 0;
    std::size_t at = 0;
    for (; at < name.size(); ++at) {
        // `kept` grows only on a character's first byte. The loop stops at the first byte of the
        // 200th character, so 199 whole characters stay and the mark makes 200.
        if (StartsCharacter(name[at]) && kept++ == kMaxNameCharacters - 1) {
            break;
        }
    }
    name.resize(at);
    name += kCutMark;
    return name;
}

bool IsCutName(std::string_view name) {
    // The count sets a cut name apart from a shorter one that ends in "…" by itself.
    return name.ends_with(kCutMark) && CharacterCount(name) == kMaxNameCharacters;
}

}  // namespace velmo::util
