#pragma once
// When an input report completed, by a monotonic clock in nanoseconds since
// an arbitrary origin. All stamps of one reception come from the same clock
// (the device's, see HidDevice::Now), so their differences are the times
// between reports; a recording takes one wall-clock anchor to turn them into
// dates.

#include <chrono>

namespace korvalen {

using ReportTime = std::chrono::nanoseconds;

inline ReportTime SteadyReportTime() {
    return std::chrono::duration_cast<ReportTime>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Seconds from `origin` to `t`.
inline double SecondsSince(ReportTime origin, ReportTime t) {
    return std::chrono::duration<double>(t - origin).count();
}

} // namespace korvalen
