/*
 * Makes up login forms and session ids, and finds them again by login value or id. Every random
 * character comes from one generator, so an equal seed and an equal order of calls give equal
 * results.
 */
#include "sim/Account.h"

namespace sim {

namespace {
// Forms older than this many issues are forgotten, as a real server's form tokens expire.
constexpr size_t kRememberedForms = 32;
}  // namespace

std::string Account::RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(1, kLetters[random() % 26]);
    for (int i = 0; i < 6; ++i) {
        name += kChars[random() % 36];
    }
    return name;
}

std::string Account::RandomDigits(int count) {
    // The first digit is 1 to 9, so the value has no leading zero.
    std::string digits(1, static_cast<char>('1' + random() % 9));
    for (int i = 1; i < count; ++i) {
        digits += static_cast<char>('0' + random() % 10);
    }
    return digits;
}

LoginForm Account::IssueLoginForm() {
    LoginForm form;
    form.loginValue = RandomDigits(10);
    form.accountField = RandomName();
    form.passwordField = RandomName();
    if (!omitHiddenField) {
        form.hiddenField = RandomName();
    }
    recentForms.push_back(form);
    // Each call adds one form, so dropping one is enough: the 33rd pushes out the first.
    if (recentForms.size() > kRememberedForms) {
        recentForms.erase(recentForms.begin());
    }
    return form;
}

// Returns a copy and leaves the form in place, so the same value can be found again.
std::optional<LoginForm> Account::FindLoginForm(const std::string& loginValue) const {
    for (const LoginForm& form : recentForms) {
        if (form.loginValue == loginValue) {
            return form;
        }
    }
    return std::nullopt;
}

std::string Account::OpenSession() {
    std::string id;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        id += kHex[random() % 16];
    }
    sessions[id] = Session{};
    return id;
}

// The pointer stays valid while other sessions are added, until EndSessions clears the map.
Session* Account::FindSession(const std::string& id) {
    auto it = sessions.find(id);
    return it == sessions.end() ? nullptr : &it->second;
}

}  // namespace sim
