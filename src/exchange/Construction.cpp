#include "exchange/Construction.h"

#include <optional>
#include <string_view>

#include "construction/BuildQueue.h"
#include "construction/BuildScheduler.h"
#include "exchange/VillageRead.h"
#include "pages/BuildPage.h"
#include "pages/Construction.h"
#include "pages/Fields.h"
#include "pages/Resources.h"
#include "session/ServerLink.h"
#include "util/Context.h"

namespace velmo::exchange {

using util::Context;
using util::GameState;
using util::Quad;
using util::Task;
using util::town;
using namespace pages;
using session::GetGamePage;
using session::ServerLink;
using namespace construction;

namespace {

constexpr std::string_view kUnderConstructionMark = ">>> ";

// After a start: the page of the slot's kind, read into the village's record; skipped when it
// does not come.
Task<void> RefreshAfterStart(Context& ctx, ServerLink& link, int v, int32_t slot) {
    GameState& state = ctx.state;
    std::string page;
    if (isFieldSlot(slot)) {
        const bool came = co_await GetGamePage(link.transport, state.dorf1Url, state.dorf1Url, page);
        if (came) {
            ReadResourceFields(state, v, page, ctx.costs, ctx.log);
        }
        co_return;
    }
    const bool came = co_await GetGamePage(link.transport, state.dorf2Url, state.dorf1Url, page);
    if (came) {
        co_await ReadCentrePage(ctx, link, v, page);
    }
}

// What the building page offers for the head item.
struct BuildPageOffer {
    std::string constructionLink;  // empty: nothing to start
    std::optional<BuildOutcome> earlier;
    std::optional<double> newBuildingWait;
};

// Reads the building page for the head item: the construction link, or for a named building its
// own entry's link and wait.
BuildPageOffer ReadOffer(const GameState& state, int v, const QueueItem& head, const std::string& page) {
    BuildPageOffer offer;
    if (isFieldSlot(head.slot)) {
        offer.constructionLink = std::string(ConstructionLink(page, true));
        // A field's page lists no new buildings to read a name's cost from; a name on a field item
        // leaves that wait at 0, which is the wait when nothing is in progress.
        if (!head.name.empty()) {
            offer.newBuildingWait = 0.0;
        }
    } else if (head.name.empty()) {
        offer.constructionLink = std::string(ConstructionLink(page, false));
    } else if (const std::optional<std::string_view> section = NewBuildingSection(page, head.name)) {
        offer.constructionLink = std::string(ConstructionLink(*section, false));
        Quad cost{};
        Quad lack{};
        double waitTime = 0;
        ReadBuildCostAndLack(state, v, 0, *section, cost, lack, waitTime);
        offer.newBuildingWait = waitTime;
    } else {
        offer.earlier = BuildOutcome::NotInList;  // a named building the page does not list
    }
    return offer;
}

// Follows the construction link and reads the village's pages again after the start. Each re-read
// is skipped when its page does not come; the next attempt reads the village anew.
Task<void> StartAndReread(Context& ctx, ServerLink& link, VillageShow& show, int v, int32_t slot,
                          std::string constructionLink) {
    GameState& state = ctx.state;
    const bool field = isFieldSlot(slot);
    const std::string buildPage = state.buildUrl + std::to_string(slot);
    std::string page;
    // The answer to the link itself is not examined: finding the link counts as the start.
    co_await link.transport.GetPageAsync((field ? state.dorf1Url : state.dorf2Url) + "?" + constructionLink,
                                         buildPage, page);
    const bool resourcesCame = co_await GetGamePage(link.transport, state.dorf1Url, buildPage, page);
    if (resourcesCame && ReadResources(page, state.villages[v].resources, state.resStamp, ctx.clock)) {
        show.showResources(v);
    }
    co_await RefreshAfterStart(ctx, link, v, slot);
    town& started = state.villages[v].towns[slot];
    // The centre page marks a building under construction itself; one mark says it.
    if (std::string_view(started.title).substr(0, kUnderConstructionMark.size()) != kUnderConstructionMark) {
        started.title.insert(0, kUnderConstructionMark);
    }
    const bool startedPageCame =
        co_await GetGamePage(link.transport, buildPage, field ? state.dorf1Url : state.dorf2Url, page);
    if (startedPageCame) {
        ReadBuildCostAndLack(state, v, slot, page, started.cost, started.lack, started.waitTime);
    }
    const bool listCame =
        co_await GetGamePage(link.transport, state.baseUrl + "build.php?gid=0", state.dorf1Url, page);
    if (listCame) {
        show.showNewBuildings(v, ReadNewBuildings(state, v, page, ctx.log));
    }
    RenewCurrentVillageLacks(state);
}

// The outcome from the resource page, which tells what is in progress.
OutcomeAndWait DecideFromResourcePage(const GameState& state, const std::string& resourcePage, int32_t slot,
                                      const BuildPageOffer& offer) {
    const ConstructionInfo inProgress = ReadConstruction(state, resourcePage, 0);
    int32_t slotWoodCost = 0;
    double slotWaitTime = 0;
    const int current = state.currentVillage;
    if (current >= 0 && static_cast<size_t>(current) < state.villages.size()) {
        slotWoodCost = state.villages[current].towns[slot].cost[0];
        slotWaitTime = state.villages[current].towns[slot].waitTime;
    }
    return DecideFromInProgress(offer.earlier, slot, offer.newBuildingWait, slotWoodCost, slotWaitTime,
                                inProgress);
}

}  // namespace

Task<ConstructionAttempt> StartConstruction(Context& ctx, ServerLink& link, VillageShow& show, int v,
                                            std::string& queue) {
    GameState& state = ctx.state;
    ConstructionAttempt attempt;
    if (v < 0 || static_cast<size_t>(v) >= state.villages.size()) {
        attempt.outcome = BuildOutcome::QueueError;
        co_return attempt;
    }
    const QueueItem head = HeadItem(queue);
    switch (head.kind) {
        case QueueItemKind::None:
            attempt.outcome = BuildOutcome::QueueFinished;
            show.showVillageViews();
            co_return attempt;
        case QueueItemKind::Auto:
            attempt.consumed = RemoveHeadItem(queue);
            attempt.outcome = BuildOutcome::SwitchToAuto;
            co_return attempt;
        case QueueItemKind::Invalid:
            attempt.outcome = BuildOutcome::QueueError;
            co_return attempt;
        case QueueItemKind::Slot:
        case QueueItemKind::NewBuilding:
            break;
    }

    attempt.slot = head.slot;
    const std::string buildPage = state.buildUrl + std::to_string(head.slot);
    std::string page;
    const bool buildPageCame = co_await GetGamePage(link.transport, buildPage, state.dorf1Url, page);
    if (!buildPageCame) {
        // Without the building page nothing can be decided; the item stays for the retry.
        attempt.outcome = BuildOutcome::PageFailed;
        show.showVillageViews();
        co_return attempt;
    }
    BuildPageOffer offer = ReadOffer(state, v, head, page);
    if (offer.earlier == BuildOutcome::NotInList) {
        attempt.consumed = RemoveHeadItem(queue);
    }
    if (!offer.constructionLink.empty()) {
        co_await StartAndReread(ctx, link, show, v, head.slot, offer.constructionLink);
        offer.earlier = BuildOutcome::Started;
        attempt.consumed = RemoveHeadItem(queue);
    }

    const bool progressCame = co_await GetGamePage(link.transport, state.dorf1Url, buildPage, page);
    if (!progressCame) {
        // What is in progress is unknown: a consumed item keeps its outcome and the village looks
        // again soon; otherwise the attempt decided nothing.
        attempt.outcome = offer.earlier.value_or(BuildOutcome::PageFailed);
        attempt.wait = kUnknownCostWait;
        show.showVillageViews();
        co_return attempt;
    }
    const OutcomeAndWait decided = DecideFromResourcePage(state, page, head.slot, offer);
    attempt.outcome = decided.outcome;
    attempt.wait = decided.wait;
    show.showVillageViews();
    co_return attempt;
}

}  // namespace velmo::exchange
