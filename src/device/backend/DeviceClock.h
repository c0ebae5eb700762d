#pragma once
// The time base of the built-in devices. Their reports fall due by this
// clock, so tests can hand in one they move by hand and get the same reports
// on every run, however slow the machine.

#include <chrono>
#include <functional>

namespace korvalen {

// Monotonic time since an arbitrary origin.
using DeviceClock = std::function<std::chrono::microseconds()>;

inline DeviceClock SteadyDeviceClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

} // namespace korvalen
