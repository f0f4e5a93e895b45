#include "session/Login.h"

#include <string_view>
#include <vector>

#include "session/Transport.h"
#include "util/EventLog.h"
#include "util/Records.h"
#include "util/Text.h"

namespace velmo::session {

using util::CutBetween;
using util::EventLog;
using util::GameState;
using util::Task;

namespace {

// A port the proxy can be reached on: the whole text a decimal number from 1 to 65535.
bool ParseProxyPort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

}  // namespace

Task<bool> Login(Transport& transport, GameState& state, LoginSettings settings, EventLog& log,
                 std::string& page) {
    page.clear();

    ProxySettings proxy;
    if (settings.proxyUse) {
        if (!ParseProxyPort(settings.proxyPort, proxy.port)) {
            log.LogLine("Порт прокси должен быть целым числом от 1 до 65535: " + settings.proxyPort);
            co_return false;
        }
        proxy.use = true;
        proxy.host = settings.proxyAddress;
        proxy.user = settings.proxyUser;
        proxy.password = settings.proxyPassword;
    }
    transport.SetProxy(proxy);
    transport.SetSessionHeaders();

    const bool formCame = co_await transport.GetPageAsync(state.loginUrl, searchEngineUrl, page);
    if (!formCame) {
        transport.CloseConnection();
        co_return false;
    }

    std::vector<std::string> fields = LoginFormFields(page, settings.userName, settings.password);
    const bool answerCame =
        co_await transport.PostPageAsync(state.dorf1Url, state.loginUrl, std::move(fields), page);
    if (!answerCame) {
        transport.CloseConnection();
        co_return false;
    }

    std::string_view answer = page;
    const bool ok = CutBetween(kLoginFormMarker, "\">", answer).empty();
    transport.CloseConnection();
    co_return ok;
}

Task<bool> GetGamePage(Transport& transport, std::string url, std::string referer, std::string& page) {
    const bool came = co_await transport.GetPageAsync(std::move(url), std::move(referer), page);
    co_return came && !ShowsLoginForm(page);
}

Task<std::string> FetchGamePage(Transport& transport, std::string url, std::string referer) {
    std::string page;
    const bool came = co_await GetGamePage(transport, std::move(url), std::move(referer), page);
    if (!came) {
        page.clear();
    }
    co_return page;
}

Task<ReloginResult> ReloginIfNeeded(Transport& transport, GameState& state, LoginSettings settings,
                                    EventLog& log, std::string url, std::string referer, std::string& page,
                                    std::string failureMessage, ReloginRefetch refetch) {
    if (!ShowsLoginForm(page)) {
        co_return ReloginResult::NotNeeded;
    }
    log.LogLine("Требуется опять залогиниться, пробуем...");
    const bool loggedIn = co_await Login(transport, state, std::move(settings), log, page);
    if (!loggedIn) {
        log.LogLine(failureMessage);
        co_return ReloginResult::Failed;
    }
    if (refetch == ReloginRefetch::Yes) {
        co_await transport.GetPageAsync(std::move(url), std::move(referer), page);
    }
    co_return ReloginResult::Relogged;
}

Task<bool> SwitchVillage(Transport& transport, GameState& state, int index, std::string referer,
                         LoginSettings settings, EventLog& log, std::string& page) {
    page.clear();
    if (index < 0 || static_cast<size_t>(index) >= state.villages.size()) {
        co_return false;
    }
    const std::string address = state.dorf1Url + state.villages[static_cast<size_t>(index)].selectSuffix;
    const bool came = co_await transport.GetPageAsync(address, referer, page);
    if (!came) {
        co_return false;
    }
    const ReloginResult relogin = co_await ReloginIfNeeded(
        transport, state, std::move(settings), log, address, referer, page, "Ошибка повторного логина!!!");
    if (relogin == ReloginResult::Failed) {
        co_return false;
    }
    state.currentVillage = index;
    co_return true;
}

}  // namespace velmo::session
