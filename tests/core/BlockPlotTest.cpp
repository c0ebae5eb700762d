/*
 * Tests how stored samples become plotted points: when a block is due, which samples and keys it
 * holds, and what the progress bar shows meanwhile. Frames go through StoreWordFrame or
 * StoreByteFrame into an AcquisitionVars, whose StoreCount and PlotPage decide whether WindowStep
 * calls PlotBlock. PlotBlock fills the SeriesPoints and moves PlotPage on, so storing, testing and
 * drawing have to run in that order. Other tests set the counters and samples by hand to reach the
 * edges of the store.
 */
#include "acquisition/core/BlockPlot.h"
#include "acquisition/core/FrameDecode.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace korvalen;

namespace {

// Index 0 is a filler that stays off, because channels are numbered from 1 and index these flags
// directly.
constexpr ChannelFlags AllOn{false, true, true, true, true, true, true};

// What the window does after each frame: when the next block is due, draw it.
bool WindowStep(bool byteLayout, AcquisitionVars& acq, const ChannelFlags& on, SeriesPoints& out) {
    const bool due = byteLayout ? ByteBlockDue(acq.StoreCount, acq.PlotPage)
                                : WordBlockDue(acq.StoreCount, acq.PlotPage);
    // Drawing also advances PlotPage, so the due test has to come first, and one call draws at
    // most one block.
    if (due) PlotBlock(acq, on, out);
    return due;
}

struct DueCase {
    uint32_t storeCount;
    uint16_t page;
    bool word, byte;
};

// The byte rows turn due once storeCount exceeds 512 * (page + 1): for page 1, 1024 waits and 1025
// draws. The word rows fit a limit of 500 * (page + 1): page 1 waits at 1000 and is due at 1005.
TEST(BlockRelease, DueTable) {
    const DueCase cases[] = {
        {500, 0, false, false},
        {505, 0, true, false},
        {512, 0, true, false},
        {513, 0, true, true},
        {1000, 1, false, false},
        {1005, 1, true, false},
        {1024, 1, true, false},
        {1025, 1, true, true},
        {51200, 99, true, false},
        {51264, 99, true, true},
        {4294967295u, 65535, true, true}, // the largest operands do not wrap
        {0, 65535, false, false},
    };
    for (const DueCase& c : cases) {
        EXPECT_EQ(WordBlockDue(c.storeCount, c.page), c.word) << c.storeCount << "/" << c.page;
        EXPECT_EQ(ByteBlockDue(c.storeCount, c.page), c.byte) << c.storeCount << "/" << c.page;
    }
}

// Sample j of every channel holds j modulo a prime, so a shifted block shows.
uint16_t marker(uint32_t j) {
    // The result stays below 251, so it also fits the single byte a sample has in the byte layout.
    // Blocks 500 samples apart start on different values: 0, then 500 % 251 = 249, then 1000 % 251
    // = 247.
    return static_cast<uint16_t>(j % 251);
}

struct Drawn {
    int frame;
    uint16_t page;
    int points;
    uint16_t firstValue, lastValue;
};

// Feeds frames whose samples carry their store index and records each block.
std::vector<Drawn> receive(bool byteLayout, int frames, AcquisitionVars& acq) {
    // With no shift and the default gain, a plotted value equals the stored sample and can be
    // compared with marker().
    acq.YShift = 0;
    SeriesPoints out;
    std::vector<Drawn> drawn;
    std::array<uint8_t, ReportBufferSize> r{};
    r[0] = 3;
    for (int f = 1; f <= frames; ++f) {
        if (byteLayout) {
            // The samples are numbered from StoreCount because FrameCount stays 0 in this layout.
            for (int n = 0; n < 64; ++n)
                r[1 + n] = static_cast<uint8_t>(marker(acq.StoreCount + n));
            StoreByteFrame(r.data(), acq);
        } else {
            // Each channel has ten bytes, five samples with the high byte first: channel 2, sample
            // 1 sits at r[14] and r[15].
            for (int c = 1; c <= ChannelCount; ++c)
                for (int s = 0; s < 5; ++s) {
                    const uint16_t v = marker(acq.FrameCount + s);
                    r[2 + 10 * (c - 1) + 2 * s] = static_cast<uint8_t>(v >> 8);
                    r[3 + 10 * (c - 1) + 2 * s] = static_cast<uint8_t>(v);
                }
            StoreWordFrame(r.data(), acq);
        }
        // Read before WindowStep, which moves PlotPage on when it draws.
        const uint16_t page = acq.PlotPage;
        const bool due =
            byteLayout ? WindowStep(true, acq, AllOn, out) : WindowStep(false, acq, AllOn, out);
        if (due)
            drawn.push_back({f, page, static_cast<int>(out.values[1].size()),
                             static_cast<uint16_t>(out.values[1].front()),
                             static_cast<uint16_t>(out.values[1].back())});
    }
    return drawn;
}

TEST(BlockRelease, WordLayoutFirstTwoBlocks) {
    auto acq = std::make_unique<AcquisitionVars>();
    // 201 frames of five samples give StoreCount 1005, just enough for two blocks. Sample 500 ends
    // the first block and opens the second, which is why a block has 501 points while pages lie
    // 500 apart.
    const auto drawn = receive(false, 201, *acq);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].frame, 101); // StoreCount 505
    EXPECT_EQ(drawn[0].points, 501);
    EXPECT_EQ(drawn[0].firstValue, marker(0));
    EXPECT_EQ(drawn[0].lastValue, marker(500));
    EXPECT_EQ(drawn[1].frame, 201); // StoreCount 1005
    EXPECT_EQ(drawn[1].firstValue, marker(500));
    EXPECT_EQ(drawn[1].lastValue, marker(1000));
    EXPECT_EQ(acq->PlotPage, 2); // "  CSgr=2"
    EXPECT_EQ(acq->PlotX, 501u);
}

