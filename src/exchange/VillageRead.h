#pragma once

#include <string>

#include "exchange/VillageShow.h"
#include "util/Task.h"

namespace velmo::util {
struct Context;
}  // namespace velmo::util

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::exchange {

// The village pages read from the server into the records, as coroutines on the window's loop.
// Every page goes through the game-page rule: one that does not come, or comes as the login form,
// is not read.

// How a village re-read ended.
enum class VillageRead {
    Done,
    LoginFailed,  // the session had ended and the re-login failed: nothing was read
    PageFailed,   // a page did not come, or came as the login form: the rest was not read
};

// The centre page the caller fetched, read into village v's record; when the centre leaves slot 40
// empty, its building page is fetched and read too (a failed fetch reads as an empty page).
// `centrePage` must outlive the task.
util::Task<void> ReadCentrePage(util::Context& ctx, session::ServerLink& link, int v,
                                const std::string& centrePage);

// Re-reads village v: its resource page (logging in again when it shows the login form), the
// switch to the village, resources, fields, centre and the new-building list, each shown as it
// is read. A page that does not come, or comes as the login form, ends the re-read before any
// reader sees it.
util::Task<VillageRead> RereadVillage(util::Context& ctx, session::ServerLink& link, VillageShow& show,
                                      int v);

// The lack and wait of every slot of the village the server shows, from its stock now.
void RenewCurrentVillageLacks(util::GameState& state);

}  // namespace velmo::exchange
