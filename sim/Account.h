#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// The names of one login form as the server handed it out. Field names are made up afresh for
// every form, so a client must read them from the page it was given.
struct LoginForm {
    std::string loginValue;
    std::string accountField;
    std::string passwordField;
    std::string hiddenField;  // empty when the form was served without it
};

struct Session {
    int villageId = 0;  // the village the server shows; 0 until one is chosen
};

// The player's account on the server and the server's memory of forms and sessions.
// Not thread-safe by itself: the server guards it with its state mutex.
class Account {
public:
    std::string userName = "player";  // UTF-8
    std::string password = "secret";  // UTF-8
    // Serve the login form without its hidden input (a server that changed its page).
    bool omitHiddenField = false;
    // Refuse every login post as if its password were wrong (a server that turns the player away).
    bool refuseLogins = false;
    // Why the latest login post was refused; empty after a successful one.
    std::string lastLoginError;

    void Seed(uint64_t seed) { random.seed(seed); }

    LoginForm IssueLoginForm();
    // The form handed out with this login value, if it is one of the recent ones.
    std::optional<LoginForm> FindLoginForm(const std::string& loginValue) const;

    std::string OpenSession();
    Session* FindSession(const std::string& id);
    void EndSessions() { sessions.clear(); }
    size_t sessionCount() const { return sessions.size(); }

private:
    std::string RandomName();
    std::string RandomDigits(int count);

    std::mt19937_64 random{1};
    std::vector<LoginForm> recentForms;
    std::map<std::string, Session> sessions;
};

}  // namespace sim
