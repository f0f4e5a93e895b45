#include "app/Bot.h"

#include <QTimer>

#include "app/Initialization.h"
#include "construction/BuildAutomation.h"
#include "shell/Form1.h"
#include "troops/FarmAutomation.h"

// The Qt pump that also ends waits once the window has started closing, so an operation
// interrupted by a close returns at once instead of starting further exchanges.
class Bot::Pump : public QtEventPump {
public:
    explicit Pump(const TForm1& window) : form(window) {}
    bool closing() const override { return form.closing() || QtEventPump::closing(); }

private:
    const TForm1& form;
};

LoginSettings LoginSettingsFromForm(const TForm1& form) {
    const Settings settings = form.SettingsFromFields();
    LoginSettings login;
    login.userName = settings.userName;
    login.password = settings.userPassword;
    login.proxyUse = settings.proxyUse;
    login.proxyAddress = settings.proxyAdress;
    login.proxyPort = settings.proxyPort;
    login.proxyUser = settings.proxyUser;
    login.proxyPassword = settings.proxyPassword;
    return login;
}

Bot::Bot(TForm1& window)
    : form(window),
      pump(std::make_unique<Pump>(window)),
      client(std::make_unique<Transport>(window.eventLog(), *pump)),
      serverLink{*client, exchangeGuard, *pump, [this] { return LoginSettingsFromForm(form); }},
      build(std::make_unique<BuildAutomation>(window, serverLink)) {
    BuildTaskHooks buildHooks;
    buildHooks.isRunning = [this](int v) { return build->isRunning(v); };
    buildHooks.stopBuildClick = [this](int v) { build->StopBuildClick(v); };
    buildHooks.startBuildClick = [this](int v) { build->StartBuildClick(v); };
    farm = std::make_unique<FarmAutomation>(window, serverLink, buildHooks);
    build->Wire();
    farm->Wire();
    form.setStartHandler([this] { StartClick(); });
    form.setButton3Handler([this] { Button3Click(); });
}

Bot::~Bot() = default;

void Bot::StartClick() {
    ExchangeHold hold(exchangeGuard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        return;
    }
    InitializationHooks hooks;
    hooks.clearFarmTasks = [this] { farm->ClearFarmTasks(); };
    hooks.resetBuildTasks = [this](int villageCount) { build->ResetTasks(villageCount); };
    hooks.startTimers = [this] {
        form.ResTimer->start();
        form.BuildTimer->setInterval(1000);
        form.BuildTimer->start();
        form.FarmTimer->start();
    };
    RunInitialization(form, serverLink, hooks);
}

void Bot::Button3Click() {
    ExchangeHold hold(exchangeGuard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        return;
    }
    RefreshProfile(form, serverLink);
}
