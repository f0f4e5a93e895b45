#pragma once

// What the benchmark programs share: accounts of any size for the local game server, the game's
// pages grown to the size real pages have, a scratch working directory, and a bare client that
// replays recorded requests to learn how long the server itself takes to answer them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/GeneratedAccount.h"
#include "sim/Server.h"

namespace sim {
class Game;
}

using sim::AccountJson;
using sim::AccountShape;

// Parses and applies an account to a server's game with the game clock standing still; false
// with the parser's message.
bool LoadAccount(sim::GameServer& server, const std::string& json, std::string& error);
bool LoadAccount(sim::Game& game, const std::string& json, std::string& error);

// The four pages a village is read from, rendered by the local server for village `id`.
struct VillagePages {
    std::string resource;      // dorf1.php
    std::string centre;        // dorf2.php
    std::string newBuildings;  // build.php?gid=0
    std::string troops;        // a2b.php
};
VillagePages RenderVillagePages(sim::Game& game, int villageId);

// The page grown to about `targetBytes` with the kind of HTML real pages carry around their
// content: a style sheet and scripts in the head, a menu after <body>, news, statistics and a
// footer before </body>. The filler holds none of the readers' markers, so every reader reads
// the grown page exactly as the original; the benchmarks check that before measuring.
std::string PadPage(std::string_view page, std::size_t targetBytes);

// A fresh directory that is the current one while the object lives, so the window's settings,
// option and log files never land beside the program that measures.
class ScratchDir {
public:
    // Made inside `base`, the system's temporary folder by default.
    explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& dir() const { return path; }

private:
    std::filesystem::path previous;
    std::filesystem::path path;
};

// /dev/shm when this system has it, else the temporary folder.
std::filesystem::path MemoryBackedTempFolder();

// Sends each request again exactly as recorded, each on a fresh loopback connection to `port`,
// reading the answer to its end, and returns the seconds the exchanges took in all. This is the
// server's answer time as a minimal client sees it: connection, the server's work and the
// transfer, without anything of the program's. Requests that change the game do so again.
double ReplaySeconds(int port, const std::vector<sim::RecordedRequest>& requests);

// This process's resident memory (VmRSS) in megabytes; 0 when /proc cannot tell.
double ResidentMegabytes();
