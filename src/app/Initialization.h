#pragma once

#include <functional>
#include <string>
#include <string_view>

class TForm1;
struct GameState;
struct ServerLink;

// The parts of the automation the Initialization sets up; each comes from its own subsystem.
struct InitializationHooks {
    std::function<void()> clearFarmTasks;
    std::function<void(int villageCount)> resetBuildTasks;
    std::function<void()> startTimers;
};

// The largest village count a profile may claim. A page claiming more is not believed, since
// every village gets its own page of controls.
inline constexpr int kMaxVillages = 1000;

// The server addresses from the server name: "http://" + name + "/" and the pages below it.
// A name that already starts with "http://" or "https://" keeps its scheme.
void BuildServerAddresses(GameState& state, std::string_view serverName);

// Reads the whole account: login, profile, village list, one page per village filled from the
// stored options, every village's resources, fields, centre, new buildings and troops, and the
// views; then switches
// the timers on. Ends early, with its log line, when the login or a resource or centre page
// fails, when the profile yields no villages, or when the program is closing. Returns whether it
// ran to the end. The caller holds the exchange guard.
bool RunInitialization(TForm1& form, ServerLink& link, const InitializationHooks& hooks);

// "Инфа об игроке": reads the profile again, with its re-login rule, and shows it.
void RefreshProfile(TForm1& form, ServerLink& link);
