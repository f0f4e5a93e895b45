#include "session/Login.h"
#include "util/Text.h"

namespace velmo::session {

using util::CutBetween;

std::vector<std::string> LoginFormFields(std::string_view loginPage, const std::string& userName,
                                         const std::string& password) {
    // Each cut starts where the previous one found its opening marker, so inputs of the same kind
    // that stand earlier in the page (a search box, say) are passed over.
    std::string_view rest = loginPage;
    const std::string loginValue(CutBetween(kLoginFormMarker, "\">", rest));
    const std::string accountField(
        CutBetween("<input class=\"fm fm110\" type=\"text\" name=\"", "\" ", rest));
    const std::string passwordField(
        CutBetween("<input class=\"fm fm110\" type=\"password\" name=\"", "\" ", rest));
    const std::string hiddenField(CutBetween("<input type=\"hidden\" name=\"", "\" ", rest));

    return {
        "w=1280:1024",
        "login=" + loginValue,
        accountField + "=" + userName,
        passwordField + "=" + password,
        hiddenField + "=",
        "autologin=ja",
        "s1.x=0",
        "s1.y=0",
    };
}

}  // namespace velmo::session
