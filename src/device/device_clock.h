#pragma once
// The clocks the device logic reads: a millisecond tick for time-outs and the idle minute, and
// the PC's local date-time for the clock bytes of ">D". Tests inject their own.

#include <QDateTime>

#include <cstdint>

namespace corvanta {

class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    // Milliseconds from an arbitrary origin; never goes backwards.
    virtual int64_t nowMs() const = 0;
    // The PC's local date and time.
    virtual QDateTime localNow() const = 0;
    // Lets at least `ms` milliseconds of this clock pass (the break of the wake pulse). The real
    // clock sleeps; a test clock advances itself.
    virtual void sleepMs(int ms) const;
    // The process-wide real clock.
    static const DeviceClock& system();
};

}  // namespace corvanta
