#pragma once

#include <functional>
#include <map>
#include <memory>

// Runs `release` after the benchmarks and before the application object goes, latest first: the
// place to delete a fixture's window, which must not outlive the application.
void AtApplicationEnd(std::function<void()> release);

// The fixture made for `key` (an account size, say) at its first use, kept for the benchmarks
// that follow and released at the application's end.
template <typename Fixture>
Fixture& FixtureFor(int key) {
    static std::map<int, std::unique_ptr<Fixture>> made;
    static bool releaseRegistered = false;
    if (!releaseRegistered) {
        releaseRegistered = true;
        AtApplicationEnd([] { made.clear(); });
    }
    std::unique_ptr<Fixture>& fixture = made[key];
    if (!fixture) {
        fixture = std::make_unique<Fixture>(key);
    }
    return *fixture;
}
