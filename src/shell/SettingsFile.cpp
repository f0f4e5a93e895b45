#include "shell/SettingsFile.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "shell/SecretStore.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Text.h"

namespace {

// A folder standing where a file should be opens as an empty stream on some systems; it is no
// file that can be read.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The size test must come first: std::equal gets no end for b and would read past it if b were
    // shorter. Only A to Z are folded, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The value is not escaped, so the caller has to rule out double quotes first: a"b would be read
// back as a.
std::string Line(std::string_view key, std::string_view value) {
    std::string line(key);
    line += "=\"";
    line += value;
    line += '"';
    return line;
}

const char* FlagText(bool on) {
    return on ? "True" : "False";
}

}  // namespace

std::optional<bool> ParseFlag(std::string_view value) {
    if (EqualsIgnoringAsciiCase(value, "true")) {
        return true;
    }
    if (EqualsIgnoringAsciiCase(value, "false")) {
        return false;
    }
    // A number: an optional sign, digits, and at most one decimal separator (a point, or the comma
    // of the Russian way of writing) anywhere among them.
    std::string_view number = value;
    // Only one sign is dropped; in "+-1" the minus stays and fails the character test below.
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
        number.remove_prefix(1);
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto separators =
        std::count_if(number.begin(), number.end(), [](char c) { return c == '.' || c == ','; });
    // The digit count is what rejects an empty text, a lone sign and a lone separator, which would
    // otherwise pass the test that every character is allowed.
    if (separators > 1 || std::count_if(number.begin(), number.end(), isDigit) == 0 ||
        !std::all_of(number.begin(), number.end(),
                     [&](char c) { return isDigit(c) || c == '.' || c == ','; })) {
        return std::nullopt;
    }
    // The number is never converted, so its length cannot overflow anything: "0,50" is true
    // because of the 5, "-0.00" is false.
    return std::any_of(number.begin(), number.end(), [&](char c) { return isDigit(c) && c != '0'; });
}

void ApplySettingsText(std::string_view text, Settings& settings, SecretStore& secrets) {
    for (const std::string& line : SplitLines(text)) {
        const size_t equals = line.find('=');
        const std::string_view key =
            equals == std::string::npos ? std::string_view() : std::string_view(line).substr(0, equals);
        const std::string value = TextBetween("\"", "\"", line);
        if (key == "ServerName") {
            settings.serverName = value;
        } else if (key == "UserName") {
            settings.userName = value;
        } else if (key == "UserPassword") {
            settings.userPassword = secrets.RevealOrPlain(value);
        } else if (key == "ProxyUse") {
            settings.proxyUse = ParseFlag(value).value_or(settings.proxyUse);
        } else if (key == "ProxyAdress") {
            settings.proxyAdress = value;
        } else if (key == "ProxyPort") {
            settings.proxyPort = value;
        } else if (key == "ProxyUser") {
            settings.proxyUser = value;
        } else if (key == "ProxyPassword") {
            settings.proxyPassword = secrets.RevealOrPlain(value);
        } else if (key == "BonusRim") {
            settings.bonusRim = ParseFlag(value).value_or(settings.bonusRim);
        }
    }
}

std::optional<std::string> FormatSettingsText(const Settings& settings, SecretStore& secrets) {
    const std::optional<std::string> userPassword = secrets.Protect(settings.userPassword);
    const std::optional<std::string> proxyPassword = secrets.Protect(settings.proxyPassword);
    if (!userPassword || !proxyPassword) {
        return std::nullopt;
    }
    return JoinCrLf({
        Line("ServerName", settings.serverName),
        Line("UserName", settings.userName),
        Line("UserPassword", *userPassword),
        Line("ProxyUse", FlagText(settings.proxyUse)),
        Line("ProxyAdress", settings.proxyAdress),
        Line("ProxyPort", settings.proxyPort),
        Line("ProxyUser", settings.proxyUser),
        Line("ProxyPassword", *proxyPassword),
        Line("BonusRim", FlagText(settings.bonusRim)),
    });
}

bool ReadSettingsFile(const std::string& path, Settings& settings, SecretStore& secrets) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return false;
    }
    ApplySettingsText(Cp1251ToUtf8(*bytes), settings, secrets);
    return true;
}

bool WriteSettingsFile(const std::string& path, const Settings& settings, SecretStore& secrets) {
    const std::optional<std::string> text = FormatSettingsText(settings, secrets);
    return text && WriteFileAtomically(path, Utf8ToCp1251(*text));
}

// Cuts at the first '>', so "a>b>c" has the name "a" and the value "b>c". A line without '>' has
// an empty name, which callers treat as belonging to no village.
std::string OptionLineName(std::string_view line) {
    const size_t mark = line.find('>');
    return mark == std::string_view::npos ? std::string() : std::string(line.substr(0, mark));
}

std::string OptionLineValue(std::string_view line) {
    const size_t mark = line.find('>');
    return std::string(mark == std::string_view::npos ? line : line.substr(mark + 1));
}

std::vector<OptionUpdate> ApplyOptionLines(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& villageNames) {
    std::vector<OptionUpdate> updates(villageNames.size());
    const auto lineAt = [&lines](size_t i) {
        return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
    };
    const auto apply = [&](std::string_view line, std::optional<std::string> OptionUpdate::*field) {
        const std::string name = OptionLineName(line);
        if (name.empty()) {
            return;
        }
        for (size_t j = 0; j < villageNames.size(); ++j) {
            if (villageNames[j] == name) {
                updates[j].*field = OptionLineValue(line);
            }
        }
    };
    for (size_t i = 0; i < villageNames.size(); ++i) {
        apply(lineAt(2 * i), &OptionUpdate::queue);
        apply(lineAt(2 * i + 1), &OptionUpdate::proportion);
    }
    return updates;
}

std::vector<std::string> FormatOptionLines(const std::vector<VillageOptions>& villages,
                                           const std::vector<std::string>& previous) {
    std::vector<std::string> lines;
    std::set<std::string> ours;
    for (const VillageOptions& village : villages) {
        lines.push_back(village.name + ">" + village.queue);
        lines.push_back(village.name + ">" + village.proportion);
        // A name holding '>' is cut there when read back; comparing name parts keeps the lines we
        // wrote for it last time from being taken for another village's and piling up.
        ours.insert(OptionLineName(lines.back()));
    }
    for (const std::string& line : previous) {
        const std::string name = OptionLineName(line);
        if (!name.empty() && ours.count(name) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::optional<std::vector<OptionUpdate>> ReadOptionFile(const std::string& path,
                                                        const std::vector<std::string>& villageNames) {
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return ApplyOptionLines(SplitLines(Cp1251ToUtf8(*bytes)), villageNames);
}

bool WriteOptionFile(const std::string& path, const std::vector<VillageOptions>& villages) {
    std::vector<std::string> previous;
    if (const std::optional<std::string> bytes = ReadWholeFile(path)) {
        previous = SplitLines(Cp1251ToUtf8(*bytes));
    }
    return WriteFileAtomically(path, Utf8ToCp1251(JoinCrLf(FormatOptionLines(villages, previous))));
}
