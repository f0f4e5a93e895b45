/*
 * Posts assembled by hand are put to CheckLoginPost, which returns an empty string when it accepts
 * one and some text when it does not. The account first issues a form, whose generated names and
 * login value the tests join with fixed text, so the form must be issued before a body can be
 * built. A last test looks at the order of inputs in the page's HTML.
 */
#include <string>

#include <gtest/gtest.h>

#include "sim/Account.h"
#include "sim/Login.h"

namespace {

struct Case {
    const char* name;
    std::string body;
    bool accepted;
};

// The server refuses every post that differs from the form it handed out in order, names,
// encoding of the values, or the trailing '&'.
TEST(CheckLoginPost, AcceptsOnlyTheExactFieldSequence) {
    sim::Account account;
    account.userName = "Вася Пупкин";
    account.password = "p&ss=1";
    const sim::LoginForm f = account.IssueLoginForm();
    const std::string login = "login=" + f.loginValue;
    // The name in UTF-8, percent-encoded byte by byte, with the space between its two words
    // written as '+'.
    const std::string user =
        f.accountField + "=%D0%92%D0%B0%D1%81%D1%8F+%D0%9F%D1%83%D0%BF%D0%BA%D0%B8%D0%BD";
    // The password holds '&' and '=', which must travel as %26 and %3D or they would split the
    // field.
    const std::string pass = f.passwordField + "=p%26ss%3D1";
    const std::string hidden = f.hiddenField + "=";
    const std::string tail = "autologin=ja&s1.x=0&s1.y=0&";
    const std::string w = "w=1280%3A1024";
    // clang-format off
    const Case cases[] = {
        {"exact",               w + "&" + login + "&" + user + "&" + pass + "&" + hidden + "&" + tail, true},
        {"no trailing &",       w + "&" + login + "&" + user + "&" + pass + "&" + hidden + "&" + tail.substr(0, tail.size() - 1), false},
        {"swapped fields",      w + "&" + login + "&" + pass + "&" + user + "&" + hidden + "&" + tail, false},
        {"wrong password",      w + "&" + login + "&" + user + "&" + f.passwordField + "=p%26ss%3D2&" + hidden + "&" + tail, false},
        {"unknown login value", w + "&login=1&" + user + "&" + pass + "&" + hidden + "&" + tail, false},
        {"hidden with a value", w + "&" + login + "&" + user + "&" + pass + "&" + hidden + "x&" + tail, false},
        {"missing hidden",      w + "&" + login + "&" + user + "&" + pass + "&" + tail, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim::CheckLoginPost(account, c.body).empty(), c.accepted) << c.body;
    }
}

TEST(CheckLoginPost, FormWithoutHiddenInputExpectsABareEqualsSign) {
    sim::Account account;
    account.omitHiddenField = true;
    const sim::LoginForm f = account.IssueLoginForm();
    EXPECT_TRUE(f.hiddenField.empty());
    const std::string head = "w=1280%3A1024&login=" + f.loginValue + "&" + f.accountField + "=player&" +
                             f.passwordField + "=secret&";
    // With no hidden name, the pair shrinks to a lone "=" between two '&'. Leaving it out
    // altogether is refused.
    EXPECT_EQ(sim::CheckLoginPost(account, head + "=&autologin=ja&s1.x=0&s1.y=0&"), "");
    EXPECT_NE(sim::CheckLoginPost(account, head + "autologin=ja&s1.x=0&s1.y=0&"), "");
}

TEST(LoginFormPage, PutsADecoyAccountInputBeforeTheLoginValue) {
    sim::Account account;
    const std::string page = sim::LoginFormPage(account);
    const size_t decoy = page.find("<input class=\"fm fm110\" type=\"text\" name=\"");
    const size_t login = page.find("name=\"login\" value=\"");
    ASSERT_NE(decoy, std::string::npos);
    ASSERT_NE(login, std::string::npos);
    // A reader that takes the first text input on the page gets the decoy; the real account input
    // has to be looked for after the login value.
    EXPECT_LT(decoy, login);
}

}  // namespace
