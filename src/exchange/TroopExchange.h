#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "troops/TroopFields.h"
#include "util/Task.h"

namespace velmo::util {
struct Context;
}  // namespace velmo::util

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::exchange {

// What the troop exchanges ask of the window.
class TroopExchangeView {
public:
    virtual ~TroopExchangeView() = default;
    // Village v's troop counts have just been read into the game state.
    virtual void TroopsRead(int v) = 0;
};

// The exchanges on a2b.php: reading a village's troops, the probe of a farm target and the
// two-step send. They report by log lines only. The caller holds the exchange guard for their whole
// length; the window goes on handling its events during their waits, so whatever the user changes
// meanwhile must be checked again after them. A close during a pause ends the exchange.
class TroopExchange {
public:
    // Lives no longer than the context, the link and the view it is given.
    TroopExchange(util::Context& context, session::ServerLink& serverLink, TroopExchangeView& shown);

    // Fetches the troop page into `page` with the re-login rule; false (after the log lines) when
    // the page cannot be used. `fetchFailure` is logged when the fetch fails, `reloginFailure`
    // when a needed login fails. `page` must outlive the task.
    util::Task<bool> FetchTroopPage(std::string& page, std::string fetchFailure, std::string reloginFailure);

    // Reads village v's troop page into its troop table, and tells the view. False after the log
    // lines when the page could not be had.
    util::Task<bool> ReadVillageTroops(int v);

    // The first step of the sending form for village v's troops to `target`, without the second
    // step that would send them: `answer` gets the server's confirmation page. False after its log
    // line when the troop page or the post failed or the program is closing.
    util::Task<bool> PostFirstStep(int v, troops::FieldList troopFields, troops::FormTarget target,
                                   std::string& answer);

    // The two-step send of village v's troops of `taskText` to (x, y). The answer to the second
    // step is not examined: every call that gets that far counts as a send made.
    util::Task<void> SendTroops(int v, int32_t x, int32_t y, std::string taskText);

    // Waits `ms`; false when the program or the window is closing, and the exchange must end.
    util::Task<bool> PauseUnlessClosing(unsigned ms);

private:
    // The log lines of OpenTroopPage's failures: the fetch's and the re-login's as FetchTroopPage
    // takes them, and what is left undone when the page is not village v's.
    struct TroopPageFailure {
        std::string_view fetch;
        std::string_view relogin;
        std::string_view skipped;
    };

    // Makes village v the one the server shows, when the account has more than one (the switch
    // asked with `referer`), and fetches the troop page as FetchTroopPage does. False after one
    // log line when the switch failed or the page marks another village as the one shown: nothing
    // of another village is read or sent.
    util::Task<bool> OpenTroopPage(int v, std::string referer, std::string& page, TroopPageFailure failure);

    util::Context& ctx;
    session::ServerLink& link;
    TroopExchangeView& view;
};

}  // namespace velmo::exchange
