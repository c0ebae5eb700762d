#include "acquisition/core/RangeStats.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvalen;

namespace {

RunningStats Of(std::initializer_list<double> values, double offset = 0) {
    RunningStats s;
    for (double v : values)
        s.Add(offset + v);
    return s;
}

TEST(RangeStats, KnownSamplesGiveKnownFigures) {
    // Population spread 2, mean 5: the textbook set.
    const RunningStats s = Of({2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_EQ(s.Count(), 8u);
    EXPECT_EQ(s.Min(), 2);
    EXPECT_EQ(s.Max(), 9);
    EXPECT_EQ(s.PeakToPeak(), 7);
    EXPECT_DOUBLE_EQ(s.Mean(), 5);
    EXPECT_DOUBLE_EQ(s.StdDev(), 2);
    EXPECT_DOUBLE_EQ(s.Rms(), std::sqrt(29.0));

    // Negative values: RMS is no mean of magnitudes.
    const RunningStats n = Of({-3, 3});
    EXPECT_DOUBLE_EQ(n.Mean(), 0);
    EXPECT_DOUBLE_EQ(n.Rms(), 3);
    EXPECT_DOUBLE_EQ(n.StdDev(), 3);

    const RunningStats one = Of({42});
    EXPECT_EQ(one.StdDev(), 0);
    EXPECT_EQ(one.PeakToPeak(), 0);
    EXPECT_EQ(RunningStats().Count(), 0u);
    EXPECT_EQ(RunningStats().StdDev(), 0);
}

TEST(RangeStats, SmallSwingOnLargeOffsetKeepsItsDigits) {
    // Sum of squares minus squared mean loses everything here: the squares
    // are near 1e24, whose doubles are 2^27 apart.
    for (double offset : {1e9, 1e12}) {
        const RunningStats s = Of({4, 7, 13, 16}, offset);
        EXPECT_DOUBLE_EQ(s.Mean(), offset + 10) << offset;
        EXPECT_NEAR(s.Variance(), 22.5, 1e-3) << offset;
        EXPECT_NEAR(s.StdDev(), std::sqrt(22.5), 1e-4) << offset;
        EXPECT_EQ(s.PeakToPeak(), 12) << offset;
    }
    // A million samples of a slow ramp on an offset: the mean drifts by no
    // more than rounding.
    RunningStats ramp;
    for (int i = 0; i < 1000000; ++i)
        ramp.Add(1e8 + (i % 1000));
    EXPECT_NEAR(ramp.Mean(), 1e8 + 499.5, 1e-4);
    EXPECT_NEAR(ramp.Variance(), (1000.0 * 1000.0 - 1) / 12, 1e-2);
}

TEST(RangeStats, StoreRangeAndItsTable) {
    SampleStore store;
    for (uint32_t i = 0; i < 10; ++i)
        store.at(2, i) = uint16_t(100 * i);
    // Indices 3..6: 300, 400, 500, 600.
    const RunningStats s = StoreStats(store, 2, 3, 4);
    EXPECT_EQ(s.Count(), 4u);
    EXPECT_EQ(s.Min(), 300);
    EXPECT_EQ(s.Max(), 600);
    EXPECT_DOUBLE_EQ(s.Mean(), 450);
    // The range is cut at the store's end, never read past it.
    EXPECT_EQ(StoreStats(store, 1, StoreSlots - 2, 10).Count(), 2u);
    EXPECT_EQ(StoreStats(store, 1, StoreSlots + 5, 10).Count(), 0u);

    RangeStats stats;
    stats.FirstSample = 3;
    stats.Rows = 4;
    stats.SamplePeriod = 0.001;
    stats.Channels.push_back({2, QStringLiteral("Пила"), s, Of({-1.5, 2.5})});
    stats.Channels.push_back({5, QString(), {}, {}});
    const QStringList lines = RangeStatsLines(stats);
    EXPECT_EQ(lines.value(0), QStringLiteral("отсчёты 3 … 6 (4), 0.003000 с"));
    // Whole extremes stay whole; mean and spreads have six decimals each.
    EXPECT_EQ(lines.value(2),
              QStringLiteral("Пила\tв памяти\t4\t300\t600\t450.000000\t") +
                  QString::number(std::sqrt(450.0 * 450 + 12500), 'f', 6) + QStringLiteral("\t") +
                  QString::number(std::sqrt(12500.0), 'f', 6) + QStringLiteral("\t300"));
    EXPECT_EQ(lines.value(3),
              QStringLiteral("Пила\tна графике\t2\t-1.500000\t2.500000\t0.500000\t") +
                  QString::number(std::sqrt(4.25), 'f', 6) +
                  QStringLiteral("\t2.000000\t4.000000"));
    EXPECT_EQ(lines.value(4), QStringLiteral("Series5\tв памяти\t0\t-\t-\t-\t-\t-\t-"));

    // Points whose mean is 0: the running mean ends at -2.8e-14, shown as 0.
    RangeStats zero;
    zero.Rows = 7;
    zero.Channels.push_back({1, QString(), {}, Of({-1058, 677, 1409, -493, 437, 279, -1251})});
    ASSERT_NE(zero.Channels[0].Drawn.Mean(), 0.0);
    EXPECT_EQ(RangeStatsLines(zero).value(3).section(QLatin1Char('\t'), 5, 5),
              QStringLiteral("0.000000"));

    RangeStats none;
    EXPECT_EQ(RangeStatsLines(none).value(0), QStringLiteral("нет отсчётов в видимом диапазоне"));
}

} // namespace
