/*
 * Reads a village's pages from the server into its record in the game state. RereadVillage uses a
 * first page to learn whether the session still holds, makes the village the current one, and then
 * takes resources, fields, centre and new-building list in turn. The stock comes first because the
 * lacks and waits are computed from it. A page that fails ends the run, and what was read before
 * it stays in the record.
 */
#include "exchange/VillageRead.h"

#include <string>

#include "construction/BuildQueue.h"
#include "pages/Fields.h"
#include "pages/Resources.h"
#include "pages/VillageCentre.h"
#include "session/ServerLink.h"
#include "util/Context.h"

namespace velmo::exchange {

using util::Context;
using util::GameState;
using util::Task;
using util::town;
using namespace pages;
using namespace session;
using construction::kLastSlot;

namespace {

constexpr const char* kReloginFailedLine = "Ошибка повторного логина!!!";

// Slots count from 1, so towns[0] is left alone. Each slot's stored cost is compared with the
// village's stock, and the lack and wait are overwritten through the reference.
void RenewLacks(GameState& state, int v) {
    for (int slot = 1; slot <= kLastSlot; ++slot) {
        town& t = state.villages[v].towns[slot];
        ComputeLack(state, v, t.cost, t.lack, t.waitTime);
    }
}

}  // namespace

Task<void> ReadCentrePage(Context& ctx, ServerLink& link, int v, const std::string& centrePage) {
    GameState& state = ctx.state;
    ReadVillageCentre(state, v, centrePage, ctx.costs);
    // The centre page must already be in the record here, because this test looks at the record
    // and not at the page text.
    if (NeedsSlot40Page(state, v)) {
        const std::string buildingPage =
            co_await FetchGamePage(link.transport, state.buildUrl + "40", state.dorf2Url);
        ReadSlot40Page(state, v, buildingPage);
    }
}

void RenewCurrentVillageLacks(GameState& state) {
    const int current = state.currentVillage;
    if (current >= 0 && static_cast<size_t>(current) < state.villages.size()) {
        RenewLacks(state, current);
    }
}

Task<VillageRead> RereadVillage(Context& ctx, ServerLink& link, VillageShow& show, int v) {
    GameState& state = ctx.state;
    if (v < 0 || static_cast<size_t>(v) >= state.villages.size()) {
        // An index outside the records ends as Done, so Done does not prove that the village
        // exists.
        co_return VillageRead::Done;
    }
    // Copied once, so the re-login and the switch work with the same settings even if the user
    // edits them during the waits.
    const LoginSettings settings = link.settings();
    std::string page;
    const bool resourcePageCame = co_await link.transport.GetPageAsync(state.dorf1Url, state.dorf2Url, page);
    if (!resourcePageCame) {
        co_return VillageRead::PageFailed;
    }
    // After a re-login the next fetches read the pages anew; this one is not fetched again.
    const ReloginResult relogin =
        co_await ReloginIfNeeded(link.transport, state, settings, ctx.log, state.dorf1Url, state.dorf2Url,
                                 page, kReloginFailedLine, ReloginRefetch::No);
    if (relogin == ReloginResult::Failed) {
        co_return VillageRead::LoginFailed;
    }
    if (state.villageCount > 1) {
        // The switch's own result is not used; state.currentVillage decides below whether the
        // village was reached.
        co_await SwitchVillage(link.transport, state, v, state.dorf1Url, settings, ctx.log, page);
        // Without the switch the server shows another village, whose pages must not be read
        // into this one's record.
        if (state.currentVillage != v) {
            co_return VillageRead::PageFailed;
        }
    }

    // The resource page is asked for a second time because the first answer may have been the
    // login form or the page of another village.
    const bool fieldsCame = co_await GetGamePage(link.transport, state.dorf1Url, state.dorf2Url, page);
    if (!fieldsCame) {
        co_return VillageRead::PageFailed;
    }
    if (ReadResources(page, state.villages[v].resources, state.resStamp, ctx.clock)) {
        show.showResources();
        ctx.log.Sample(state.villages[v], v);
    }
    // Runs even when no new stock could be read, and then works from the stock already held. It
    // covers the centre slots as well as the fields.
    RenewLacks(state, v);
    ReadResourceFields(state, v, page, ctx.costs, ctx.log);

    const bool centreCame = co_await GetGamePage(link.transport, state.dorf2Url, state.dorf1Url, page);
    if (!centreCame) {
        co_return VillageRead::PageFailed;
    }
    co_await ReadCentrePage(ctx, link, v, page);

    // The list is the current village's: the server shows that one, whichever the switch reached.
    const bool listCame =
        co_await GetGamePage(link.transport, state.baseUrl + "build.php?gid=0", state.dorf1Url, page);
    if (!listCame) {
        co_return VillageRead::PageFailed;
    }
    const int current = state.currentVillage;
    // With one village no switch was made and currentVillage was not compared with v, so its range
    // is tested before it is used as an index.
    if (current >= 0 && static_cast<size_t>(current) < state.villages.size()) {
        show.showNewBuildings(current, ReadNewBuildings(state, current, page, ctx.log));
    }
    co_return VillageRead::Done;
}

}  // namespace velmo::exchange
