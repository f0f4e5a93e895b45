#include "features/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "features/SecretStore.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Text.h"

namespace velmo::features {

using namespace util;

namespace {

// A folder standing where a file should be opens as an empty stream on some systems; it is no
// file that can be read.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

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

std::string FileTextProblem(std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return "перевод строки";
    }
    if (!FitsCp1251(value)) {
        return "знаки, которых нет в кодировке Windows-1251";
    }
    return {};
}

std::optional<int> ParseJournalDays(std::string_view value) {
    int days = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (error != std::errc() || end != value.data() + value.size() || days < 1 || days > kMaxJournalDays) {
        return std::nullopt;
    }
    return days;
}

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
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
        number.remove_prefix(1);
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto separators =
        std::count_if(number.begin(), number.end(), [](char c) { return c == '.' || c == ','; });
    if (separators > 1 || std::count_if(number.begin(), number.end(), isDigit) == 0 ||
        !std::all_of(number.begin(), number.end(),
                     [&](char c) { return isDigit(c) || c == '.' || c == ','; })) {
        return std::nullopt;
    }
    return std::any_of(number.begin(), number.end(), [&](char c) { return isDigit(c) && c != '0'; });
}

namespace {

void ApplyPassword(std::string_view value, std::string& password, std::string& kept, const char* whose,
                   SecretStore& secrets, std::vector<std::string>& lines) {
    password.clear();
    kept.clear();
    if (!SecretStore::IsStoredForm(value)) {
        password = value;
        return;
    }
    if (std::optional<std::string> plain = secrets.Reveal(value)) {
        password = *std::move(plain);
        return;
    }
    // Posting the stored form as the password would fail the login, and protecting it again at the
    // save would bury the real one for good: the field stays empty and the stored form is kept.
    kept = value;
    const std::string keyLine = secrets.KeyProblemLine();
    if (!keyLine.empty() && std::find(lines.begin(), lines.end(), keyLine) == lines.end()) {
        lines.push_back(keyLine);
    }
    lines.push_back(std::string("Сохранённый ") + whose +
                    " не удаётся расшифровать (файл настроек с другого компьютера или потерян ключ): "
                    "введите пароль заново и сохраните настройки");
}

// Why the settings file could not give `value` back as it is; empty when it can.
std::string SettingsValueProblem(std::string_view value) {
    if (value.find('"') != std::string_view::npos) {
        return "двойная кавычка";
    }
    return FileTextProblem(value);
}

std::string RefusedLine(std::string_view reason) {
    return "Невозможно сохранить настройки: " + std::string(reason) + "; файл настроек не изменён";
}

}  // namespace

std::vector<std::string> ApplySettingsText(std::string_view text, Settings& settings, SecretStore& secrets) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text)) {
        const size_t equals = line.find('=');
        const std::string_view key =
            equals == std::string::npos ? std::string_view() : std::string_view(line).substr(0, equals);
        std::string value = TextBetween("\"", "\"", line);
        if (value == key) {
            value.clear();
        }
        if (key == "ServerName") {
            settings.serverName = value;
        } else if (key == "UserName") {
            settings.userName = value;
        } else if (key == "UserPassword") {
            ApplyPassword(value, settings.userPassword, settings.userPasswordKept, "пароль учётной записи",
                          secrets, lines);
        } else if (key == "ProxyUse") {
            settings.proxyUse = ParseFlag(value).value_or(settings.proxyUse);
        } else if (key == "ProxyAdress") {
            settings.proxyAdress = value;
        } else if (key == "ProxyPort") {
            settings.proxyPort = value;
        } else if (key == "ProxyUser") {
            settings.proxyUser = value;
        } else if (key == "ProxyPassword") {
            ApplyPassword(value, settings.proxyPassword, settings.proxyPasswordKept, "пароль прокси", secrets,
                          lines);
        } else if (key == "BonusRim") {
            settings.bonusRim = ParseFlag(value).value_or(settings.bonusRim);
        } else if (key == "ResumeTasks") {
            settings.resumeTasks = ParseFlag(value).value_or(settings.resumeTasks);
        } else if (key == "JournalDays") {
            const std::optional<int> days = ParseJournalDays(value);
            if (!days) {
                lines.push_back("Срок хранения журнала «" + value + "» не число дней от 1 до " +
                                std::to_string(kMaxJournalDays) + "; журнал хранится " +
                                std::to_string(settings.journalDays) + " дн.");
            }
            settings.journalDays = days.value_or(settings.journalDays);
        }
    }
    for (std::string& note : secrets.TakeNotes()) {
        lines.push_back(std::move(note));
    }
    return lines;
}

