#pragma once
// How reports arrived, from their time stamps: the rate, the spread of the
// intervals between them (median, 99th percentile, maximum and a coarse
// histogram), the pauses longer than a threshold with the time they began,
// and the reports known to be lost. It takes every report of a reception
// that may last hours, so it keeps counts, never the intervals themselves:
// the percentiles come from a histogram exact to the microsecond below 2 ms
// and to three significant digits above.

#include "common/core/ReportTime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {

class ReceptionTiming {
public:
    static constexpr ReportTime DefaultPause = std::chrono::milliseconds(10);
    // Pauses are listed up to this many; the count goes on beyond it.
    static constexpr size_t MaxListedPauses = 1000;
    // Upper bounds of the histogram's bins in microseconds, 1-2-5 steps; one
    // more bin holds everything longer.
    static constexpr std::array<uint64_t, 21> BinLimits = {
        1,    2,     5,     10,    20,     50,     100,    200,     500,     1000,   2000,
        5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 2000000, 5000000};

    struct Pause {
        double start;   // seconds from the first report to the one before the pause
        double seconds; // the interval itself
    };
    struct Figures {
        uint64_t reports = 0;
        uint64_t intervals = 0;
        uint64_t lost = 0;       // reports known to be lost
        uint64_t lossEvents = 0; // places where they were lost
        double span = 0;         // seconds from the first report to the last
        double rate = 0;         // reports per second over the span, 0 below two
        // Intervals in seconds; unset without intervals.
        std::optional<double> minimum, median, p99, maximum;
        std::array<uint64_t, BinLimits.size() + 1> bins{};
        uint64_t pauses = 0;
        std::vector<Pause> listed; // the first MaxListedPauses pauses
    };

    explicit ReceptionTiming(ReportTime pause = DefaultPause);

    void Clear();
    // A report that completed at `time`; times come in order.
    void AddReport(ReportTime time);
    // `count` reports lost before the report at `time`.
    void AddLoss(uint64_t count);

    ReportTime PauseThreshold() const { return pause_; }
    // Intervals from here on count as pauses above `pause` (the device's
    // pace changed); those counted before stay.
    void SetPauseThreshold(ReportTime pause) { pause_ = pause; }
    // A pause is a report missing at least once at the expected pace, and
    // never shorter than DefaultPause; unset keeps DefaultPause.
    static ReportTime PauseFor(std::optional<ReportTime> expected);
    Figures Result() const;
    // When the first and the last report came; unset before any.
    std::optional<ReportTime> First() const { return first_; }
    std::optional<ReportTime> Last() const { return last_; }

private:
    // Fine buckets: microseconds 0..2047 one each, then 1024 per octave.
    static size_t Bucket(uint64_t micros);
    static uint64_t BucketLow(size_t bucket);
    std::optional<double> Quantile(double q) const;

    ReportTime pause_;
    std::optional<ReportTime> first_, last_;
    uint64_t reports_ = 0;
    uint64_t lost_ = 0;
    uint64_t lossEvents_ = 0;
    ReportTime min_{0}, max_{0};
    std::vector<uint64_t> fine_;
    std::array<uint64_t, BinLimits.size() + 1> bins_{};
    uint64_t pauses_ = 0;
    std::vector<Pause> listed_;
};

} // namespace korvalen
