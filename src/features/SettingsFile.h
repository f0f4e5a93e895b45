#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Files.h"

namespace velmo::features {

class SecretStore;

// The two configuration files of the current directory, as plain data.
// "velmo_bot.ini": one line per setting, key="value", in a fixed key order.
// "option.ini": per village two lines, name>queue text and name>proportion text.
// Both are Windows-1251 with CR LF on disk; UTF-8 everywhere in memory.

inline constexpr const char* kSettingsFileName = "velmo_bot.ini";
inline constexpr const char* kOptionFileName = "option.ini";
// How many days the journal keeps, by default and at most.
inline constexpr int kDefaultJournalDays = 90;
inline constexpr int kMaxJournalDays = 3650;

// The largest files read. Far above anything real (nine short lines; two lines per village), and
// the writers refuse to write a file beyond them, so everything written can be read back.
inline constexpr size_t kSettingsFileCap = size_t{4} << 20;
inline constexpr size_t kOptionFileCap = size_t{16} << 20;

// The ten settings fields; the defaults are the fields' texts when no file has been read: empty,
// so nothing the user has not typed is ever sent, and a password typed into its box is all there is.
struct Settings {
    std::string serverName;
    std::string userName;
    std::string userPassword;
    bool proxyUse = false;
    std::string proxyAdress;
    std::string proxyPort;
    std::string proxyUser;
    std::string proxyPassword;
    bool bonusRim = false;
    // "Возобновлять задания после перезапуска": on unless the user turned it off.
    bool resumeTasks = true;
    // "Хранить журнал, дней": events and resource samples older than this leave journal.sqlite.
    int journalDays = kDefaultJournalDays;
    // The stored forms of passwords that did not decrypt (a settings file from another account or
    // machine, a lost key). Their password is left empty and never sent; while it stays empty, the
    // save writes the stored form back unchanged, so it is neither lost nor wrapped twice.
    std::string userPasswordKept;
    std::string proxyPasswordKept;

    bool operator==(const Settings&) const = default;
};

// The keys in the order the file holds them.
inline constexpr std::array<std::string_view, 11> kSettingsKeys = {
    "ServerName", "UserName",      "UserPassword", "ProxyUse",    "ProxyAdress", "ProxyPort",
    "ProxyUser",  "ProxyPassword", "BonusRim",     "ResumeTasks", "JournalDays"};

// Why a line of either file could not give `value` back as it is: "перевод строки" (a line break
// would start a new line) or "знаки, которых нет в кодировке Windows-1251"; empty when it can.
std::string FileTextProblem(std::string_view value);

// A flag value: "True"/"False" in any letter case, or a decimal number (zero clears, any other
// ticks). Nothing for any other text: the flag keeps what it was.
std::optional<bool> ParseFlag(std::string_view value);
// A count of days for the journal: a whole number from 1 to kMaxJournalDays.
std::optional<int> ParseJournalDays(std::string_view value);

// Applies the lines of a settings text (UTF-8) to `settings`. The key is everything before the
// first '=' and must match exactly; the value is what stands between the first two double quotes.
// A value that is its own key's name ("ServerName" for ServerName) is what the fields held before
// anything was typed, saved by an earlier version: it reads as empty. Passwords are turned back from their
// stored form; a value that is no stored form is taken as the plain password; a stored form that does not
// decrypt leaves the password empty and is kept (Settings::userPasswordKept). Unknown keys are ignored; a key
// met twice keeps its last value. Returns the lines to log: one per password that did not decrypt, and what
// the key store has to say (a key that cannot be used, a key tightened to owner-only).
std::vector<std::string> ApplySettingsText(std::string_view text, Settings& settings, SecretStore& secrets);

// The settings file's contents, or why it cannot be written.
struct SettingsText {
    std::string text;     // the nine lines, CR LF ended, passwords in their stored form
    std::string problem;  // the log line when nothing may be written; empty otherwise
};

// A password is never written in the clear: when one cannot be protected (no usable key), the
// file is not written. Nor is a value the file cannot give back as it was: one that holds a
// character Windows-1251 lacks, a double quote (the reader ends the value there) or a line break.
SettingsText FormatSettingsText(const Settings& settings, SecretStore& secrets);

// The outcome of reading or writing one of the files, with the lines to log.
struct FileReport {
    util::FileState state = util::FileState::Ok;
    std::vector<std::string> logLines;
    bool ok() const { return state == util::FileState::Ok; }
    explicit operator bool() const { return ok(); }
};

// Fills `settings` from the file. Not Ok when the file cannot be read (`settings` unchanged): a
// missing file gives the line "Невозможно прочитать файл настроек"; a file that exists but is not
// read (no permission, no regular file, larger than the cap) gives that line with the reason.
FileReport ReadSettingsFile(const std::string& path, Settings& settings, SecretStore& secrets);
// Replaces the file whole (a new one owner-only: it holds the account); when that is refused or
// fails, the old file is untouched and the report holds the line to log: "Невозможно сохранить
// настройки, ошибка перезаписи файла" when the file is write-protected or the write failed,
// otherwise a line that says why. A file that would come out larger than kSettingsFileCap, and so
// could not be read back, is not written.
FileReport WriteSettingsFile(const std::string& path, const Settings& settings, SecretStore& secrets);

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
// options. A line is ours when its name part equals that of one of our lines, both as they come
// back from the file (a character Windows-1251 lacks reads back as '?'), so a village's lines
// never pile up. A village whose queue or proportion the file cannot give back as it is (a
// character Windows-1251 lacks, a line break) writes no lines: its stored lines are kept, and a
// line saying so goes to `refused` when given.
std::vector<std::string> FormatOptionLines(const std::vector<VillageOptions>& villages,
                                           const std::vector<std::string>& previous,
                                           std::vector<std::string>* refused = nullptr);

// Nothing when the file cannot be read. A file that exists but is not read (no permission, no
// regular file, larger than kOptionFileCap) adds a line saying so to `logLines` when given; a
// missing file adds none.
std::optional<std::vector<OptionUpdate>> ReadOptionFile(const std::string& path,
                                                        const std::vector<std::string>& villageNames,
                                                        std::vector<std::string>* logLines = nullptr);
// Reads the old file for the lines to keep, then replaces it whole; false when it could not be.
// An old file that cannot be read is left alone (its lines could not be kept), as is a
// write-protected one; the reason, and every village whose options were refused, go to
// `logLines` when given.
bool WriteOptionFile(const std::string& path, const std::vector<VillageOptions>& villages,
                     std::vector<std::string>* logLines = nullptr);

}  // namespace velmo::features
