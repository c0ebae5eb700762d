#pragma once
// The reader: receives the selected device's input reports on a thread of its
// own and puts each one into a ring that reception on the main thread
// empties. Woken by a report, it takes every report already waiting before
// it sleeps again; on a transport that queues many reports it then rests
// about a millisecond, so that a fast stream costs a wake-up per batch, not
// one per report. It never waits for the main thread: when the ring is full,
// a report is counted as lost and the next one is read; so is a read that
// fails while the device stays. Each report is stamped as it completes, and
// the losses before it travel with it.

#include "device/backend/HidController.h"
#include "device/backend/ThreadPriority.h"
#include "reception/engine/ReportRing.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace korvalen {

class TDevThread : public QThread {
    Q_OBJECT
public:
    // Smallest report buffer and ring slot: the decoders read fixed positions
    // up to byte 67 whatever the report's length.
    static constexpr int ReportBufferBytes = 68;
    // How long one read may wait before the end flag is looked at again.
    static constexpr int WaitSliceMs = 200;
    // A device that queues at least this many reports for the reader is
    // read in batches about PaceMicros apart.
    static constexpr int PacedQueueDepth = 256;
    static constexpr int PaceMicros = 1000;
    // The main thread is woken at the latest after so many reports of one
    // batch, so that a batch that never ends cannot keep them from it.
    static constexpr int WakeEveryReports = 256;

    // Reads dev's reports of up to inputLength bytes into a ring of ringSlots
    // slots; wake runs on this thread when the ring's reader must be woken.
    TDevThread(HidDevicePtr dev, int inputLength, size_t ringSlots, std::function<void()> wake);

    // Shared with the device list: a device change may release the list's
    // hold while the reader still finishes its last read.
    const HidDevicePtr Device;

    ReportRing& Ring() { return ring_; }
    // After so many failed reads with no report between, the device counts
    // as unreadable and the reader ends.
    static constexpr int MaxReadErrorsInARow = 16;
    // Reports lost here: read but not kept because the ring was full, or
    // lost to a failed read (one each: more cannot be known).
    uint64_t Lost() const { return lost_.load(std::memory_order_relaxed); }

    // Main thread: waits until the reader has asked for its scheduling class
    // (at most about a second, when RealtimeKit is slow to answer) and
    // returns what it got.
    ThreadPriority WaitPriority();

    // Main thread: asks the body to end; it notices after the current slice,
    // or at once where the device can cut its read short.
    void RequestEnd() {
        end_.store(true);
        if (Device) Device->WakeReader();
    }
    bool EndRequested() const { return end_.load(); }
    // Main thread, after wait(): whether the body has ended. QThread orders
    // the body's end before wait() returns with a lock that race checkers
    // do not see; this makes the order visible to them.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }

protected:
    void run() override;

private:
    void ReadReports();

    // The read buffer, reader thread only. It is never cleared and is copied
    // whole into the slot, so bytes past a short report hold what the reports
    // before it left there.
    std::vector<uint8_t> Report;
    int BytesRead = 0;

    ReportRing ring_;
    std::function<void()> wake_;
    std::atomic_bool end_{false};
    std::atomic_bool ended_{false};
    std::atomic<uint64_t> lost_{0};
    // Written by the reader under the lock, read by the main thread once
    // settled. A standard lock, not Qt's: race checkers see its hand-off.
    std::mutex priorityLock_;
    std::condition_variable prioritySettled_;
    bool priorityKnown_ = false;
    ThreadPriority priority_;
};

} // namespace korvalen
