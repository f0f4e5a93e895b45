#include "session/Login.h"

#include <string_view>
#include <vector>

#include "session/Transport.h"
#include "util/EventLog.h"
#include "util/Records.h"
#include "util/Text.h"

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

bool Login(Transport& transport, GameState& state, const LoginSettings& settings, EventLog& log) {
    state.pageText.clear();

    ProxySettings proxy;
    if (settings.proxyUse) {
        if (!ParseProxyPort(settings.proxyPort, proxy.port)) {
            log.LogLine("Порт прокси должен быть целым числом от 1 до 65535: " + settings.proxyPort);
            return false;
        }
        proxy.use = true;
        proxy.host = settings.proxyAddress;
        proxy.user = settings.proxyUser;
        proxy.password = settings.proxyPassword;
    }
    transport.SetProxy(proxy);
    transport.SetSessionHeaders();

    if (!transport.GetPage(state.loginUrl, searchEngineUrl, state.pageText)) {
        transport.CloseConnection();
        return false;
    }

    std::vector<std::string> fields = LoginFormFields(state.pageText, settings.userName, settings.password);
    if (!transport.PostPage(state.dorf1Url, state.loginUrl, std::move(fields), state.pageText)) {
        transport.CloseConnection();
        return false;
    }

    std::string_view answer = state.pageText;
    const bool ok = CutBetween(kLoginFormMarker, "\">", answer).empty();
    transport.CloseConnection();
    return ok;
}

bool GetGamePage(Transport& transport, const std::string& url, const std::string& referer,
                 std::string& page) {
    return transport.GetPage(url, referer, page) && !ShowsLoginForm(page);
}

std::string FetchGamePage(Transport& transport, const std::string& url, const std::string& referer) {
    std::string page;
    if (!GetGamePage(transport, url, referer, page)) {
        page.clear();
    }
    return page;
}

ReloginResult ReloginIfNeeded(Transport& transport, GameState& state, const LoginSettings& settings,
                              EventLog& log, const std::string& url, const std::string& referer,
                              std::string& page, std::string_view failureMessage, ReloginRefetch refetch) {
    if (!ShowsLoginForm(page)) {
        return ReloginResult::NotNeeded;
    }
    log.LogLine("Требуется опять залогиниться, пробуем...");
    if (!Login(transport, state, settings, log)) {
        log.LogLine(failureMessage);
        return ReloginResult::Failed;
    }
    if (refetch == ReloginRefetch::Yes) {
        transport.GetPage(url, referer, page);
    }
    return ReloginResult::Relogged;
}

void SwitchVillage(Transport& transport, GameState& state, int index, const std::string& referer,
                   const LoginSettings& settings, EventLog& log) {
    if (index < 0 || static_cast<size_t>(index) >= state.villages.size()) {
        return;
    }
    const std::string address = state.dorf1Url + state.villages[static_cast<size_t>(index)].selectSuffix;
    if (!transport.GetPage(address, referer, state.pageText)) {
        return;
    }
    if (ReloginIfNeeded(transport, state, settings, log, address, referer, state.pageText,
                        "Ошибка повторного логина!!!") == ReloginResult::Failed) {
        return;
    }
    state.currentVillage = index;
}
