#pragma once

class Clock;
class EventPump;

// Waits at least `ms` milliseconds while the window keeps handling its events: sleeps 100 ms,
// processes pending events, and returns at the first such 100 ms step at or after the deadline
// (so Delay(0) takes one step, Delay(300) three or four), or as soon as a step finds the program
// closing. The deadline is taken on the clock's monotonic milliseconds. Transitional, for callers
// that are no coroutine yet: the same pause in steps as Pause (session/Pause.h), whose waits are
// on the loop.
void Delay(unsigned ms, const Clock& clock, EventPump& pump);
