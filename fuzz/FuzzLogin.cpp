#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/Login.h"

using velmo::session::LoginFormFields;

// The login form's cuts: whatever the page, the post has its eight lines in order, with the account
// name and the password after their fields' names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string user = "\x01user\x01";
    const std::string password = "\x02secret\x02";
    const std::vector<std::string> lines = LoginFormFields(page, user, password);
    if (lines.size() != 8 || lines[0] != "w=1280:1024" || !lines[1].starts_with("login=") ||
        !lines[2].ends_with("=" + user) || !lines[3].ends_with("=" + password) || !lines[4].ends_with("=") ||
        lines[5] != "autologin=ja" || lines[6] != "s1.x=0" || lines[7] != "s1.y=0") {
        std::abort();
    }
    return 0;
}
