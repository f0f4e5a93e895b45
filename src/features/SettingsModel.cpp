/*
 * Keeps the current settings in memory and moves them to and from the settings file. Edits and
 * successful reads both go through Change, which replaces the held copy and announces it. Read
 * also notes whether a file was there but could not be read, and Save consults that note before it
 * writes. Both pass the report's lines to the log, whether or not the file operation succeeded.
 */
#include "features/SettingsModel.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "util/EventLog.h"

namespace velmo::features {

SettingsModel::SettingsModel(util::EventLog& eventLog, std::string secretKeyPath, QObject* parent)
    : QObject(parent), log(eventLog), secrets(std::move(secretKeyPath)) {}

void SettingsModel::Change(const Settings& next) {
    if (next == current) {
        return;
    }
    current = next;
    emit settingsChanged();
}

void SettingsModel::setSettings(const Settings& settings) {
    Change(settings);
}

void SettingsModel::Read() {
    // Reading fills a copy, so a failed read cannot leave the held settings half changed.
    Settings next = current;
    const FileReport report = ReadSettingsFile(kSettingsFileName, next, secrets);
    for (const std::string& line : report.logLines) {
        log.LogLine(line);
    }
    // A file that is there but was not read is never replaced by the settings held before it.
    unread = report.state != util::FileState::Ok && report.state != util::FileState::Missing;
    if (report.ok()) {
        Change(next);
    }
}

bool SettingsModel::Save() {
    std::error_code error;
    // The flag alone does not block a save: once the unreadable file has been removed, the status
    // is not_found and writing goes on. A status that cannot be determined still blocks.
    if (unread && std::filesystem::symlink_status(kSettingsFileName, error).type() !=
                      std::filesystem::file_type::not_found) {
        log.LogLine(std::string("Невозможно сохранить настройки: файл ") + kSettingsFileName +
                    " не был прочитан при запуске; файл настроек не изменён");
        return false;
    }
    const FileReport report = WriteSettingsFile(kSettingsFileName, current, secrets);
    for (const std::string& line : report.logLines) {
        log.LogLine(line);
    }
    if (!report) {
        return false;
    }
    unread = false;
    return true;
}

session::LoginSettings LoginSettingsOf(const Settings& settings) {
    session::LoginSettings login;
    login.userName = settings.userName;
    login.password = settings.userPassword;
    login.proxyUse = settings.proxyUse;
    login.proxyAddress = settings.proxyAdress;
    login.proxyPort = settings.proxyPort;
    login.proxyUser = settings.proxyUser;
    login.proxyPassword = settings.proxyPassword;
    return login;
}

}  // namespace velmo::features
