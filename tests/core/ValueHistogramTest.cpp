#include "acquisition/core/ValueHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvalen {
namespace {

struct Case {
    const char* what;
    int maxBins;
    double lower, width;
    std::vector<uint64_t> counts;
};

// Codes 1000..1009 a hundred times each over rows 50..1049; the rows around
// them hold other codes that must stay out.
TEST(ValueHistogram, UniformCodesInEqualBins) {
    auto store = std::make_unique<SampleStore>();
    for (uint32_t i = 0; i < 1100; ++i)
        store->at(3, i) = i >= 50 && i < 1050 ? uint16_t(1000 + (i - 50) % 10) : 7;
    const Case cases[] = {
        {"one bin per code", 64, 999.5, 1, std::vector<uint64_t>(10, 100)},
        {"exactly ten", 10, 999.5, 1, std::vector<uint64_t>(10, 100)},
        // Three codes a bin; the last one holds the single code left over.
        {"uneven split", 4, 999.5, 3, {300, 300, 300, 100}},
        {"two codes a bin", 5, 999.5, 2, {200, 200, 200, 200, 200}},
        {"one bin", 1, 999.5, 10, {1000}},
        {"no bins asked", 0, 999.5, 10, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ValueHistogram h = StoreHistogram(*store, 3, 50, 1000, c.maxBins);
        EXPECT_EQ(h.Lower, c.lower);
        EXPECT_EQ(h.Width, c.width);
        EXPECT_EQ(h.Counts, c.counts);
        EXPECT_EQ(h.Total(), 1000u);
    }
}

// A sampled sine spends most of its time near its peaks: the arcsine
// distribution, with the outer bins the fullest and the middle ones emptiest.
// Twenty whole periods, so no part of one weighs more.
TEST(ValueHistogram, SineFollowsTheArcsineDistribution) {
    auto store = std::make_unique<SampleStore>();
    const uint32_t n = 100000;
    for (uint32_t i = 0; i < n; ++i)
        store->at(1, i) =
            uint16_t(std::lround(2048 + 2000 * std::sin(i * 2 * std::acos(-1.0) * 20 / n)));
    const ValueHistogram h = StoreHistogram(*store, 1, 0, n, 40);
    ASSERT_EQ(h.Counts.size(), 40u);
    EXPECT_EQ(h.Total(), n);
    EXPECT_EQ(h.Lower, 47.5);
    EXPECT_EQ(h.Width, 101);
    // Share of a bin from a to b: (asin(b) - asin(a)) / pi over the amplitude.
    const double pi = std::acos(-1.0);
    for (size_t b = 0; b < h.Counts.size(); ++b) {
        auto at = [&](double edge) {
            return std::asin(std::clamp((edge - 2048) / 2000, -1.0, 1.0));
        };
        const double expected =
            n * (at(h.Lower + (b + 1) * h.Width) - at(h.Lower + b * h.Width)) / pi;
        EXPECT_NEAR(double(h.Counts[b]), expected, 0.03 * expected + 30) << "bin " << b;
    }
}

TEST(ValueHistogram, EdgeRuns) {
    auto store = std::make_unique<SampleStore>();
    // Nothing visible: no bins, not one empty bin.
    EXPECT_TRUE(StoreHistogram(*store, 2, 10, 0, 20).Counts.empty());
    // A flat channel: one bin around its one code.
    for (uint32_t i = 0; i < 5; ++i)
        store->at(2, i) = 4095;
    ValueHistogram h = StoreHistogram(*store, 2, 0, 5, 20);
    EXPECT_EQ(h.Counts, std::vector<uint64_t>{5});
    EXPECT_EQ(h.Centre(0), 4095);
    // The full code range, ends of the store included, without overflow.
    store->at(2, StoreSlots - 2) = 0;
    store->at(2, StoreSlots - 1) = 65535;
    h = StoreHistogram(*store, 2, StoreSlots - 2, 2, 32);
    EXPECT_EQ(h.Width, 2048);
    ASSERT_EQ(h.Counts.size(), 32u);
    EXPECT_EQ(h.Counts.front(), 1u);
    EXPECT_EQ(h.Counts.back(), 1u);
    EXPECT_EQ(h.Total(), 2u);
}

} // namespace
} // namespace korvalen
