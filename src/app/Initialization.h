#pragma once

#include <string>
#include <string_view>

#include "construction/BuildView.h"
#include "troops/FarmView.h"
#include "util/Task.h"

class BuildAutomation;
class FarmAutomation;
struct Context;
struct GameState;
struct ServerLink;

// What the Initialization shows and reads of the window besides what the features show: the
// server name, the profile, the village pages it makes, their captions and stored options.
class InitializationView : public virtual BuildView, public virtual FarmView {
public:
    virtual std::string serverName() const = 0;
    // Shows the profile text, whose carriage returns separate its lines.
    virtual void showProfile(std::string_view text) = 0;
    // Replaces the village pages of an earlier Initialization by one page per village (village 0
    // keeps the window's own page). False, and nothing changed, for a count below 1.
    virtual bool makeVillagePages(int villageCount) = 0;
    virtual void setVillageCaption(int v, std::string_view name) = 0;
    // Fills the pages' queue and proportion edits from the option file.
    virtual void readOptions() = 0;
};

// The largest village count a profile may claim. A page claiming more is not believed, since
// every village gets its own page of controls.
inline constexpr int kMaxVillages = 1000;

// The server addresses from the server name: "http://" + name + "/" and the pages below it.
// A name that already starts with "http://" or "https://" keeps its scheme.
void BuildServerAddresses(GameState& state, std::string_view serverName);

// Reads the whole account: login, profile, village list, one page per village filled from the
// stored options, every village's resources, fields, centre, new buildings and troops, and the
// views; then switches the features' timers on. `build` gets one stopped task per village and
// `farm` an empty farm list; either may be null (then it is left out). Ends early, with its log
// line, when the login or a resource or centre page fails, when the profile yields no villages, or
// when the program is closing. Returns whether it ran to the end. The caller holds the exchange
// guard.
Task<bool> RunInitialization(Context& ctx, ServerLink& link, InitializationView& view, BuildAutomation* build,
                             FarmAutomation* farm);

// "Инфа об игроке": reads the profile again, with its re-login rule, and shows it.
Task<void> RefreshProfile(Context& ctx, ServerLink& link, InitializationView& view);
