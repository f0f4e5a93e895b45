#pragma once

#include <string>
#include <utility>

#include <QObject>

#include "features/SecretStore.h"
#include "features/SettingsFile.h"
#include "session/Login.h"

namespace velmo::util {
class EventLog;
}  // namespace velmo::util

namespace velmo::features {

// The settings as the program holds them: one typed struct, the only place anything reads a setting
// from. The settings page edits it field by field as the user types; reading "velmo_bot.ini"
// replaces it whole, saving writes the file from it. Every change is announced, so the page follows.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    // The settings file is read from and written to the current directory; the key that protects
    // its passwords lives at `secretKeyPath`. Log lines go to `log` (never a password).
    SettingsModel(util::EventLog& log, std::string secretKeyPath, QObject* parent = nullptr);

    const Settings& settings() const { return current; }

    // One field, as the user changed it; a value equal to the one held changes nothing.
    template <typename T, typename V>
    void set(T Settings::*field, V&& value) {
        Settings next = current;
        next.*field = T(std::forward<V>(value));
        Change(next);
    }
    // The whole struct at once.
    void setSettings(const Settings& settings);

    // Reads "velmo_bot.ini" into the struct and logs what the reading had to say; a file that
    // cannot be read leaves the struct as it is.
    void Read();
    // Writes "velmo_bot.ini" from the struct. False, with the log line, when it was not written; a
    // file that was there at the start but could not be read is never replaced.
    bool Save();

signals:
    void settingsChanged();

private:
    void Change(const Settings& next);

    util::EventLog& log;
    SecretStore secrets;
    Settings current;
    // The settings file existed when it was read but could not be read.
    bool unread = false;
};

// The account and the proxy that a sign-in uses.
session::LoginSettings LoginSettingsOf(const Settings& settings);

}  // namespace velmo::features
