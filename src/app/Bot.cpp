#include "app/Bot.h"

#include "app/Initialization.h"
#include "app/Wiring.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "features/Journal.h"
#include "features/TaskResume.h"
#include "shell/Form1.h"

namespace velmo::app {

using features::BuildAutomation;
using features::FarmAutomation;
using session::ExchangeHold;
using session::kClosingAbortLine;
using session::kExchangeBusyLine;
using session::QtEventPump;
using session::Transport;
using shell::TForm1;
using util::Task;

Bot::Bot(TForm1& window)
    : form(window),
      windowView(window),
      pump(std::make_unique<QtEventPump>()),
      client(std::make_unique<Transport>(window.eventLog(), *pump)),
      serverLink{*client, exchangeGuard, *pump,
                 [this] { return features::LoginSettingsOf(form.settingsModel().settings()); }},
      build(std::make_unique<BuildAutomation>(window.context(), serverLink, windowView)),
      farm(std::make_unique<FarmAutomation>(window.context(), serverLink, windowView, *build)),
      resume(std::make_unique<features::TaskResume>(
          window.context(), window.account(), *build, *farm,
          [this] { return form.settingsModel().settings().resumeTasks; })),
      events(std::make_unique<features::Journal>(window.eventLog(), window.context().clock)) {
    // The journal never stops the program: one that cannot be opened has said so in the log.
    if (events->Open()) {
        form.eventLog().journal = events.get();
        ReportAway();
        events->Start([this] { return form.settingsModel().settings().journalDays; },
                      [this] { return form.isSeen(); });
    }
    QObject::connect(&form, &TForm1::shownFromTray, this, [this] { ReportAway(); });
    WireWindow(form, *this);
    // What runs is kept once more as the window closes, before the log is sealed.
    QObject::connect(&form, &TForm1::closeStarted, this, [this] { resume->Stop(); });
    // Waits on the loop end at once when the window closes, so every exchange winds down. The
    // exchange that runs then says once that the close ended it; whatever it would log as it
    // unwinds (an aborted transfer, a page that did not come) would blame the server.
    QObject::connect(&form, &TForm1::closeStarted, this, [this] {
        if (exchangeGuard.held()) {
            form.LogLine(kClosingAbortLine);
        }
        form.eventLog().Seal();
        pump->SetClosing();
        events->Close();
        form.eventLog().journal = nullptr;
    });
}

Bot::~Bot() {
    form.eventLog().journal = nullptr;
}

void Bot::ReportAway() {
    if (!events->isOpen()) {
        return;
    }
    if (const std::optional<double> since = events->lastShown()) {
        form.LogAndNotify(features::AwaySummaryLine(events->SummarySince(*since)));
    }
}

Task<void> Bot::StartClick() {
    ExchangeHold hold(exchangeGuard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        co_return;
    }
    // The sign-in uses the settings as they are now: the title says whose account it is.
    form.ShowAccount();
    const bool read =
        co_await RunInitialization(form.context(), serverLink, windowView, build.get(), farm.get());
    if (read) {
        resume->ResumeAfterInitialization();
    }
}

Task<void> Bot::Button3Click() {
    ExchangeHold hold(exchangeGuard);
    if (!hold) {
        form.LogLine(kExchangeBusyLine);
        co_return;
    }
    co_await RefreshProfile(form.context(), serverLink, windowView);
}

}  // namespace velmo::app
