#pragma once

#include <string>
#include <string_view>

#include "features/BuildView.h"
#include "features/FarmView.h"
#include "util/Task.h"

namespace velmo::util {
struct Context;
struct GameState;
}  // namespace velmo::util

namespace velmo::session {
struct ServerLink;
}  // namespace velmo::session

namespace velmo::features {
class BuildAutomation;
class FarmAutomation;
}  // namespace velmo::features

namespace velmo::app {

// What the Initialization shows and reads of the window besides what the features show: the
// server name, the profile, the village pages it makes, their captions and stored options.
class InitializationView : public virtual features::BuildView, public virtual features::FarmView {
public:
    virtual std::string serverName() const = 0;
    // Shows the profile text, whose carriage returns separate its lines.
    virtual void showProfile(std::string_view text) = 0;
    // Replaces the village pages of an earlier Initialization by village 0's, the window's own
    // page, and makes room for one page per village. A count below 1 changes nothing.
    virtual void makeVillagePages(int villageCount) = 0;
    // Takes one of the pages of an earlier Initialization out of the tabs and destroys it; false
    // when none is left. makeVillagePages leaves them in the tabs, no longer any village's.
    virtual bool deleteOldPage() = 0;
    // Makes the page of village v, the first one not made yet, with the options read for it.
    virtual void makeVillagePage(int v) = 0;
    virtual void setVillageCaption(int v, std::string_view name) = 0;
    // Fills the pages' queue and proportion edits from the option file.
    virtual void readOptions() = 0;
    // Village v's name has been read from its own page: its options are looked up under it when
    // they were not yet (a village of its own has no village list that names it earlier).
    virtual void villageNamed(int v) = 0;
};

// The largest village count a profile may claim. A page claiming more is not believed, since
// every village gets its own page of controls.
inline constexpr int kMaxVillages = 1000;

// The server addresses from the server name: "http://" + name + "/" and the pages below it.
// A name that already starts with "http://" or "https://" keeps its scheme.
void BuildServerAddresses(util::GameState& state, std::string_view serverName);

// Reads the whole account: login, profile, village list, one page per village filled from the
// stored options, every village's resources, fields, centre, new buildings and troops, and the
// views; then switches the features' timers on. `build` gets one stopped task per village and
// `farm` an empty farm list; either may be null (then it is left out). Ends early, with its log
// line, when the login or a resource or centre page fails, when the profile yields no villages, or
// when the program is closing. Returns whether it ran to the end. The caller holds the exchange
// guard.
util::Task<bool> RunInitialization(util::Context& ctx, session::ServerLink& link, InitializationView& view,
                                   features::BuildAutomation* build, features::FarmAutomation* farm);

// "Инфа об игроке": reads the profile again, with its re-login rule, and shows it.
util::Task<void> RefreshProfile(util::Context& ctx, session::ServerLink& link, InitializationView& view);

}  // namespace velmo::app
