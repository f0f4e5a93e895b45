#pragma once

#include <memory>

#include <QObject>

#include "app/WindowView.h"
#include "session/ServerLink.h"

class BuildAutomation;
class FarmAutomation;
class TForm1;

// The automation behind the window: the transport with its cookie store, the one-exchange guard,
// the event pump, the features (construction and troops) and the window's view of them. Making it
// wires the window's commands and the features' timers to the features (Wiring.cpp); the
// connections end with this object. Lives as long as the window; create it after the application
// object.
class Bot : public QObject {
public:
    explicit Bot(TForm1& form);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // "Инициализация": reads the whole account; refused while another exchange runs.
    Task<void> StartClick();
    // "Инфа об игроке".
    Task<void> Button3Click();

    ServerLink& link() { return serverLink; }
    BuildAutomation& building() { return *build; }
    FarmAutomation& farming() { return *farm; }
    Transport& transport() { return *client; }
    ExchangeGuard& guard() { return exchangeGuard; }
    WindowView& view() { return windowView; }

private:
    TForm1& form;
    WindowView windowView;
    std::unique_ptr<QtEventPump> pump;
    std::unique_ptr<Transport> client;
    ExchangeGuard exchangeGuard;
    ServerLink serverLink;
    std::unique_ptr<BuildAutomation> build;
    std::unique_ptr<FarmAutomation> farm;
};

// The account and proxy as the settings page holds them now.
LoginSettings LoginSettingsFromForm(const TForm1& form);
