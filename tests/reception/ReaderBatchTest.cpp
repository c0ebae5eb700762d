// The reader's batches: woken by a report, it takes every report already
// waiting before it sleeps again, and wakes the main thread once for them.

#include "reception/engine/TDevThread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace korvalen;

namespace {

// Reports fed by the test; a read that may wait blocks until some come.
class BurstDevice : public HidDevice {
public:
    explicit BurstDevice(int depth) : depth_(depth) {}
    void Feed(int count) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i)
            queue_.push_back(uint8_t(next_++));
        idleNow_ = false;
        cv_.notify_all();
    }
    int WaitingReads() {
        std::lock_guard lock(mutex_);
        return waitingReads_;
    }
    // Blocks until the reader waits in a read with nothing queued.
    void AwaitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return idleNow_; });
    }

    QString Path() const override { return QStringLiteral("burst"); }
    QString GetProductString() override { return {}; }
    QString GetManufacturerString() override { return {}; }
    QString GetSerialNumberString() override { return {}; }
    HidAttributes GetAttributes() const override { return {}; }
    HidCaps GetCaps() override { return {4, 0, 0}; }
    QString GetIndexedString(int) override { return {}; }
    QStringList GetLanguageNames() override { return {}; }
    int QueueDepth() override { return depth_; }
    int WriteReport(const uint8_t*, int) override { return 0; }
    void WakeReader() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }
    int ReadReport(uint8_t* buf, int, int timeoutMs) override {
        std::unique_lock lock(mutex_);
        if (timeoutMs > 0) {
            ++waitingReads_;
            idleNow_ = queue_.empty();
            idle_.notify_all();
            cv_.wait(lock, [this] { return !queue_.empty() || woken_; });
            idleNow_ = false;
        }
        if (queue_.empty()) return ReadTimeout;
        buf[0] = 3;
        buf[1] = queue_.front();
        queue_.pop_front();
        return 4;
    }

private:
    const int depth_;
    std::mutex mutex_;
    std::condition_variable cv_, idle_;
    std::deque<uint8_t> queue_;
    int next_ = 0;
    int waitingReads_ = 0;
    bool idleNow_ = false;
    bool woken_ = false;
};

} // namespace

TEST(ReaderBatch, TakesEveryWaitingReportPerWakeAndWakesTheMainThreadOnce) {
    // RealtimeKit is asked over D-Bus, which wants an application object.
    static int argc = 1;
    static char arg0[] = "reception_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
    for (int depth : {HidrawQueueDepth, 1024}) {
        SCOPED_TRACE(depth);
        auto dev = std::make_shared<BurstDevice>(depth);
        std::atomic_int wakes{0};
        TDevThread reader(dev, 4, 4096, [&] { ++wakes; });
        reader.start();
        dev->AwaitIdle();
        const int waitsBefore = dev->WaitingReads();
        // Burst one: 300 reports at once, more than one wake of the main
        // thread's worth; nobody empties the ring meanwhile.
        dev->Feed(300);
        dev->AwaitIdle();
        // One read that waited brought the first; the rest were taken
        // without a wait, and the next wait is the one now.
        EXPECT_EQ(dev->WaitingReads() - waitsBefore, 1);
        EXPECT_EQ(reader.Ring().Published(), 300u);
        EXPECT_EQ(wakes.load(), 1);
        reader.RequestEnd();
        reader.wait();
        // Every report in order, none lost.
        ReportRing& ring = reader.Ring();
        ring.BeginBatch();
        int bytes = 0;
        for (int i = 0; i < 300; ++i) {
            const uint8_t* r = ring.Front(bytes);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r[1], uint8_t(i));
            ring.Pop();
        }
        EXPECT_EQ(reader.Lost(), 0u);
    }
}
