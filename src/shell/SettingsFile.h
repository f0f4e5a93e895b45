#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SecretStore;

// The two configuration files of the current directory, as plain data.
// "velmo_bot.ini": one line per setting, key="value", in a fixed key order.
// "option.ini": per village two lines, name>queue text and name>proportion text.
// Both are Windows-1251 with CR LF on disk; UTF-8 everywhere in memory.

inline constexpr const char* kSettingsFileName = "velmo_bot.ini";
inline constexpr const char* kOptionFileName = "option.ini";

// The nine settings fields; the defaults are the fields' texts when no file has been read.
struct Settings {
    std::string serverName = "ServerName";
    std::string userName = "UserName";
    std::string userPassword = "UserPassword";
    bool proxyUse = false;
    std::string proxyAdress = "ProxyAdress";
    std::string proxyPort = "ProxyPort";
    std::string proxyUser = "ProxyUser";
    std::string proxyPassword = "ProxyPassword";
    bool bonusRim = false;

    bool operator==(const Settings&) const = default;
};

// The keys in the order the file holds them.
inline constexpr std::array<std::string_view, 9> kSettingsKeys = {
    "ServerName", "UserName",  "UserPassword",  "ProxyUse", "ProxyAdress",
    "ProxyPort",  "ProxyUser", "ProxyPassword", "BonusRim"};

// A flag value: "True"/"False" in any letter case, or a decimal number (zero clears, any other
// ticks). Nothing for any other text: the flag keeps what it was.
std::optional<bool> ParseFlag(std::string_view value);

// Applies the lines of a settings text (UTF-8) to `settings`. The key is everything before the
// first '=' and must match exactly; the value is what stands between the first two double quotes.
// Passwords are turned back from their stored form; a value that is no stored form is taken as
// the plain password. Unknown keys are ignored; a key met twice keeps its last value.
void ApplySettingsText(std::string_view text, Settings& settings, SecretStore& secrets);

// The nine lines, CR LF ended, passwords in their stored form. Nothing when a password could not
// be protected: a password is never written in the clear.
std::optional<std::string> FormatSettingsText(const Settings& settings, SecretStore& secrets);

// False when the file cannot be read; `settings` is then unchanged.
bool ReadSettingsFile(const std::string& path, Settings& settings, SecretStore& secrets);
// Replaces the file whole; false when it could not be (the old file is then untouched).
bool WriteSettingsFile(const std::string& path, const Settings& settings, SecretStore& secrets);

// One village's page as the option file knows it.
struct VillageOptions {
    std::string name;
    std::string queue;       // the build-queue field
    std::string proportion;  // the proportion field
};

// What the option file gives one village; a field that no line named stays as it is.
struct OptionUpdate {
    std::optional<std::string> queue;
    std::optional<std::string> proportion;
    bool operator==(const OptionUpdate&) const = default;
};

// The name part of an option line (before the first '>') and its value part (after it).
std::string OptionLineName(std::string_view line);
std::string OptionLineValue(std::string_view line);

// Reads the lines two at a time, once per village of the table (not to the end of the file):
// the first line of a pair sets the queue, the second the proportion, of every village whose name
// equals the line's name part exactly. A missing line, or one with an empty name part, matches
// nothing; so does any line for a village whose name holds '>'.
std::vector<OptionUpdate> ApplyOptionLines(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& villageNames);

// Our villages' lines in table order, then the lines of `previous` that belong to villages we do
// not know, in their order, so that saving with a smaller table (or none yet) loses no village's
// options. A line is ours when its name part equals that of one of our lines.
std::vector<std::string> FormatOptionLines(const std::vector<VillageOptions>& villages,
                                           const std::vector<std::string>& previous);

// Nothing when the file cannot be read.
std::optional<std::vector<OptionUpdate>> ReadOptionFile(const std::string& path,
                                                        const std::vector<std::string>& villageNames);
// Reads the old file for the lines to keep, then replaces it whole; false when it could not be.
bool WriteOptionFile(const std::string& path, const std::vector<VillageOptions>& villages);
