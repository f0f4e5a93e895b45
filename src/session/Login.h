#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/JournalEvent.h"
#include "util/Task.h"

namespace velmo::util {
class EventLog;
struct GameState;
}  // namespace velmo::util

namespace velmo::session {

class Transport;

// The account and proxy as the settings fields hold them at the moment of the login; read anew at
// every login, so a change in the window counts from the next one. Texts are UTF-8.
struct LoginSettings {
    std::string userName;
    std::string password;  // never logged
    bool proxyUse = false;
    std::string proxyAddress;
    std::string proxyPort;  // as typed; must be a whole number when the proxy is used
    std::string proxyUser;
    std::string proxyPassword;  // never logged
};

// The Referer of the first request of every login: the address of a start page. The reserved
// documentation domain keeps third-party names out of the program; the game does not read it.
inline constexpr const char* searchEngineUrl = "http://www.example.com/";

// The text that marks the server's login form; a page holding it means the session has ended.
inline constexpr std::string_view kLoginFormMarker = "name=\"login\" value=\"";

// The page is the server's login form.
inline bool ShowsLoginForm(std::string_view page) {
    return page.find(kLoginFormMarker) != std::string_view::npos;
}

// Fetches a game page into `page`: false when the fetch fails or the server answers with its login
// form (the session ended just before), whose fields no reader must take for the page's.
util::Task<bool> GetGamePage(Transport& transport, std::string url, std::string referer, std::string& page);

// A game page for a reader: empty when the fetch fails or the server answers with its login form
// (the session ended), so that no reader takes the form's fields for the page's.
util::Task<std::string> FetchGamePage(Transport& transport, std::string url, std::string referer);

// The eight field lines of the login post: the login value and the names of the account, password
// and hidden fields cut from the login form in page order (a marker that is missing gives an empty
// part), with the account name and password put after their fields' names.
std::vector<std::string> LoginFormFields(std::string_view loginPage, const std::string& userName,
                                         const std::string& password);

// Why a login failed, so that the user can be told what to mend: the account, the address, the
// network or the trust in the server.
enum class LoginFailure {
    None,         // logged in
    ProxyPort,    // the proxy port is no port; no request was made
    Unreachable,  // the server or the proxy could not be reached, or did not answer in time
    Certificate,  // the server's certificate was not accepted
    FormMissing,  // the login page did not come, or came without a login value
    NoAnswer,     // the answer to the login post did not come (an error status, say)
    Refused,      // the server answered the post with its login form again: name or password wrong
};

struct LoginOutcome {
    LoginFailure failure = LoginFailure::None;
    std::string detail;  // for Unreachable and Certificate: the line the client logged about it

    explicit operator bool() const { return failure == LoginFailure::None; }
};

// Logs in: applies the proxy and the session headers to the client, fetches the login form from
// loginUrl, reads its login value and field names in page order, posts the eight field lines to
// dorf1Url and succeeds when the answer no longer shows a login value. The answer goes to `page`,
// which is emptied first: a login that ends before an answer comes leaves no earlier page there for
// a reader to take. Logs nothing but the client's error of a failed request, and one line when the
// proxy port is unusable (then no request is made). Closes the connection at the end.
util::Task<LoginOutcome> Login(Transport& transport, util::GameState& state, LoginSettings settings,
                               util::EventLog& log, std::string& page);

// The log line that says why a login failed, in Russian, to follow the caller's own line about
// the failure; empty when the login succeeded or its one log line already says it all (an
// unusable proxy port). It holds none of the post's fields, so never the password.
std::string LoginFailureReason(const LoginOutcome& outcome);

// Reports a login's outcome to the journal: `kind` (Login or Relogin) when it succeeded,
// LoginFailed with its reason when not.
void RecordLogin(util::EventLog& log, util::JournalKind kind, const LoginOutcome& outcome);

enum class ReloginResult {
    NotNeeded,  // the page shows no login form
    Relogged,   // logged in again (and fetched the page again when asked to)
    Failed,     // the login failed; the site's failure message is logged
};

enum class ReloginRefetch { Yes, No };

// The one re-login rule, for a site that has just fetched `url` with `referer` into `page`: when
// the page shows the login form, logs "Требуется опять залогиниться, пробуем...", logs in with
// `page` taking the login's answer, and on failure logs `failureMessage`; on success fetches the
// same address with the same referrer into `page` again (unless told not to, when the login's
// answer stays there), without looking at that page for the form again.
// One attempt per call, never a loop.
util::Task<ReloginResult> ReloginIfNeeded(Transport& transport, util::GameState& state,
                                          LoginSettings settings, util::EventLog& log, std::string url,
                                          std::string referer, std::string& page, std::string failureMessage,
                                          ReloginRefetch refetch = ReloginRefetch::Yes);

// Makes village `index` the one the server shows: fetches dorf1Url with the village's
// selectSuffix into `page` and, unless the fetch failed or a needed re-login failed, sets
// currentVillage to `index`. An index outside the village table makes no request. True when
// currentVillage was set: after a false the server shows whichever village it showed before, and
// `page` holds no village's page: it is empty or the login's refusal, never a page from before.
util::Task<bool> SwitchVillage(Transport& transport, util::GameState& state, int index, std::string referer,
                               LoginSettings settings, util::EventLog& log, std::string& page);

}  // namespace velmo::session
