// The ring between the reader and the main thread: order, the full ring, and
// the wake-up that must never be missed.

#include "reception/engine/ReportRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <semaphore>
#include <thread>

using namespace korvalen;

namespace {

bool Push(ReportRing& ring, uint32_t value, int bytes = 4, bool* wake = nullptr) {
    uint8_t* slot = ring.Claim();
    if (!slot) return false;
    std::memcpy(slot, &value, sizeof value);
    const bool w = ring.Publish(bytes);
    if (wake) *wake = w;
    return true;
}

uint32_t Value(const uint8_t* slot) {
    uint32_t v;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

} // namespace

TEST(ReportRing, SlotsRoundUpAndKeepTheirLengthTimeAndLosses) {
    ReportRing ring(5, 68);
    EXPECT_EQ(ring.Capacity(), 8u);
    EXPECT_EQ(ring.SlotBytes(), 68);
    EXPECT_TRUE(Push(ring, 7, 65));
    uint8_t* slot = ring.Claim();
    ASSERT_NE(slot, nullptr);
    ring.Publish(3, ReportTime(123456789), 42);
    ring.BeginBatch();
    int bytes = 0;
    const uint8_t* r = ring.Front(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Value(r), 7u);
    EXPECT_EQ(bytes, 65);
    ring.Pop();
    ReportRing::Mark mark;
    ASSERT_NE(ring.Front(mark), nullptr);
    EXPECT_EQ(mark.bytes, 3);
    EXPECT_EQ(mark.time, ReportTime(123456789));
    EXPECT_EQ(mark.lostBefore, 42u);
    ring.Pop();
    EXPECT_EQ(ring.Front(bytes), nullptr);
}

TEST(ReportRing, FullRingRefusesUntilASlotIsFreedAndWrapsInOrder) {
    ReportRing ring(4, 68);
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 10; ++round) {
        while (Push(ring, next))
            ++next;
        EXPECT_EQ(next - expected, 4u) << "round " << round;
        ring.BeginBatch();
        int bytes = 0;
        // Take three, leaving one behind across the wrap.
        for (int k = 0; k < 3; ++k) {
            const uint8_t* r = ring.Front(bytes);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(Value(r), expected++);
            ring.Pop();
        }
    }
    EXPECT_EQ(ring.Taken(), uint64_t(expected));
    EXPECT_EQ(ring.Published(), uint64_t(next));
}

TEST(ReportRing, WakesOncePerBatch) {
    ReportRing ring(16, 68);
    bool wake = false;
    Push(ring, 1, 4, &wake);
    EXPECT_TRUE(wake) << "the first report wakes the idle reader";
    Push(ring, 2, 4, &wake);
    EXPECT_FALSE(wake) << "a wake is on its way already";

    ring.BeginBatch();
    int bytes = 0;
    ring.Front(bytes);
    ring.Pop();
    // Leaving with a report behind: the reader schedules itself, once.
    EXPECT_TRUE(ring.ClaimWake());
    Push(ring, 3, 4, &wake);
    EXPECT_FALSE(wake);

    ring.BeginBatch();
    while (ring.Front(bytes))
        ring.Pop();
    Push(ring, 4, 4, &wake);
    EXPECT_TRUE(wake) << "after a batch that emptied the ring";
}

// A writer as fast as it can go against a reader that sleeps between batches
// until woken: every report arrives once, in order, and no wake is missed (a
// missed one leaves the reader asleep with reports in the ring).
TEST(ReportRing, ThreadsKeepOrderAndNeverMissAWake) {
    constexpr uint32_t Reports = 300000;
    ReportRing ring(64, 68);
    std::counting_semaphore<> wakes(0);
    std::atomic<uint64_t> lost{0};
    std::atomic_bool done{false};
    std::thread writer([&] {
        for (uint32_t v = 0; v < Reports; ++v) {
            bool wake = false;
            if (!Push(ring, v, int(v % 65), &wake))
                lost.fetch_add(1, std::memory_order_relaxed);
            else if (wake)
                wakes.release();
        }
        done = true;
        wakes.release();
    });

    uint64_t taken = 0;
    int64_t last = -1;
    bool ordered = true;
    for (;;) {
        if (!wakes.try_acquire_for(std::chrono::seconds(30))) {
            ADD_FAILURE() << "asleep with " << ring.Published() - ring.Taken()
                          << " reports in the ring";
            break;
        }
        ring.BeginBatch();
        int bytes = 0;
        // Short batches, so that many end with reports left behind.
        for (int k = 0; k < 7; ++k) {
            const uint8_t* r = ring.Front(bytes);
            if (!r) break;
            const int64_t v = Value(r);
            ordered = ordered && v > last && bytes == int(v % 65);
            last = v;
            ring.Pop();
            ++taken;
            if (k == 6 && ring.ClaimWake()) wakes.release();
        }
        if (done && ring.Taken() == ring.Published()) break;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(taken + lost.load(), uint64_t(Reports));
    EXPECT_GT(taken, 0u);
}
