#pragma once

#include <functional>

// Runs `release` after the benchmarks and before the application object goes, latest first: the
// place to delete a fixture's window, which must not outlive the application.
void AtApplicationEnd(std::function<void()> release);
