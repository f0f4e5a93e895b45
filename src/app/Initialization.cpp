#include "app/Initialization.h"

#include <chrono>

#include "exchange/VillageRead.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "features/TroopView.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "session/Pause.h"
#include "session/ServerLink.h"
#include "util/Clock.h"
#include "util/Random.h"

namespace velmo::app {

using util::Context;
using util::EventLog;
using util::GameState;
using util::NoteCutName;
using util::Task;
using util::Village;
using namespace pages;
using namespace session;
using exchange::ReadCentrePage;
using features::BuildAutomation;
using features::FarmAutomation;
using features::VillageButton;

void BuildServerAddresses(GameState& state, std::string_view serverName) {
    std::string base(serverName);
    if (!base.starts_with("http://") && !base.starts_with("https://")) {
        base = "http://" + base;
    }
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    state.baseUrl = base;
    state.dorf1Url = base + "dorf1.php";
    state.dorf2Url = base + "dorf2.php";
    state.buildUrl = base + "build.php?id=";
    state.loginUrl = base + "login.php";
    state.a2bUrl = base + "a2b.php";
}

namespace {

void NoteCutProfileNames(EventLog& log, const util::Tuser_info& info) {
    for (const std::string* name : {&info.name, &info.tribe, &info.alliance}) {
        NoteCutName(log, *name);
    }
}

// Logs in, fetches the resource page into `resourcePage`, reads the profile and shows it. False
// (after its log line) when the login or the resource page fails or the program is closing.
Task<bool> SignIn(Context& ctx, ServerLink& link, InitializationView& view, std::string& resourcePage) {
    GameState& state = ctx.state;
    EventLog& log = ctx.log;
    Transport& transport = link.transport;
    std::string loginAnswer;
    const LoginOutcome loggedIn = co_await Login(transport, state, link.settings(), log, loginAnswer);
    session::RecordLogin(log, util::JournalKind::Login, loggedIn);
    if (!loggedIn) {
        // Users search the log for the first line; the second tells them what to mend.
        log.LogLine("Залогинится не получилось (((");
        const std::string reason = LoginFailureReason(loggedIn);
        if (!reason.empty()) {
            log.LogLine(reason);
        }
        co_return false;
    }
    log.LogLine("Логин успешен");

    const bool resourcePageCame =
        co_await transport.GetPageAsync(state.dorf1Url, state.loginUrl, resourcePage);
    if (!resourcePageCame) {
        log.LogLine("Ошибка загрузки dorf1.php");
        co_return false;
    }
    state.currentVillage = 0;
    state.profileUrl = state.baseUrl + ProfileLink(resourcePage);

    std::string profilePage;
    co_await transport.GetPageAsync(state.profileUrl, state.dorf1Url, profilePage);
    ReadProfile(profilePage, state.userInfo);
    NoteCutProfileNames(log, state.userInfo);
    view.showProfile(ProfileText(state.userInfo));
    co_return !link.pump.closing();
}

// One record and one page per village of the profile, named by the village list of the resource
// page, the pages filled from the stored options. False (after its log line) when the profile's
// count cannot be right.
bool MakeVillages(Context& ctx, InitializationView& view, const std::string& resourcePage,
                  BuildAutomation* build, FarmAutomation* farm) {
    GameState& state = ctx.state;
    // Every village gets its own page of controls, so a count that cannot be right stops here,
    // before any record or page is made.
    const int count = state.userInfo.villageTotal;
    if (count < 1 || count > kMaxVillages) {
        ctx.log.LogLine("Не удалось узнать число деревень из профиля игрока (" + std::to_string(count) +
                        "), инициализация остановлена");
        return false;
    }
    state.villageCount = count;
    state.villages.assign(count, Village{});
    ReadVillageList(resourcePage, state.villages, count);
    for (const Village& village : state.villages) {
        NoteCutName(ctx.log, village.name);
    }

    if (farm != nullptr) {
        farm->ClearFarmTasks();
    }
    if (build != nullptr) {
        build->ResetTasks(count);
    }
    view.makeVillagePages(count);
    // The stored options go into the pages as soon as they exist, named by the village list: from
    // here on every edit the user makes is the village's own and is saved, also when the sequence
    // ends early, and nothing the user types during the sequence is overwritten at its end.
    view.readOptions();
    return true;
}

// Destroys the pages of an earlier Initialization and makes the pages of villages 1 and on.
// Destroying or making a page takes milliseconds, so the window goes back to its event loop
// whenever it has been busy with pages for kPageBatch: it answers the user and repaints, and the
// widgets' own queued work is done while there is little of it. False when the program is closing
// meanwhile.
//
// The batch is timed on the steady clock, not the program's clock: what it bounds is how long the
// window is busy, and a clock that runs faster (a test's or a benchmark's) would cut it to one page
// per turn, each laying out and repainting the window.
Task<bool> MakeVillagePages(Context& ctx, ServerLink& link, InitializationView& view) {
    // Short enough that a batch and the layout and paint after it (about as long again with 1000 tabs)
    // stay well inside 20 ms on a slower or busier machine.
    constexpr auto kPageBatch = std::chrono::milliseconds(4);
    auto batchStart = std::chrono::steady_clock::now();
    int v = 1;
    while (true) {
        if (!view.deleteOldPage()) {
            if (v >= ctx.state.villageCount) {
                break;
            }
            view.makeVillagePage(v);
            ++v;
        }
        if (std::chrono::steady_clock::now() - batchStart >= kPageBatch) {
            const bool goOn = co_await Pause(0, ctx.clock, link.pump.closingSignal());
            if (!goOn) {
                co_return false;
            }
            batchStart = std::chrono::steady_clock::now();
        }
    }
    co_return true;
}

// Village j's pages: the switch, resources and fields, centre, new buildings and troops, with the
// pauses between. False (after its log line) when a resource or centre page fails or the program
// is closing.
Task<bool> ReadVillage(Context& ctx, ServerLink& link, InitializationView& view, int j) {
    GameState& state = ctx.state;
    EventLog& log = ctx.log;
    Transport& transport = link.transport;
    std::string page;
    if (state.villageCount != 1) {
        // The settings are read at every login: the user may edit them during the pauses.
        co_await SwitchVillage(transport, state, j, state.dorf1Url, link.settings(), log, page);
    }
    // A session that ended meanwhile answers with the login form, which no reader must take for
    // the village's page.
    const bool resourcePageCame = co_await GetGamePage(transport, state.dorf1Url, state.loginUrl, page);
    if (!resourcePageCame) {
        log.LogLine("Ошибка загрузки dorf1.php");
        co_return false;
    }
    state.villages[j].name = ReadVillageName(page);
    NoteCutName(log, state.villages[j].name);
    view.villageNamed(j);
    // The tab shows the village the server shows, which is village j when the switch worked.
    view.setVillageCaption(j, state.villages[state.currentVillage].name);

    log.LogLine("Получение списка ферм...");
    if (ReadResources(page, state.villages[j].resources, state.resStamp, ctx.clock)) {
        view.showResources(j);
        log.Sample(state.villages[j], j);
    }
    ReadResourceFields(state, j, page, ctx.costs, log);
    co_await Pause(300, ctx.clock, link.pump.closingSignal());
    if (link.pump.closing()) {
        co_return false;
    }

    log.LogLine("Получение списка зданий центра деревни...");
    const bool centreCame = co_await GetGamePage(transport, state.dorf2Url, state.dorf1Url, page);
    if (!centreCame) {
        log.LogLine("Ошибка загрузки dorf2.php");
        co_return false;
    }
    co_await ReadCentrePage(ctx, link, j, page);
    co_await Pause(300, ctx.clock, link.pump.closingSignal());
    if (link.pump.closing()) {
        co_return false;
    }

    log.LogLine("Проверка возможности создания новых зданий...");
    co_await transport.GetPageAsync(state.baseUrl + "build.php?gid=0", state.dorf1Url, page);
    view.showNewBuildings(j, ReadNewBuildings(state, j, page, log));

    log.LogLine("Получение инфы об армии");
    co_await transport.GetPageAsync(state.a2bUrl, state.dorf2Url, page);
    ReadTroops(page, state.villages[j]);
    view.showTroops(j);
    co_return !link.pump.closing();
}

}  // namespace

Task<bool> RunInitialization(Context& ctx, ServerLink& link, InitializationView& view, BuildAutomation* build,
                             FarmAutomation* farm) {
    GameState& state = ctx.state;
    ctx.random.seed(static_cast<uint64_t>(ctx.clock.now() * 86400000.0) ^
                    static_cast<uint64_t>(ctx.clock.monotonicMs()));
    BuildServerAddresses(state, view.serverName());

    std::string resourcePage;
    const bool signedIn = co_await SignIn(ctx, link, view, resourcePage);
    if (!signedIn || !MakeVillages(ctx, view, resourcePage, build, farm)) {
        co_return false;
    }
    const bool pagesMade = co_await MakeVillagePages(ctx, link, view);
    if (!pagesMade) {
        co_return false;
    }
    for (int j = 0; j < state.villageCount; ++j) {
        const bool read = co_await ReadVillage(ctx, link, view, j);
        if (!read) {
            co_return false;
        }
    }

    ctx.log.Clear();
    ctx.log.LogLine("Вся информация получена");
    view.showVillageViews();
    view.setButtonEnabled(0, VillageButton::StartBuild, true);
    if (build != nullptr) {
        build->StartTimers();
    }
    if (farm != nullptr) {
        farm->StartTimer();
    }
    link.transport.CloseConnection();
    co_return true;
}

Task<void> RefreshProfile(Context& ctx, ServerLink& link, InitializationView& view) {
    GameState& state = ctx.state;
    EventLog& log = ctx.log;
    std::string profilePage;
    co_await link.transport.GetPageAsync(state.profileUrl, state.dorf1Url, profilePage);
    const ReloginResult relogin =
        co_await ReloginIfNeeded(link.transport, state, link.settings(), log, state.profileUrl,
                                 state.dorf1Url, profilePage, "Ошибка логина");
    if (relogin == ReloginResult::Failed) {
        // The profile is fetched again all the same and read as it comes.
        co_await link.transport.GetPageAsync(state.profileUrl, state.dorf1Url, profilePage);
    }
    ReadProfile(profilePage, state.userInfo);
    NoteCutProfileNames(log, state.userInfo);
    view.showProfile(ProfileText(state.userInfo));
}

}  // namespace velmo::app
