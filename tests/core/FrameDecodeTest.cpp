/*
 * Checks how raw reports are unpacked into the sample store, in a layout of five 16-bit words per
 * channel and one of 64 bytes shared by all six channels. Both advance StoreCount, while the word
 * layout writes at FrameCount and advances that too, so the two counters can part and each has its
 * own limit. The tests cover byte positions, the full store, the reset that keeps old samples, and
 * reports too short for their layout. Marker values in neighbouring slots reveal any write that
 * goes too far.
 */
#include "acquisition/core/FrameDecode.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>

using namespace korvalen;

namespace {

using Report = std::array<uint8_t, ReportBufferSize>;

Report wordReport() {
    Report r{};
    r[0] = 3;
    return r;
}

// Distinct bytes everywhere, so any mix-up of positions shows.
Report patternReport() {
    Report r{};
    r[0] = 3;
    // The factor 7 is odd, so the values modulo 256 repeat only after 256 positions.
    for (int i = 1; i < ReportBufferSize; ++i)
        r[i] = static_cast<uint8_t>(i * 7 + 1);
    return r;
}

struct WordCase {
    const char* name;
    int hiPos;
    uint8_t hi, lo;
    int channel, sample;
    uint16_t expected;
};

class WordFramePositions : public ::testing::TestWithParam<WordCase> {};

// The high byte comes first: 0x12, 0x34 is 0x12 * 256 + 0x34 = 4660. The case 0x80, 0x00 must give
// 32768, which a signed reading would turn negative.
TEST_P(WordFramePositions, BigEndianUnsignedWord) {
    const WordCase& c = GetParam();
    auto acq = std::make_unique<AcquisitionVars>();
    Report r = wordReport();
    r[c.hiPos] = c.hi;
    r[c.hiPos + 1] = c.lo;
    ASSERT_TRUE(StoreWordFrame(r.data(), *acq));
    EXPECT_EQ(acq->ChData.at(c.channel, c.sample), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordFramePositions,
    ::testing::Values(WordCase{"FirstSampleOfChannel1", 2, 0x12, 0x34, 1, 0, 4660},
                      WordCase{"LastSampleOfChannel6", 60, 0xFF, 0xFE, 6, 4, 65534},
                      WordCase{"Channel3Sample2", 26, 0x80, 0x00, 3, 2, 32768}),
    [](const auto& info) { return info.param.name; });

TEST(WordFrame, EveryWordLandsAtItsChannelAndIndex) {
    auto acq = std::make_unique<AcquisitionVars>();
    const Report r = patternReport();
    ASSERT_TRUE(StoreWordFrame(r.data(), *acq));
    for (int c = 1; c <= ChannelCount; ++c)
        for (int s = 0; s < 5; ++s) {
            // Words start at position 2, with ten bytes per channel and two per sample. Channel 3,
            // sample 2 has its high byte at 2 + 20 + 4 = 26.
            const int hi = 2 + 10 * (c - 1) + 2 * s;
            EXPECT_EQ(acq->ChData.at(c, s), r[hi] * 256 + r[hi + 1]) << "c=" << c << " s=" << s;
        }
}

TEST(WordFrame, ByteOneAndBytesPast61AreNotRead) {
    auto a = std::make_unique<AcquisitionVars>();
    auto b = std::make_unique<AcquisitionVars>();
    Report r = patternReport();
    StoreWordFrame(r.data(), *a);
    // Changes the bytes outside positions 2 to 61, which hold the 6 * 5 words; the stored samples
    // must stay the same.
    r[1] = 0xFF;
    for (int i = 62; i < ReportBufferSize; ++i)
        r[i] = 0xEE;
    StoreWordFrame(r.data(), *b);
    for (int c = 1; c <= ChannelCount; ++c)
        for (uint32_t s = 0; s < 5; ++s)
            EXPECT_EQ(a->ChData.at(c, s), b->ChData.at(c, s));
}

TEST(WordFrame, FirstFrameFillsIndices0To4AndBothCounters) {
    auto acq = std::make_unique<AcquisitionVars>();
    // A marker in the slot right after the first frame; it has to survive that frame.
    for (int c = 1; c <= ChannelCount; ++c)
        acq->ChData.at(c, 5) = 999;
    const Report r = patternReport();
    ASSERT_TRUE(StoreWordFrame(r.data(), *acq));
    EXPECT_EQ(acq->StoreCount, 5u);
    // FrameCount counts samples per channel, not reports, so one frame adds 5.
    EXPECT_EQ(acq->FrameCount, 5u);
    for (int c = 1; c <= ChannelCount; ++c) {
        EXPECT_EQ(acq->ChData.at(c, 4), r[10 + 10 * (c - 1)] * 256 + r[11 + 10 * (c - 1)]);
        EXPECT_EQ(acq->ChData.at(c, 5), 999);
    }
    ASSERT_TRUE(StoreWordFrame(r.data(), *acq));
    // The same report again lands at indices 5 to 9, directly behind the first.
    EXPECT_EQ(acq->ChData.at(1, 5), acq->ChData.at(1, 0));
    EXPECT_EQ(acq->StoreCount, 10u);
    EXPECT_EQ(acq->FrameCount, 10u);
}

TEST(ByteFrame, EachByteGoesToAllSixChannels) {
    auto acq = std::make_unique<AcquisitionVars>();
    // Starts away from 0 to show that bytes are written from StoreCount on: position 1 goes to
    // index 128 and position 64 to index 191. FrameCount stays at 0 in this layout.
    acq->StoreCount = 128;
    Report r = patternReport();
    r[1] = 200;
    EXPECT_EQ(StoreByteFrame(r.data(), *acq), 64);
    EXPECT_EQ(acq->StoreCount, 192u);
    EXPECT_EQ(acq->FrameCount, 0u);
    for (int c = 1; c <= ChannelCount; ++c) {
        EXPECT_EQ(acq->ChData.at(c, 128), 200);
        EXPECT_EQ(acq->ChData.at(c, 128 + 63), r[64]); // the last byte read is position 64
        EXPECT_EQ(acq->ChData.at(c, 192), 0);
    }
}

TEST(WordFrame, StoreFillsAt180000FramesThenDropsSilently) {
    auto acq = std::make_unique<AcquisitionVars>();
    const Report r = patternReport();
    // 180000 frames of 5 samples reach exactly 900000, the count at which no further frame is
    // admitted, although the store has slots at 900000 and 900001.
    for (int f = 0; f < 180000; ++f)
        ASSERT_TRUE(StoreWordFrame(r.data(), *acq)) << f;
    EXPECT_EQ(acq->StoreCount, 900000u);
    EXPECT_EQ(acq->FrameCount, 900000u);
    EXPECT_FALSE(WordFrameAdmitted(*acq));
    EXPECT_EQ(acq->NotStored, 0u);
    EXPECT_FALSE(StoreWordFrame(r.data(), *acq));
    EXPECT_FALSE(StoreWordFrame(r.data(), *acq));
    EXPECT_EQ(acq->StoreCount, 900000u);
    EXPECT_EQ(acq->FrameCount, 900000u);
    EXPECT_EQ(acq->ChData.at(1, 900000), 0);
    // What the full store turned away is counted, until the next reset.
    EXPECT_EQ(acq->NotStored, 10u);
    ResetAcquisitionCounters(*acq);
    EXPECT_EQ(acq->NotStored, 0u);
}

TEST(ByteFrame, FrameAdmittedAt899968KeepsOnlyWhatFits) {
    auto acq = std::make_unique<AcquisitionVars>();
    Report r = patternReport();
    // 14062 frames of 64 samples give 899968, which leaves 900000 - 899968 = 32 places for the
    // next frame.
    for (int f = 0; f < 14062; ++f)
        ASSERT_EQ(StoreByteFrame(r.data(), *acq), 64) << f;
    EXPECT_EQ(acq->StoreCount, 899968u);
    EXPECT_TRUE(ByteFrameAdmitted(*acq));

    // Marks the two slots behind the limit, so a byte frame that runs past index 899999 is
    // noticed.
    for (int c = 1; c <= ChannelCount; ++c)
        acq->ChData.at(c, 900000) = acq->ChData.at(c, 900001) = 4242;
    acq->ChData.at(2, 0) = 4242; // the slot right behind channel 1's last one
    // Position 32 is the last byte that fits, at index 899968 + 31 = 899999; position 33 is the
    // first one dropped.
    r[32] = 11;
    r[33] = 22;
    EXPECT_EQ(acq->NotStored, 0u);
    EXPECT_EQ(StoreByteFrame(r.data(), *acq), 32);
    EXPECT_EQ(acq->StoreCount, 900000u);
    EXPECT_EQ(acq->NotStored, 32u);
    for (int c = 1; c <= ChannelCount; ++c) {
        EXPECT_EQ(acq->ChData.at(c, 899999), 11);
        EXPECT_EQ(acq->ChData.at(c, 900000), 4242);
        EXPECT_EQ(acq->ChData.at(c, 900001), 4242);
    }
    EXPECT_EQ(acq->ChData.at(2, 0), 4242);

    EXPECT_FALSE(ByteFrameAdmitted(*acq));
    EXPECT_EQ(StoreByteFrame(r.data(), *acq), 0);
    EXPECT_EQ(acq->StoreCount, 900000u);
    // The 32 samples cut from the previous frame plus the 64 of this refused one.
    EXPECT_EQ(acq->NotStored, 96u);
}

TEST(StoreReset, KeepsSamplesAndOverwritesFromIndexZero) {
    auto acq = std::make_unique<AcquisitionVars>();
    Report r = patternReport();
    for (int f = 0; f < 3; ++f)
        StoreWordFrame(r.data(), *acq);
    acq->PlotX = 501;
    acq->PlotPage = 7;
    // Index 10 is the first sample of the third frame, so the single frame stored after the reset,
    // at 0 to 4, cannot touch it.
    const uint16_t old10 = acq->ChData.at(1, 10);
    ResetAcquisitionCounters(*acq);
    EXPECT_EQ(acq->StoreCount, 0u);
    EXPECT_EQ(acq->FrameCount, 0u);
    EXPECT_EQ(acq->PlotX, 0u);
    EXPECT_EQ(acq->PlotPage, 0u);
    EXPECT_EQ(acq->ChData.at(1, 10), old10);

    r[2] = 0xAB;
    r[3] = 0xCD;
    StoreWordFrame(r.data(), *acq);
    EXPECT_EQ(acq->ChData.at(1, 0), 0xABCD);
    EXPECT_EQ(acq->ChData.at(1, 10), old10);
}

// After a series file StoreCount restarts at 0 while FrameCount keeps its
// value, so the write position has to be tested on its own.
struct AheadCase {
    const char* name;
    // Both counters are set directly, since a run of ordinary word frames would keep them equal.
    uint32_t storeCount, frameCount;
    bool stored;
};

class WordFrameNearEnd : public ::testing::TestWithParam<AheadCase> {};

TEST_P(WordFrameNearEnd, NeverWritesPastTheLastSlot) {
    const AheadCase& c = GetParam();
    auto acq = std::make_unique<AcquisitionVars>();
    acq->StoreCount = c.storeCount;
    acq->FrameCount = c.frameCount;
    acq->ChData.at(2, 0) = 4242; // directly behind channel 1's last slot
    const Report r = patternReport();
    EXPECT_EQ(WordFrameAdmitted(*acq), c.stored);
    EXPECT_EQ(StoreWordFrame(r.data(), *acq), c.stored);
    // A refused frame must leave both counters as they were, and a stored one moves them together.
    EXPECT_EQ(acq->StoreCount, c.storeCount + (c.stored ? 5 : 0));
    EXPECT_EQ(acq->FrameCount, c.frameCount + (c.stored ? 5 : 0));
    EXPECT_EQ(acq->ChData.at(2, 0), 4242);
    if (c.stored) {
        // The write position is FrameCount, so the fifth sample is found at frameCount + 4 even
        // when StoreCount is 0.
        EXPECT_EQ(acq->ChData.at(1, c.frameCount + 4), r[10] * 256 + r[11]);
    }
}

// From 899997 a frame ends at 900001, the last slot; from 899998 it would need 900002. StoreCount
// has the lower limit of 900000 and refuses a frame even when FrameCount is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordFrameNearEnd,
    ::testing::Values(AheadCase{"LastFrameThatFits", 0, 899997, true},
                      AheadCase{"OneSlotTooFew", 0, 899998, false},
                      AheadCase{"AtTheEnd", 10, 900002, false},
                      AheadCase{"FarAhead", 10, 4000000000u, false},
                      AheadCase{"EqualCountersBelowLimit", 899995, 899995, true},
                      AheadCase{"StoreCountAtLimit", 900000, 0, false},
                      AheadCase{"StoreCountPastLimitAfterFailedLoad", 900001, 0, false}),
    [](const auto& info) { return info.param.name; });

// A short report leaves the rest of the buffer as the previous report left
// it: "03" of one byte after a full frame must not store that frame again.
TEST(StreamReport, ShorterThanItsLayoutIsCountedNotStored) {
    // A word frame needs 2 + 6 * 5 * 2 = 62 bytes and a byte frame 1 + 64 = 65, both including the
    // byte at position 0. Each layout is tried with one byte, one too few and the exact length.
    const struct {
        const char* name;
        bool word;
        int length;
        bool stored;
    } cases[] = {{"WordIdAlone", true, 1, false},        {"WordOneByteShort", true, 61, false},
                 {"WordExact", true, 62, true},          {"ByteIdAlone", false, 1, false},
                 {"ByteOneByteShort", false, 64, false}, {"ByteExact", false, 65, true}};
    for (const auto& c : cases) {
        auto acq = std::make_unique<AcquisitionVars>();
        const Report r = patternReport();
        const bool stored = c.word ? StoreWordFrame(r.data(), c.length, *acq)
                                   : StoreByteFrame(r.data(), c.length, *acq) > 0;
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(acq->StoreCount, c.stored ? (c.word ? 5u : 64u) : 0u) << c.name;
        EXPECT_EQ(acq->ShortFrames, c.stored ? 0u : 1u) << c.name;
        EXPECT_EQ(acq->ChData.at(1, 0), c.stored ? (c.word ? r[2] * 256 + r[3] : r[1]) : 0)
            << c.name;
    }
}

} // namespace
