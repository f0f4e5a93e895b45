#pragma once

#include <memory>

#include <QObject>

#include "app/WindowView.h"
#include "session/ServerLink.h"

namespace velmo::features {
class BuildAutomation;
class FarmAutomation;
class Journal;
class TaskResume;
}  // namespace velmo::features

namespace velmo::shell {
class TForm1;
}  // namespace velmo::shell

namespace velmo::app {

// The automation behind the window: the transport with its cookie store, the one-exchange guard,
// the event pump, the features (construction and troops), the journal and the window's view of
// them. Making it
// wires the window's commands and the features' timers to the features (Wiring.cpp); the
// connections end with this object. Lives as long as the window; create it after the application
// object.
class Bot : public QObject {
public:
    explicit Bot(shell::TForm1& form);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // "Инициализация": reads the whole account; refused while another exchange runs.
    util::Task<void> StartClick();
    // "Инфа об игроке".
    util::Task<void> Button3Click();
    // "Пока вас не было": what the journal holds since the window was last shown, as one line in
    // the log and a tray message. Nothing when the journal never saw the window shown.
    void ReportAway();

    session::ServerLink& link() { return serverLink; }
    features::BuildAutomation& building() { return *build; }
    features::FarmAutomation& farming() { return *farm; }
    features::TaskResume& tasksKept() { return *resume; }
    features::Journal& journal() { return *events; }
    session::Transport& transport() { return *client; }
    session::ExchangeGuard& guard() { return exchangeGuard; }
    WindowView& view() { return windowView; }

private:
    shell::TForm1& form;
    WindowView windowView;
    std::unique_ptr<session::QtEventPump> pump;
    std::unique_ptr<session::Transport> client;
    session::ExchangeGuard exchangeGuard;
    session::ServerLink serverLink;
    std::unique_ptr<features::BuildAutomation> build;
    std::unique_ptr<features::FarmAutomation> farm;
    std::unique_ptr<features::TaskResume> resume;
    std::unique_ptr<features::Journal> events;
};

}  // namespace velmo::app