SettingsText FormatSettingsText(const Settings& settings, SecretStore& secrets) {
    SettingsText result;
    const std::pair<const char*, const std::string*> fields[] = {
        {"Сервер", &settings.serverName},
        {"Имя", &settings.userName},
        {"Адрес(имя) прокси сервера", &settings.proxyAdress},
        {"Порт", &settings.proxyPort},
        {"Имя пользователя", &settings.proxyUser},
        // Stored forms kept as they were read; only a hostile file gives one that cannot be written back.
        {"Пароль", &settings.userPasswordKept},
        {"Пароль прокси", &settings.proxyPasswordKept},
    };
    for (const auto& [caption, value] : fields) {
        if (const std::string problem = SettingsValueProblem(*value); !problem.empty()) {
            result.problem = RefusedLine("в поле «" + std::string(caption) + "» есть " + problem);
            return result;
        }
    }
    const auto stored = [&secrets](const std::string& password, const std::string& kept) {
        return password.empty() && !kept.empty() ? std::optional<std::string>(kept)
                                                 : secrets.Protect(password);
    };
    const std::optional<std::string> userPassword = stored(settings.userPassword, settings.userPasswordKept);
    const std::optional<std::string> proxyPassword =
        stored(settings.proxyPassword, settings.proxyPasswordKept);
    if (!userPassword || !proxyPassword) {
        result.problem = RefusedLine("пароль нечем защитить. " + secrets.KeyProblemLine());
        return result;
    }
    result.text = JoinCrLf({
        Line("ServerName", settings.serverName),
        Line("UserName", settings.userName),
        Line("UserPassword", *userPassword),
        Line("ProxyUse", FlagText(settings.proxyUse)),
        Line("ProxyAdress", settings.proxyAdress),
        Line("ProxyPort", settings.proxyPort),
        Line("ProxyUser", settings.proxyUser),
        Line("ProxyPassword", *proxyPassword),
        Line("BonusRim", FlagText(settings.bonusRim)),
        Line("ResumeTasks", FlagText(settings.resumeTasks)),
        Line("JournalDays", std::to_string(settings.journalDays)),
    });
    return result;
}

FileReport ReadSettingsFile(const std::string& path, Settings& settings, SecretStore& secrets) {
    FileReport report;
    const FileRead read = ReadFileChecked(path, kSettingsFileCap);
    report.state = read.state;
    if (read.state == FileState::Missing) {
        report.logLines.push_back("Невозможно прочитать файл настроек");
    } else if (read.state != FileState::Ok) {
        report.logLines.push_back(
            "Невозможно прочитать файл настроек: " + FileStateText(read.state, kSettingsFileCap) +
            "; файл не будет перезаписан");
    } else {
        report.logLines = ApplySettingsText(Cp1251ToUtf8(read.bytes), settings, secrets);
    }
    return report;
}