TEST(BlockRelease, ByteLayoutNinthFrameAndHundredthBlock) {
    auto acq = std::make_unique<AcquisitionVars>();
    // Frame 8 brings StoreCount to 512, which is not yet over the limit, so the first block waits
    // for frame 9. A block is released per 512 samples but moves on by 500, so the hundredth
    // covers 49500 to 50000 although 51264 samples are stored.
    const auto drawn = receive(true, 801, *acq);
    ASSERT_EQ(drawn.size(), 100u);
    EXPECT_EQ(drawn[0].frame, 9); // StoreCount 576
    EXPECT_EQ(drawn[0].firstValue, marker(0));
    EXPECT_EQ(drawn[0].lastValue, marker(500));
    // Released when StoreCount first exceeds 51200, still 500 samples apart.
    EXPECT_EQ(drawn[99].frame, 801);
    EXPECT_EQ(drawn[99].page, 99);
    EXPECT_EQ(drawn[99].firstValue, marker(49500));
    EXPECT_EQ(drawn[99].lastValue, marker(50000));
    EXPECT_EQ(acq->FrameCount, 0u);
}

TEST(BlockPoints, KeysRunFrom1To501AndSwitchedOffChannelGetsNothing) {
    auto acq = std::make_unique<AcquisitionVars>();
    acq->StoreCount = 1200;
    acq->PlotPage = 1;
    // A stale PlotX must have no effect: the keys start again at 1 in a new block.
    acq->PlotX = 77;
    acq->Ky = {0, 1, 2, 3, 4, 5, 6};
    acq->YShift = 10;
    for (int c = 1; c <= ChannelCount; ++c)
        acq->ChData.at(c, 500) = 100;
    ChannelFlags flags = AllOn;
    flags[3] = false;
    SeriesPoints out;
    out.keys[3] = {1.0, 2.0}; // left over from an earlier block
    ASSERT_TRUE(WindowStep(false, *acq, flags, out));
    EXPECT_TRUE(out.keys[3].isEmpty());
    EXPECT_TRUE(out.values[3].isEmpty());
    for (int c : {1, 2, 4, 5, 6}) {
        ASSERT_EQ(out.keys[c].size(), 501);
        EXPECT_EQ(out.keys[c].front(), 1.0);
        EXPECT_EQ(out.keys[c].back(), 501.0);
        EXPECT_EQ(out.values[c].front(), 100.0 * c - 10);
    }
    EXPECT_EQ(acq->PlotX, 501u);
    EXPECT_EQ(acq->PlotPage, 2);
}

TEST(BlockPoints, BlockNeverReadsPastTheStore) {
    auto acq = std::make_unique<AcquisitionVars>();
    acq->PlotPage = 1800; // first sample 900000: only two slots remain
    SeriesPoints out;
    // PlotBlock is called without the due test, so its own bound is checked here: slots 900000 and
    // 900001 exist, and the other 499 points of the block are dropped.
    PlotBlock(*acq, AllOn, out);
    EXPECT_EQ(out.keys[6].size(), 2);
}

struct PointCase {
    uint16_t sample, gain, yshift;
    double y;
};

