#include "reception/core/ReceptionTiming.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvalen;
using namespace std::chrono;

namespace {

// Feeds reports at the given intervals (in microseconds) after a first one at
// 5 s on the clock.
ReceptionTiming::Figures Timed(const std::vector<int64_t>& intervals,
                               ReportTime pause = ReceptionTiming::DefaultPause) {
    ReceptionTiming t(pause);
    ReportTime now = seconds(5);
    t.AddReport(now);
    for (int64_t us : intervals)
        t.AddReport(now += microseconds(us));
    return t.Result();
}

TEST(ReceptionTiming, KnownIntervalsGiveKnownFigures) {
    // 98 intervals of 1 ms, one of 3 ms and one of 250 ms: the median and the
    // 99th percentile stay at 1 ms and 3 ms, the maximum is the pause.
    std::vector<int64_t> intervals(98, 1000);
    intervals.push_back(3000);
    intervals.push_back(250000);
    const auto f = Timed(intervals);
    EXPECT_EQ(f.reports, 101u);
    EXPECT_EQ(f.intervals, 100u);
    EXPECT_DOUBLE_EQ(f.span, 0.351);
    EXPECT_DOUBLE_EQ(f.rate, 100 / 0.351);
    EXPECT_DOUBLE_EQ(*f.minimum, 0.001);
    EXPECT_DOUBLE_EQ(*f.median, 0.001);
    EXPECT_DOUBLE_EQ(*f.p99, 0.003);
    EXPECT_DOUBLE_EQ(*f.maximum, 0.25);
    // 1000 µs and 3000 µs fall under 2000 and 5000, 250 ms under 500 ms.
    auto bin = [&](uint64_t limit) {
        for (size_t b = 0; b < ReceptionTiming::BinLimits.size(); ++b)
            if (ReceptionTiming::BinLimits[b] == limit) return f.bins[b];
        return uint64_t(~0);
    };
    EXPECT_EQ(bin(2000), 98u);
    EXPECT_EQ(bin(5000), 1u);
    EXPECT_EQ(bin(500000), 1u);
    // The one pause over 10 ms, at the time of the report before it.
    EXPECT_EQ(f.pauses, 1u);
    ASSERT_EQ(f.listed.size(), 1u);
    EXPECT_DOUBLE_EQ(f.listed[0].start, 0.101);
    EXPECT_DOUBLE_EQ(f.listed[0].seconds, 0.25);
}

// Percentiles keep three significant digits however long the interval.
TEST(ReceptionTiming, LongIntervalsKeepTheirDigits) {
    const struct {
        int64_t us;
        double seconds;
    } cases[] = {{0, 0}, {1, 1e-6}, {2047, 0.002047}, {41667, 0.041667}, {7'654'321, 7.654321}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.us);
        const auto f = Timed({c.us, c.us, c.us});
        EXPECT_NEAR(*f.median, c.seconds, c.seconds * 1e-3);
        EXPECT_NEAR(*f.p99, c.seconds, c.seconds * 1e-3);
        EXPECT_DOUBLE_EQ(*f.maximum, c.seconds);
    }
}

TEST(ReceptionTiming, TooFewReportsAndLosses) {
    ReceptionTiming t;
    auto f = t.Result();
    EXPECT_EQ(f.reports, 0u);
    EXPECT_FALSE(f.median.has_value());
    EXPECT_EQ(f.rate, 0);

    t.AddReport(seconds(1));
    t.AddLoss(0); // no loss at all is no place of loss
    t.AddLoss(17);
    t.AddLoss(3);
    f = t.Result();
    EXPECT_EQ(f.reports, 1u);
    EXPECT_FALSE(f.maximum.has_value());
    EXPECT_EQ(f.lost, 20u);
    EXPECT_EQ(f.lossEvents, 2u);

    t.Clear();
    EXPECT_EQ(t.Result().lost, 0u);
}

TEST(ReceptionTiming, PausesBeyondTheListAreStillCounted) {
    const std::vector<int64_t> intervals(ReceptionTiming::MaxListedPauses + 5, 20000);
    const auto f = Timed(intervals, milliseconds(10));
    EXPECT_EQ(f.pauses, ReceptionTiming::MaxListedPauses + 5);
    EXPECT_EQ(f.listed.size(), ReceptionTiming::MaxListedPauses);
    // An interval equal to the threshold is no pause.
    EXPECT_EQ(Timed({10000, 10001}, milliseconds(10)).pauses, 1u);
}

// Normal intervals at a slow pace are no pauses: one report every 64 ms
// makes 128 ms the threshold, a fast pace keeps the least of 10 ms, and a
// threshold set midway counts only what follows.
TEST(ReceptionTiming, PauseFollowsTheExpectedInterval) {
    EXPECT_EQ(ReceptionTiming::PauseFor(milliseconds(64)), milliseconds(128));
    EXPECT_EQ(ReceptionTiming::PauseFor(microseconds(1000)), milliseconds(10));
    EXPECT_EQ(ReceptionTiming::PauseFor(std::nullopt), ReceptionTiming::DefaultPause);

    EXPECT_EQ(Timed({64000, 64000, 64000}).pauses, 3u);
    EXPECT_EQ(Timed({64000, 64000, 130000}, ReceptionTiming::PauseFor(milliseconds(64))).pauses,
              1u);
    ReceptionTiming t;
    t.AddReport(seconds(1));
    t.AddReport(seconds(1) + milliseconds(64));
    t.SetPauseThreshold(milliseconds(128));
    t.AddReport(seconds(1) + milliseconds(128));
    t.Clear();
    EXPECT_EQ(t.PauseThreshold(), milliseconds(128));
    t.AddReport(seconds(2));
    t.AddReport(seconds(2) + milliseconds(64));
    EXPECT_EQ(t.Result().pauses, 0u);
}

} // namespace
