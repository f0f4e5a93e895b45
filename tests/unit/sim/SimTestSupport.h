#pragma once

// Shared by the game tests of the local server: the sample accounts, loaded into a game whose
// clock stands still until a test moves it.

#include <string>

#include <gtest/gtest.h>

#include "sim/Account.h"
#include "sim/AccountFile.h"
#include "sim/Game.h"

inline std::string AccountPath(const std::string& name) {
    return std::string(SIM_ACCOUNTS_DIR) + "/" + name;
}

// Loads a sample account into `game` (and its credentials into `account`) with a frozen clock.
inline void LoadSample(const std::string& name, sim::Game& game, sim::Account& account) {
    sim::AccountSetup setup;
    std::string error;
    ASSERT_TRUE(sim::ReadAccountFile(AccountPath(name), setup, error)) << error;
    game.clock().Freeze();
    sim::ApplyAccount(setup, account, game);
}

// Loads an account given as JSON text.
inline void LoadJson(const std::string& json, sim::Game& game, sim::Account& account) {
    sim::AccountSetup setup;
    std::string error;
    ASSERT_TRUE(sim::ParseAccount(json, setup, error)) << error;
    game.clock().Freeze();
    sim::ApplyAccount(setup, account, game);
}

inline sim::GameVillage& VillageById(sim::Game& game, int id) {
    sim::GameVillage* v = game.FindVillage(id);
    EXPECT_NE(v, nullptr) << id;
    return v != nullptr ? *v : game.current();
}
