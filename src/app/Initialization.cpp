#include "app/Initialization.h"

#include "construction/BuildAutomation.h"
#include "pages/Fields.h"
#include "pages/Profile.h"
#include "pages/Resources.h"
#include "pages/Troops.h"
#include "pages/VillageCentre.h"
#include "session/ServerLink.h"
#include "troops/FarmAutomation.h"
#include "troops/TroopView.h"
#include "util/Clock.h"
#include "util/Random.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void BuildServerAddresses(GameState& state, std::string_view serverName) {
    std::string base(serverName);
    if (!StartsWith(base, "http://") && !StartsWith(base, "https://")) {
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

bool RunInitialization(Context& ctx, ServerLink& link, InitializationView& view, BuildAutomation* build,
                       FarmAutomation* farm) {
    GameState& state = ctx.state;
    EventLog& log = ctx.log;
    Transport& transport = link.transport;
    const Clock& clock = ctx.clock;
    const PageFetch fetch = [&transport, &link](const std::string& url, const std::string& referer) {
        return RunToEnd(FetchGamePage(transport, url, referer), link.pump);
    };
    const auto closing = [&link] { return link.pump.closing(); };

    ctx.random.seed(static_cast<uint64_t>(clock.now() * 86400000.0) ^
                    static_cast<uint64_t>(clock.monotonicMs()));
    BuildServerAddresses(state, view.serverName());

    if (!RunToEnd(Login(transport, state, link.loginSettings(), log), link.pump)) {
        log.LogLine("Залогинится не получилось (((");
        return false;
    }
    log.LogLine("Логин успешен");

    if (!transport.GetPage(state.dorf1Url, state.loginUrl, state.pageText)) {
        log.LogLine("Ошибка загрузки dorf1.php");
        return false;
    }
    state.currentVillage = 0;
    state.profileUrl = state.baseUrl + ProfileLink(state.pageText);

    std::string profilePage;
    transport.GetPage(state.profileUrl, state.dorf1Url, profilePage);
    ReadProfile(profilePage, state.userInfo);
    view.showProfile(ProfileText(state.userInfo));
    if (closing()) {
        return false;
    }

    // Every village gets its own page of controls, so a count that cannot be right stops here,
    // before any record or page is made.
    const int count = state.userInfo.villageTotal;
    if (count < 1 || count > kMaxVillages) {
        log.LogLine("Не удалось узнать число деревень из профиля игрока (" + std::to_string(count) +
                    "), инициализация остановлена");
        return false;
    }
    state.villageCount = count;
    state.villages.assign(count, Village{});
    ReadVillageList(state.pageText, state.villages, count);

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

    for (int j = 0; j < count; ++j) {
        if (count != 1) {
            // The settings are read at every login: the user may edit them during the pauses.
            RunToEnd(SwitchVillage(transport, state, j, state.dorf1Url, link.loginSettings(), log),
                     link.pump);
        }
        // A session that ended meanwhile answers with the login form, which no reader must take
        // for the village's page.
        if (!RunToEnd(GetGamePage(transport, state.dorf1Url, state.loginUrl, state.pageText), link.pump)) {
            log.LogLine("Ошибка загрузки dorf1.php");
            return false;
        }
        state.villages[j].name = ReadVillageName(state.pageText);
        // The tab shows the village the server shows, which is village j when the switch worked.
        view.setVillageCaption(j, state.villages[state.currentVillage].name);

        log.LogLine("Получение списка ферм...");
        if (ReadResources(state.pageText, state.villages[j].resources, state.resStamp, clock)) {
            view.showResources();
        }
        ReadResourceFields(state, j, state.pageText, ctx.costs, log);
        Delay(300, clock, link.pump);
        if (closing()) {
            return false;
        }

        log.LogLine("Получение списка зданий центра деревни...");
        if (!RunToEnd(GetGamePage(transport, state.dorf2Url, state.dorf1Url, state.pageText), link.pump)) {
            log.LogLine("Ошибка загрузки dorf2.php");
            return false;
        }
        ReadVillageCentre(state, j, state.pageText, ctx.costs, fetch);
        Delay(300, clock, link.pump);
        if (closing()) {
            return false;
        }

        log.LogLine("Проверка возможности создания новых зданий...");
        transport.GetPage(state.baseUrl + "build.php?gid=0", state.dorf1Url, state.pageText);
        view.showNewBuildings(j, ReadNewBuildings(state, j, state.pageText));

        log.LogLine("Получение инфы об армии");
        transport.GetPage(state.a2bUrl, state.dorf2Url, state.pageText);
        ReadTroops(state.pageText, state.villages[j]);
        ShowTroops(view, state, j);
        if (closing()) {
            return false;
        }
    }

    log.Clear();
    log.LogLine("Вся информация получена");
    view.showVillageViews();
    view.setButtonEnabled(0, kStartBuildButton, true);
    if (build != nullptr) {
        build->StartTimers();
    }
    if (farm != nullptr) {
        farm->StartTimer();
    }
    transport.CloseConnection();
    return true;
}

void RefreshProfile(Context& ctx, ServerLink& link, InitializationView& view) {
    GameState& state = ctx.state;
    EventLog& log = ctx.log;
    std::string profilePage;
    link.transport.GetPage(state.profileUrl, state.dorf1Url, profilePage);
    const ReloginResult relogin =
        RunToEnd(ReloginIfNeeded(link.transport, state, link.loginSettings(), log, state.profileUrl,
                                 state.dorf1Url, profilePage, "Ошибка логина"),
                 link.pump);
    if (relogin == ReloginResult::Failed) {
        // The profile is fetched again all the same and read as it comes.
        link.transport.GetPage(state.profileUrl, state.dorf1Url, profilePage);
    }
    ReadProfile(profilePage, state.userInfo);
    view.showProfile(ProfileText(state.userInfo));
}