// Each result is sample * gain - yshift, as in 1500 * 2 - 2048 = 952. In the last row 65535 *
// 65535 is 4294836225, which wraps by 2^32 to -131071.
TEST(PointValueTest, SignedThirtyTwoBitArithmetic) {
    const PointCase cases[] = {
        {0, 1, 2048, -2048},
        {4095, 1, 2048, 2047},
        {1000, 2, 0, 2000},
        {1500, 2, 2048, 952},
        {0, 2, 2048, -2048},
        {12345, 0, 2048, -2048},    // gain 0 draws the channel flat at -YShift
        {65535, 1, 0, 65535},       // the sample has no sign
        {65535, 65535, 0, -131071}, // the product wraps like 32-bit signed arithmetic
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(PointValue(c.sample, c.gain, c.yshift), c.y)
            << c.sample << "*" << c.gain << "-" << c.yshift;
}

TEST(Progress, PositionsAndVisibility) {
    // The position is the sample count divided by 9000, rounded down, and it is not capped at 100,
    // as the largest count shows.
    EXPECT_EQ(WordProgressPosition(8999), 0);
    EXPECT_EQ(WordProgressPosition(9000), 1);
    EXPECT_EQ(WordProgressPosition(890999), 98);
    EXPECT_EQ(WordProgressPosition(891000), 99);
    EXPECT_EQ(WordProgressPosition(900000), 100);
    EXPECT_EQ(WordProgressPosition(4294967295u), 477218); // no 32-bit overflow
    EXPECT_EQ(ByteProgressPosition(8999), 0);
    EXPECT_EQ(ByteProgressPosition(9000), 1);
    EXPECT_EQ(ByteProgressPosition(900000), 100);
    for (auto [pos, visible] :
         {std::pair{0, false}, {1, true}, {98, true}, {99, false}, {100, false}, {-1, false}})
        EXPECT_EQ(ProgressVisible(pos), visible) << pos;
}

TEST(Progress, WordReceptionShowsBarFrom9000AndHidesItAt99Percent) {
    auto acq = std::make_unique<AcquisitionVars>();
    std::array<uint8_t, ReportBufferSize> r{};
    SeriesPoints out;
    ProgressState bar;
    uint32_t shownAt = 0, hiddenAt = 0;
    while (StoreWordFrame(r.data(), *acq)) {
        // Empty flags switch all channels off, yet the pages still advance. The bar is updated
        // only when a block is drawn.
        if (!WindowStep(false, *acq, {}, out)) continue;
        const ProgressState next = BlockProgress(WordProgressPosition(acq->FrameCount));
        if (next.visible && !bar.visible) shownAt = acq->FrameCount;
        if (!next.visible && bar.visible) hiddenAt = acq->FrameCount;
        bar = next;
    }
    // Blocks fall at 505, 1005 and so on, so the one at 8505 still gives position 0 and 9005 is
    // the first to give 1.
    EXPECT_EQ(shownAt, 9005u);    // the first block drawn with FrameCount >= 9000
    EXPECT_EQ(hiddenAt, 891005u); // the first block at 99 percent
    EXPECT_EQ(bar, (ProgressState{99, false}));
}

// The rows fit a visibility that lags the position by one step. With storeCount 2 the last step
// sets 100 but tests the 50 from the step before, so the bar stays visible; with 100 it tests 99
// and hides. With 1000000 the replot ends at slot 900001, and 900001 * 100 / 1000000 gives 90.
TEST(Progress, ReplotEndState) {
    struct Case {
        ProgressState before;
        uint32_t storeCount;
        ProgressState after;
    };
    const Case cases[] = {
        {{0, false}, 0, {0, false}},   // one step, no position set
        {{50, false}, 0, {50, true}},  // ... which still tests the old position
        {{50, true}, 1, {100, false}}, // the last step sees position 0
        {{0, false}, 2, {100, true}},
        {{0, false}, 99, {100, true}},
        {{0, false}, 100, {100, false}},
        {{0, false}, 900001, {100, false}},
        // Over-full store: the replot stops at the last slot.
        {{0, false}, 1000000, {90, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplotProgress(c.before, c.storeCount), c.after) << c.storeCount;
}

TEST(StorePoints, WholeStoreIsStoreCountPlusOnePoints) {
    auto acq = std::make_unique<AcquisitionVars>();
    acq->Ky[2] = 2;
    acq->ChData.at(2, 3) = 1500;
    SeriesPoints out;
    // Slots 0 to StoreCount inclusive are drawn with key = slot + 1, so 3 gives four points and 0
    // still gives one.
    acq->StoreCount = 3;
    FillStorePoints(*acq, AllOn, out);
    ASSERT_EQ(out.keys[2].size(), 4);
    EXPECT_EQ(out.keys[2].back(), 4.0);
    EXPECT_EQ(out.values[2].back(), 952.0);

    acq->StoreCount = 0;
    FillStorePoints(*acq, AllOn, out);
    EXPECT_EQ(out.keys[1].size(), 1);

    acq->StoreCount = 2000000; // beyond the store: stop at its last slot
    acq->ChData.at(1, 900001) = 7;
    FillStorePoints(*acq, AllOn, out);
    ASSERT_EQ(out.keys[1].size(), 900002);
    EXPECT_EQ(out.values[1].back(), 7.0 - 2048);
}

TEST(StorePoints, RowsSitWhereTheWholeStoreReplotPutsThem) {
    auto acq = std::make_unique<AcquisitionVars>();
    acq->ChData.at(2, 10) = 1500;
    acq->ChData.at(2, 900001) = 9;
    SeriesPoints out;
    FillStoreRows(*acq, AllOn, 10, 3, out);
    EXPECT_EQ(out.keys[2], (QVector<double>{11, 12, 13}));
    EXPECT_EQ(out.values[2].front(), 1500.0 - 2048);
    // Cut at the store's end, nothing past it.
    FillStoreRows(*acq, AllOn, 900000, 50, out);
    EXPECT_EQ(out.keys[2], (QVector<double>{900001, 900002}));
    EXPECT_EQ(out.values[2].back(), 9.0 - 2048);
    // A start just past the last slot is accepted; it gives no points and clears what the call
    // before left in out.
    FillStoreRows(*acq, AllOn, 900002, 50, out);
    EXPECT_TRUE(out.keys[2].isEmpty());
}

} // namespace
