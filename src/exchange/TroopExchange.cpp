/*
 * Runs the exchanges with the page at a2bUrl: reading a village's troop counts, posting the
 * sending form once as a probe, or posting it twice as a send. All three start in OpenTroopPage,
 * which switches village when the account has several, fetches the page with the re-login rule and
 * compares the village it marks. The page text then feeds the troop reader and the form builders.
 * A step that fails, or a pause cut short by closing, ends the exchange there, so no later post is
 * built from a page that did not come.
 */
#include "exchange/TroopExchange.h"

#include <string_view>
#include <utility>
#include <vector>

#include "pages/Profile.h"
#include "pages/Troops.h"
#include "session/Pause.h"
#include "session/ServerLink.h"
#include "util/Context.h"

namespace velmo::exchange {

using pages::ActiveVillageSuffix;
using pages::ReadTroops;
using session::Pause;
using session::ReloginIfNeeded;
using session::ReloginResult;
using session::ServerLink;
using session::SwitchVillage;
using util::Context;
using util::GameState;
using util::Task;
using namespace troops;

namespace {

// Logged for two different failures: the page fetch in ReadVillageTroops and the first post in
// SendTroops.
constexpr std::string_view kNoConnectionLine = "no connection...";
constexpr std::string_view kTroopPageFailedLine = "Ошибка получения страницы отправки войск";
constexpr std::string_view kProbePostFailedLine = "Ошибка отправки данных страницы отправки войск";
constexpr std::string_view kReloginFailedLine = "Войти игру не получилось";
constexpr std::string_view kTroopsReloginFailedLine =
    "Войти игру не получилось, следующая попытка через 5 мин";

// What is left undone when the troop page is not the village's own, as the end of a log line.
constexpr std::string_view kArmyNotRead = "сведения об армии не получены";
constexpr std::string_view kTaskNotChecked = "задание не проверено";
constexpr std::string_view kTroopsNotSent = "войска не отправлены";

// The pauses of one send, and the one of the probe.
constexpr unsigned kBeforeFirstPostMs = 300;
// A send that runs to its end pauses for 300 + 500 + 150 = 950 ms in all, on top of the time its
// requests take.
constexpr unsigned kBetweenPostsMs = 500;
constexpr unsigned kAfterSecondPostMs = 150;
constexpr unsigned kProbePauseMs = 500;

}  // namespace

TroopExchange::TroopExchange(Context& context, ServerLink& serverLink, TroopExchangeView& shown)
    : ctx(context), link(serverLink), view(shown) {}

Task<bool> TroopExchange::PauseUnlessClosing(unsigned ms) {
    const bool waited = co_await Pause(ms, ctx.clock, link.pump.closingSignal());
    // A close during the wait ends the operation: no further exchange starts while the program
    // winds down.
    co_return waited && !link.pump.closing();
}

// The two log lines are taken by value, so they live in the coroutine's own frame and stay valid
// across the awaits even when the caller built them from temporaries.
Task<bool> TroopExchange::FetchTroopPage(std::string& page, std::string fetchFailure,
                                         std::string reloginFailure) {
    GameState& state = ctx.state;
    const bool came = co_await link.transport.GetPageAsync(state.a2bUrl, state.dorf2Url, page);
    if (!came) {
        ctx.log.LogLine(fetchFailure);
        co_return false;
    }
    const ReloginResult relogin =
        co_await ReloginIfNeeded(link.transport, state, link.settings(), ctx.log, state.a2bUrl,
                                 state.dorf2Url, page, std::move(reloginFailure));
    // Any result but Failed lets the caller go on, whether or not a login was needed.
    co_return relogin != ReloginResult::Failed;
}

Task<bool> TroopExchange::OpenTroopPage(int v, std::string referer, std::string& page,
                                        TroopPageFailure failure) {
    GameState& state = ctx.state;
    // With a single village there is nothing to switch, and the check of the marked village
    // further down is skipped too, because the suffix is then left empty.
    const bool several = state.villageCount > 1;
    if (several) {
        const bool switched = co_await SwitchVillage(link.transport, state, v, std::move(referer),
                                                     link.settings(), ctx.log, page);
        // The server shows another village now: its troops must neither be read into this one's
        // record nor sent.
        if (!switched) {
            ctx.log.LogLine("Не удалось перейти в деревню " + state.villages[v].name + ": " +
                            std::string(failure.skipped));
            co_return false;
        }
    }
    const bool fetched =
        co_await FetchTroopPage(page, std::string(failure.fetch), std::string(failure.relogin));
    if (!fetched) {
        co_return false;
    }
    // The switch may have been answered without taking effect. The page's village list marks the
    // village it is for; a page that marks none cannot tell, and is taken as the switch left it.
    const std::string shown = several ? ActiveVillageSuffix(page) : std::string();
    if (!shown.empty() && shown != state.villages[v].selectSuffix) {
        ctx.log.LogLine("Страница отправки войск открыта не для деревни " + state.villages[v].name + ": " +
                        std::string(failure.skipped));
        co_return false;
    }
    co_return true;
}

Task<bool> TroopExchange::ReadVillageTroops(int v) {
    std::string page;
    const bool fetched =
        co_await OpenTroopPage(v, "", page, {kNoConnectionLine, kTroopsReloginFailedLine, kArmyNotRead});
    if (!fetched) {
        co_return false;
    }
    // The record is filled before the view is told, so a table redrawn inside TroopsRead already
    // finds the new counts. The index v must name an existing village, since it is used here as it
    // comes.
    ReadTroops(page, ctx.state.villages[v]);
    view.TroopsRead(v);
    co_return true;
}

Task<bool> TroopExchange::PostFirstStep(int v, FieldList troopFields, FormTarget target,
                                        std::string& answer) {
    std::string page;
    const bool fetched =
        co_await OpenTroopPage(v, "", page, {kTroopPageFailedLine, kReloginFailedLine, kTaskNotChecked});
    if (!fetched) {
        co_return false;
    }
    // This view points into page, which is a local of the coroutine and must stay alive and
    // unchanged until the form is built.
    std::string_view rest = page;
    // The troop fields come ready from the caller, whereas SendTroops works them out from the
    // counts it has just read. The page adds only its hidden input.
    FieldList fields = BuildFirstForm(troopFields, CutHiddenInput(rest), target);
    const bool waited = co_await PauseUnlessClosing(kProbePauseMs);
    if (!waited) {
        co_return false;
    }
    const GameState& state = ctx.state;
    const bool posted =
        co_await link.transport.PostPageAsync(state.a2bUrl, state.a2bUrl, std::move(fields), answer);
    if (!posted) {
        ctx.log.LogLine(kProbePostFailedLine);
        co_return false;
    }
    co_return true;
}

Task<void> TroopExchange::SendTroops(int v, int32_t x, int32_t y, std::string taskText) {
    GameState& state = ctx.state;
    // The range check has to come before OpenTroopPage, which indexes state.villages with v. Both
    // refusals are silent: no log line and no request.
    if (v < 0 || v >= static_cast<int>(state.villages.size()) || link.pump.closing()) {
        co_return;
    }
    std::string page;
    const bool fetched = co_await OpenTroopPage(v, state.dorf1Url, page,
                                                {kTroopPageFailedLine, kReloginFailedLine, kTroopsNotSent});
    if (!fetched) {
        co_return;
    }
    // "all" counts the troops that stand in the village at this moment.
    ReadTroops(page, state.villages[v]);
    view.TroopsRead(v);
    std::string_view rest = page;
    FieldList fields =
        BuildFirstForm(BuildTroopFields(state.villages[v], taskText), CutHiddenInput(rest), TargetAt(x, y));
    const bool waitedBefore = co_await PauseUnlessClosing(kBeforeFirstPostMs);
    if (!waitedBefore) {
        co_return;
    }
    std::string confirmation;
    const bool posted =
        co_await link.transport.PostPageAsync(state.a2bUrl, state.a2bUrl, std::move(fields), confirmation);
    if (!posted) {
        ctx.log.LogLine(kNoConnectionLine);
        co_return;
    }
    const bool waitedBetween = co_await PauseUnlessClosing(kBetweenPostsMs);
    if (!waitedBetween) {
        co_return;
    }
    // The second form is made wholly from the hidden inputs of the confirmation page; neither the
    // troop fields nor the target are passed again. The assignment also gives fields new content
    // after the first post moved the old one out.
    fields = BuildSecondForm(ReadHiddenInputs(confirmation, kSecondFormHiddenInputs));
    std::string ignored;
    const bool confirmed =
        co_await link.transport.PostPageAsync(state.a2bUrl, state.a2bUrl, std::move(fields), ignored);
    // Only a second post that went through is journalled. For x = 12 and y = -5 the subject reads
    // "12|-5", and the detail keeps the task text as given, not the numbers worked out from it.
    if (confirmed) {
        util::JournalEvent sent;
        sent.kind = util::JournalKind::FarmSent;
        sent.village = v;
        sent.villageName = state.villages[v].name;
        sent.subject = std::to_string(x) + "|" + std::to_string(y);
        sent.detail = taskText;
        ctx.log.Record(std::move(sent));
    }
    // The result is dropped because nothing follows. The pause just delays the end of the task, so
    // a caller awaiting several sends in a row leaves a gap between them.
    co_await PauseUnlessClosing(kAfterSecondPostMs);
}

}  // namespace velmo::exchange
