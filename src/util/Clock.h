#pragma once

#include <cstdint>

namespace velmo::util {

// All "now" of the program comes from one clock, so tests can set it.
// A date-time is a double of days since 30 December 1899, local time; one hour is 1/24.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Milliseconds on a monotonic clock, for pauses.
    virtual int64_t monotonicMs() const = 0;
};

class SystemClock : public Clock {
public:
    double now() const override;
    int64_t monotonicMs() const override;
};

// A clock the test moves by hand; the monotonic time moves with it.
class ManualClock : public Clock {
public:
    explicit ManualClock(double startDays = 0) : days(startDays) {}
    double now() const override { return days; }
    int64_t monotonicMs() const override { return static_cast<int64_t>(days * 86400000.0); }
    void set(double d) { days = d; }
    void advanceSeconds(double seconds) { days += seconds / 86400.0; }

private:
    double days;
};

}  // namespace velmo::util
