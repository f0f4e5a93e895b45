#pragma once

#include <functional>
#include <string_view>

#include "session/EventPump.h"
#include "session/ExchangeGuard.h"
#include "session/Login.h"
#include "session/Transport.h"

namespace velmo::session {

// What an operation needs to talk to the server: the transport with its cookies, the one-exchange
// guard, the pump whose closing ends every wait, and the account and proxy as
// the settings page holds them at the moment of the call (they are read anew at every login).
struct ServerLink {
    Transport& transport;
    ExchangeGuard& guard;
    EventPump& pump;
    std::function<LoginSettings()> loginSettings;

    // The account and proxy now; empty when the link has no settings to read.
    LoginSettings settings() const { return loginSettings ? loginSettings() : LoginSettings{}; }
};

// The log line of an exchange ended by the program's closing.
inline constexpr std::string_view kClosingAbortLine = "Прервано: программа закрывается";

// The log line of a server command refused because another exchange is running.
inline constexpr std::string_view kExchangeBusyLine = "Идёт обмен с сервером, команда не выполнена";

}  // namespace velmo::session
