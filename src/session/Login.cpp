/*
 * Logs in to the game server and keeps the session usable when the server answers with its login
 * form in place of a game page. A login fetches the form, posts the fields built from it, and
 * judges success by whether the answer shows the form again. The page helpers treat such a form as
 * a missing page, and the relogin step repeats the login and can then fetch the wanted page again.
 * One caller-owned `page` string carries each answer from step to step, so anything needed from it
 * has to be taken before the next request.
 */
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
    // The length limit keeps `value` at 99999 or below, so the sum cannot overflow. "65536" passes
    // here and fails the range check, while "0080" is read as 80. `port` is written only on
    // success.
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

// The value of the page's login input; empty when the page shows no login form to post.
std::string_view LoginValue(std::string_view page) {
    // `page` is this function's own view, so cutting from it leaves the caller's text whole.
    return CutBetween(kLoginFormMarker, "\">", page);
}

// A login that ends with a failed request: out of reach and refused certificates as the client
// tells them, anything else (an error status, a page past its cap) as `otherwise`.
LoginOutcome FailedRequest(const Transport& transport, LoginFailure otherwise) {
    const ExchangeFailure& failure = transport.lastFailure();
    switch (failure.kind) {
        case FailureKind::Unreachable:
            return {LoginFailure::Unreachable, failure.line};
        case FailureKind::Certificate:
            return {LoginFailure::Certificate, failure.line};
        default:
            return {otherwise, {}};
    }
}

}  // namespace

// `settings` is held by value and lives as long as the coroutine; the objects passed by reference
// must outlive the task.
Task<LoginOutcome> Login(Transport& transport, GameState& state, LoginSettings settings, EventLog& log,
                         std::string& page) {
    // Emptied first, so a return on a bad proxy port, before any request, does not leave an older
    // page with the caller.
    page.clear();

    ProxySettings proxy;
    if (settings.proxyUse) {
        if (!ParseProxyPort(settings.proxyPort, proxy.port)) {
            log.LogLine("Порт прокси должен быть целым числом от 1 до 65535: " + settings.proxyPort);
            co_return LoginOutcome{LoginFailure::ProxyPort, {}};
        }
        proxy.use = true;
        proxy.host = settings.proxyAddress;
        proxy.user = settings.proxyUser;
        proxy.password = settings.proxyPassword;
    }
    // Set with the proxy off as well: the default ProxySettings then takes the place of whatever
    // an earlier login set.
    transport.SetProxy(proxy);
    transport.SetSessionHeaders();

    const bool formCame = co_await transport.GetPageAsync(state.loginUrl, searchEngineUrl, page);
    if (!formCame) {
        transport.CloseConnection();
        co_return FailedRequest(transport, LoginFailure::FormMissing);
    }
    // A page without a login value is no login form: the post is made all the same, but a refusal
    // of it then says nothing about the name or the password.
    const bool formHasLoginValue = !LoginValue(page).empty();

    // Built before the post, whose answer overwrites the form in `page`.
    std::vector<std::string> fields = LoginFormFields(page, settings.userName, settings.password);
    const bool answerCame =
        co_await transport.PostPageAsync(state.dorf1Url, state.loginUrl, std::move(fields), page);
    if (!answerCame) {
        transport.CloseConnection();
        co_return FailedRequest(transport, LoginFailure::NoAnswer);
    }

    LoginOutcome outcome;
    // A login value in the answer means the form came back. With a value in the first page too,
    // the outcome is Refused; without one there, it is FormMissing.
    if (!LoginValue(page).empty()) {
        outcome.failure = formHasLoginValue ? LoginFailure::Refused : LoginFailure::FormMissing;
    }
    transport.CloseConnection();
    co_return outcome;
}

// Empty for None and ProxyPort; RecordLogin puts in its own words for the port.
std::string LoginFailureReason(const LoginOutcome& outcome) {
    switch (outcome.failure) {
        case LoginFailure::Refused:
            return "Причина: сервер не принял имя или пароль (снова показана форма входа)";
        case LoginFailure::Unreachable:
            return "Причина: сервер недоступен: " + outcome.detail;
        case LoginFailure::Certificate:
            return "Причина: сертификат сервера не принят: " + outcome.detail;
        case LoginFailure::FormMissing:
            return "Причина: форма входа не получена";
        case LoginFailure::NoAnswer:
            return "Причина: ответ сервера на вход не получен";
        case LoginFailure::None:
        case LoginFailure::ProxyPort:
            break;
    }
    return {};
}

// False for a failed request and for a login form alike; in the second case the form stays in
// `page`, where ReloginIfNeeded can find it.
Task<bool> GetGamePage(Transport& transport, std::string url, std::string referer, std::string& page) {
    const bool came = co_await transport.GetPageAsync(std::move(url), std::move(referer), page);
    co_return came && !ShowsLoginForm(page);
}

Task<std::string> FetchGamePage(Transport& transport, std::string url, std::string referer) {
    std::string page;
    const bool came = co_await GetGamePage(transport, std::move(url), std::move(referer), page);
    // Without this, a login form would be returned as if it were the page asked for.
    if (!came) {
        page.clear();
    }
    co_return page;
}

void RecordLogin(EventLog& log, util::JournalKind kind, const LoginOutcome& outcome) {
    util::JournalEvent event;
    // `kind` is the event for a success; a failure is recorded as LoginFailed, and the subject
    // still tells a first login from a repeated one.
    event.kind = outcome ? kind : util::JournalKind::LoginFailed;
    event.subject = kind == util::JournalKind::Relogin ? "повторный вход" : "вход";
    if (!outcome) {
        // The reason names what failed, never a field of the post.
        event.detail = LoginFailureReason(outcome);
        if (event.detail.empty()) {
            event.detail = "порт прокси";
        }
    }
    log.Record(std::move(event));
}

// Acts on the text already in `page`: without a login form there it sends nothing.
Task<ReloginResult> ReloginIfNeeded(Transport& transport, GameState& state, LoginSettings settings,
                                    EventLog& log, std::string url, std::string referer, std::string& page,
                                    std::string failureMessage, ReloginRefetch refetch) {
    if (!ShowsLoginForm(page)) {
        co_return ReloginResult::NotNeeded;
    }
    log.LogLine("Требуется опять залогиниться, пробуем...");
    // Login overwrites `page`, so without a refetch it holds the answer to the login, not the page
    // at `url`.
    const LoginOutcome loggedIn = co_await Login(transport, state, std::move(settings), log, page);
    RecordLogin(log, util::JournalKind::Relogin, loggedIn);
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
    // `address` and `referer` are not moved from, because ReloginIfNeeded needs both again.
    const bool came = co_await transport.GetPageAsync(address, referer, page);
    if (!came) {
        co_return false;
    }
    const ReloginResult relogin = co_await ReloginIfNeeded(
        transport, state, std::move(settings), log, address, referer, page, "Ошибка повторного логина!!!");
    if (relogin == ReloginResult::Failed) {
        co_return false;
    }
    // Set only after the page came and no relogin failed, so a failed switch leaves the former
    // village current.
    state.currentVillage = index;
    co_return true;
}

}  // namespace velmo::session