FileReport WriteSettingsFile(const std::string& path, const Settings& settings, SecretStore& secrets) {
    FileReport report;
    const SettingsText text = FormatSettingsText(settings, secrets);
    report.logLines = secrets.TakeNotes();
    if (!text.problem.empty()) {
        report.state = FileState::WriteFailed;
        report.logLines.push_back(text.problem);
        return report;
    }
    const std::string bytes = Utf8ToCp1251(text.text);
    report.state = bytes.size() > kSettingsFileCap ? FileState::TooLarge
                                                   : WriteFileWhole(path, bytes, {0600, kSettingsFileCap});
    if (report.state == FileState::WriteProtected || report.state == FileState::WriteFailed) {
        report.logLines.push_back("Невозможно сохранить настройки, ошибка перезаписи файла");
    } else if (!report.ok()) {
        report.logLines.push_back(RefusedLine(FileStateText(report.state, kSettingsFileCap)));
    }
    return report;
}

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
    // The names as the file gives them back, so a name with a character Windows-1251 lacks still
    // finds its lines.
    std::vector<std::string> fileNames;
    fileNames.reserve(villageNames.size());
    for (const std::string& name : villageNames) {
        fileNames.push_back(ThroughCp1251(CleanName(name)));
    }
    const auto lineAt = [&lines](size_t i) {
        return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
    };
    const auto apply = [&](std::string_view line, std::optional<std::string> OptionUpdate::*field) {
        const std::string name = ThroughCp1251(OptionLineName(line));
        if (name.empty()) {
            return;
        }
        for (size_t j = 0; j < fileNames.size(); ++j) {
            if (fileNames[j] == name) {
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
                                           const std::vector<std::string>& previous,
                                           std::vector<std::string>* refused) {
    std::vector<std::string> lines;
    std::set<std::string> ours;
    for (const VillageOptions& village : villages) {
        const std::string queueProblem = FileTextProblem(village.queue);
        const std::string problem = queueProblem.empty() ? FileTextProblem(village.proportion) : queueProblem;
        if (!problem.empty()) {
            if (refused != nullptr) {
                refused->push_back(
                    "Настройки деревни " + village.name + " не сохранены в " + kOptionFileName + ": в " +
                    (queueProblem.empty() ? "пропорции" : "очереди постройки") + " есть " + problem);
            }
            continue;
        }
        // Names are cleaned as they arrive from the server; cleaned again here, as the file is read
        // back by line, a name that came some other way cannot split it either.
        const std::string name = CleanName(village.name);
        lines.push_back(name + ">" + village.queue);
        lines.push_back(name + ">" + village.proportion);
        // A name holding '>' is cut there when read back; comparing name parts as the file gives
        // them back keeps the lines we wrote for it last time from being taken for another
        // village's and piling up.
        ours.insert(ThroughCp1251(OptionLineName(lines.back())));
    }
    for (const std::string& line : previous) {
        const std::string name = ThroughCp1251(OptionLineName(line));
        if (!name.empty() && ours.count(name) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

namespace {

std::string OptionFileLine(const std::string& path, FileState state, const char* what) {
    return "Файл " + path + " " + what + ": " + FileStateText(state, kOptionFileCap) +
           "; файл оставлен как есть";
}

}  // namespace

std::optional<std::vector<OptionUpdate>> ReadOptionFile(const std::string& path,
                                                        const std::vector<std::string>& villageNames,
                                                        std::vector<std::string>* logLines) {
    const FileRead read = ReadFileChecked(path, kOptionFileCap);
    if (read.state != FileState::Ok) {
        if (read.state != FileState::Missing && logLines != nullptr) {
            logLines->push_back(OptionFileLine(path, read.state, "не прочитан"));
        }
        return std::nullopt;
    }
    return ApplyOptionLines(SplitLines(Cp1251ToUtf8(read.bytes)), villageNames);
}

bool WriteOptionFile(const std::string& path, const std::vector<VillageOptions>& villages,
                     std::vector<std::string>* logLines) {
    const FileRead old = ReadFileChecked(path, kOptionFileCap);
    // The stored lines of villages not in the table are kept; a file that cannot be read would
    // lose them all.
    FileState state = old.state == FileState::Missing ? FileState::Ok : old.state;
    std::string bytes;
    if (state == FileState::Ok) {
        bytes = Utf8ToCp1251(
            JoinCrLf(FormatOptionLines(villages, SplitLines(Cp1251ToUtf8(old.bytes)), logLines)));
        if (bytes.size() > kOptionFileCap) {
            state = FileState::TooLarge;
        }
    }
    if (state == FileState::Ok) {
        state = WriteFileWhole(path, bytes, {0644, kOptionFileCap});
    }
    if (state != FileState::Ok && logLines != nullptr) {
        logLines->push_back(OptionFileLine(path, state, "не сохранён"));
    }
    return state == FileState::Ok;
}

}  // namespace velmo::features
