#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmo::util {

// Marker extraction and the number and time conversions every page reader uses.
// Pages are read by searching exact, case-sensitive markers; nothing here parses HTML.
// All texts are UTF-8; searches are byte-exact, which is the same as comparing
// single-byte text because every marker is either ASCII or text the program wrote itself.

// The conversion error that ends the running handler or tick; its message is written to the log
// and shown to the user: in an error box after a command, in a tray notification after a tick.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `work` and gives the message of the exception that escaped it ("Неизвестная ошибка" for one
// that carries none), or nothing when it ran to its end: the one place where the boundaries of
// handlers, ticks and steps turn an error into the text they report.
std::optional<std::string> CaughtError(const std::function<void()>& work);
// The text of an error that escaped: its what(), or "Неизвестная ошибка" for anything that is no
// std::exception. A null pointer gives an empty text.
std::string ErrorText(std::exception_ptr error);

// The text between the first `open` and the first `close` after it; empty when either is missing.
std::string TextBetween(std::string_view open, std::string_view close, std::string_view source);

// Like TextBetween, but walks `source` forward: when `open` is found, `source` is advanced past it
// (whether or not `close` follows), so repeated calls visit repeated structures in page order.
// `source` is a view over the caller's page; nothing is copied, and the result views the same page.
std::string_view CutBetween(std::string_view open, std::string_view close, std::string_view& source);

// The text from the start of `open` up to the first `close` found from the start of `open`
// (so a `close` inside `open` ends the result there); empty when either is missing.
std::string TextFromMarker(std::string_view open, std::string_view close, std::string_view source);

// Keeps only '-' and digits and converts them; no digit and no sign gives 0.
// Throws ConversionError("'<kept>' is not a valid integer value") for a kept text that is no
// 32-bit integer ("-", "1-2", "5-", out of range).
int32_t IntFromText(std::string_view text);

// The whole text as a decimal integer with an optional leading '-', nothing dropped.
// Throws ConversionError("'<text>' is not a valid integer value") otherwise.
int32_t StrictIntFromText(std::string_view text);

// Keeps only digits and ':' and reads them as "h", "h:m" or "h:m:s" (h < 24, m, s < 60) in days;
// nothing kept gives 0. Throws ConversionError("'<kept>' is not a valid time") otherwise.
double TimeFromText(std::string_view text);

// Reads the whole text as a time of day (nothing dropped first); an empty text fails too.
// Throws ConversionError("'<text>' is not a valid time").
double StrictTimeFromText(std::string_view text);

class Random;
// (r + 15) seconds in days, r drawn uniformly from [0, n).
double RandomSeconds(int n, Random& random);

using Quad = std::array<int32_t, 4>;

// «a-b-c-d» of the four values in resource order.
std::string JoinWithDashes(const Quad& values);

// Reverses JoinWithDashes; false when a part is not a decimal integer. Parts that fail leave
// their element at 0. A negative first value does not split (its first part is empty).
bool SplitDashes(std::string_view text, Quad& values);

// The time of day of a day value as "H:mm:ss" (whole days dropped, the second under way shown).
// A negative value is shown as the same duration with a leading '-', so a falling production reads
// as such; less than a second is 0:00:00 either way.
std::string TimeText(double days);

// A wait that never ends by production alone (a lacking resource whose production is zero or
// negative). Kept finite so that sums and comparisons stay well defined.
inline constexpr double kWaitNever = 1000.0;

// The table text of a wait: TimeText, or "нет прироста" for kWaitNever and beyond.
std::string WaitText(double days);

// The text with every control character replaced by `replacement`: C0 codes (line feed, carriage
// return, tab, ...), DEL, the C1 codes and the Unicode line and paragraph separators, each one
// character however many bytes it takes. Such a text can never split a line of a file or of the
// log. `utf8` is valid UTF-8 (pages are made so when they arrive).
std::string WithoutControlCharacters(std::string_view utf8, char replacement);

// The longest name the program keeps, in characters.
inline constexpr std::size_t kMaxNameCharacters = 200;

// A name from the server (a village, a player, an alliance, a farm target) as the program keeps it:
// every control character a blank, and a name longer than kMaxNameCharacters characters cut to
// that many, its last one "…". Characters are counted, not bytes: a Cyrillic letter takes two.
std::string CleanName(std::string_view raw);

// Whether CleanName cut the name it gave.
bool IsCutName(std::string_view name);

// The line logged (once a run) when a name from the server was cut.
inline constexpr std::string_view kNameCutLine = "Имя с сервера длиннее 200 знаков, сохранены первые 200";

}  // namespace velmo::util
