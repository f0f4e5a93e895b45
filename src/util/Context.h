#pragma once

#include "util/CostTables.h"
#include "util/EventLog.h"
#include "util/Records.h"

namespace velmo::util {

class Clock;
class Random;

// What every feature of the program works on: the clock, the random generator, the event log, the
// game state as read from the server and the cost tables. The main window owns the one context of
// a run and hands it out by reference; nothing here knows of the window.
struct Context {
    Context(Clock& timeSource, Random& generator) : clock(timeSource), random(generator), log(timeSource) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Clock& clock;
    Random& random;
    EventLog log;
    GameState state;
    CostTables costs;
};

}  // namespace velmo::util
