/*
 * Checks that field names and the hidden login value are cut out of the login page's HTML and
 * combined with the account, the password and some constant lines. One test reads a saved page
 * from the fixture folder, the other uses small pages built from the snippets below. Both compare
 * the whole ordered list, so a lost, extra or moved line fails.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/Login.h"
#include "util/Files.h"

using velmo::session::LoginFormFields;
using velmo::util::ReadWholeFile;

namespace {

const std::string kLogin = "<input type=\"hidden\" name=\"login\" value=\"1712\">";
const std::string kAccount =
    "<input class=\"fm fm110\" type=\"text\" name=\"e1a\" value=\"\" maxlength=\"15\">";
const std::string kPassword = "<input class=\"fm fm110\" type=\"password\" name=\"p9c\" value=\"\">";
const std::string kHidden = "<input type=\"hidden\" name=\"h77\" value=\"\">";

// Builds the eight expected lines; the arguments are the parts taken from the page. An input that
// is not found leaves its name blank instead of dropping the line, so an empty account gives
// "=Вася".
std::vector<std::string> Lines(const std::string& login, const std::string& account,
                               const std::string& password, const std::string& hidden) {
    return {"w=1280:1024", "login=" + login, account + "=Вася", password + "=pa&ss",
            hidden + "=",  "autologin=ja",   "s1.x=0",          "s1.y=0"};
}

struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> lines;
};

TEST(LoginFormFields, ReadsTheLoginPageAsTheServerServesIt) {
    const std::optional<std::string> page = ReadWholeFile(FIXTURE_DIR "/pages/login.html");
    // The page is dereferenced next, so a missing fixture has to stop the test here.
    ASSERT_TRUE(page);
    EXPECT_EQ(LoginFormFields(*page, "Вася", "pa&ss"), Lines("1234567890", "e8a1f", "c3b07", "e9d2a"));
}

// The search only moves forward: login value, text input, password input, hidden input. With the
// password input ahead of the account input, the password name stays empty, yet h77 is still
// found.
TEST(LoginFormFields, CutsTheFormInPageOrder) {
    const std::string decoyText = "<input class=\"fm fm110\" type=\"text\" name=\"search\" value=\"\">";
    const std::string decoyHidden = "<input type=\"hidden\" name=\"early\" value=\"\">";
    const Case kCases[] = {
        {"the form as the game serves it", "<form>" + kLogin + kAccount + kPassword + kHidden + "</form>",
         Lines("1712", "e1a", "p9c", "h77")},
        {"inputs before the login value are passed over",
         decoyText + decoyHidden + kLogin + kAccount + kPassword + kHidden,
         Lines("1712", "e1a", "p9c", "h77")},
        {"a hidden input before the password field is passed over",
         kLogin + kAccount + decoyHidden + kPassword + kHidden, Lines("1712", "e1a", "p9c", "h77")},
        {"no hidden field", kLogin + kAccount + kPassword, Lines("1712", "e1a", "p9c", "")},
        {"password field before the account field", kLogin + kPassword + kAccount + kHidden,
         Lines("1712", "e1a", "", "h77")},
        {"no login value: the walk starts at the top", kAccount + kPassword + kHidden,
         Lines("", "e1a", "p9c", "h77")},
        {"no form at all", "<html>Сервер на обслуживании</html>", Lines("", "", "", "")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoginFormFields(c.page, "Вася", "pa&ss"), c.lines);
    }
}

}  // namespace
