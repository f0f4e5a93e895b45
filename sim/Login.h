#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace sim {

class Account;
class GameServer;
struct LoginForm;
struct Session;

// The login form page. A fresh form is issued each time, with made-up field names. A search box
// that looks like the account input stands before the login value, and a hidden input stands
// between the login value and the account input, so only a client that reads the form in page
// order finds the right names.
std::string LoginFormPage(Account& account, std::string_view notice = {});

// Checks a login post against the forms handed out and the account. The fields must be, in this
// order: "w=1280:1024", "login=<value of an issued form>", <account field>=<user name>,
// <password field>=<password>, <hidden field>= (or just "=" when the form had no hidden input),
// "autologin=ja", "s1.x=0", "s1.y=0"; two or more fields end with '&'.
// Returns an empty text when the post logs in, else why it does not.
std::string CheckLoginPost(const Account& account, std::string_view body);

// The session named by the request's cookie, if it is open.
Session* CurrentSession(Account& account, const httplib::Request& request);

inline constexpr const char* kSessionCookie = "sess_id";

//   GET  /login.php   the login form
//   POST /dorf1.php   the login post: sets the session cookies and redirects to dorf1.php;
//                     a refused post is answered by the login form again
void RegisterLoginPages(GameServer& server);

}  // namespace sim
