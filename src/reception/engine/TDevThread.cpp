#include "reception/engine/TDevThread.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <time.h>

namespace korvalen {

namespace {
void BlockAsyncSignals() {
    sigset_t set;
    sigfillset(&set);
    // Faults are the thread's own and cannot wait.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int BufferBytes(int inputLength) {
    return std::max(TDevThread::ReportBufferBytes, inputLength);
}
} // namespace

TDevThread::TDevThread(HidDevicePtr dev, int inputLength, size_t ringSlots,
                       std::function<void()> wake)
    : Device(std::move(dev)), Report(size_t(BufferBytes(inputLength)), 0),
      ring_(ringSlots, BufferBytes(inputLength)), wake_(std::move(wake)) {}

void TDevThread::run() {
    // A signal meant for the process must not land here: it would cut the
    // read's wait short and fail the read. The other threads take it.
    BlockAsyncSignals();
    // The reader alone asks: it blocks in every read, so a real-time class
    // lets it answer a report at once without taking CPU from anyone.
    ThreadPriority got = MakeCurrentThreadRealtime();
    {
        std::lock_guard lock(priorityLock_);
        priority_ = std::move(got);
        priorityKnown_ = true;
    }
    prioritySettled_.notify_all();
    ReadReports();
    // The device holds its input node only while someone reads.
    if (Device) Device->EndReading();
    ended_.store(true, std::memory_order_release);
}

ThreadPriority TDevThread::WaitPriority() {
    std::unique_lock lock(priorityLock_);
    prioritySettled_.wait(lock, [this] { return priorityKnown_; });
    return priority_;
}

void TDevThread::ReadReports() {
    if (!Device) return;
    // Losses not yet handed over: they go with the next report that is.
    uint64_t lostBefore = 0;
    int errorsInARow = 0;
    // Only where the queue bridges the rest many times over: 64 reports of
    // hidraw last 2.7 ms at 24,000/s, less than a rest and a late wake-up.
    const bool paced = Device->QueueDepth() >= PacedQueueDepth;
    // The main thread is woken once a batch is in the ring.
    bool wakeDue = false;
    int inBatch = 0;
    auto wakeMain = [&] {
        if (wakeDue && wake_) wake_();
        wakeDue = false;
        inBatch = 0;
    };
    int wait = WaitSliceMs;
    while (!EndRequested()) {
        const int n = Device->ReadReport(Report.data(), int(Report.size()), wait);
        // A report that arrived in the slice in which the end was asked for
        // is dropped: reception is already stopping.
        if (EndRequested()) break;
        if (n == HidDevice::ReadTimeout) {
            if (wait == 0) {
                // Everything that was waiting is taken.
                wakeMain();
                if (paced) {
                    const timespec rest{0, long(PaceMicros) * 1000L};
                    nanosleep(&rest, nullptr);
                }
            }
            wait = WaitSliceMs;
            continue;
        }
        // Whatever else is already waiting is taken without sleeping.
        wait = 0;
        if (n == HidDevice::ReadError) {
            // The report this read was to bring is lost, and it is marked
            // where it fell. A device that fails read after read is as good
            // as gone.
            lost_.fetch_add(1, std::memory_order_relaxed);
            ++lostBefore;
            if (++errorsInARow >= MaxReadErrorsInARow) break;
            continue;
        }
        // The device cannot be read any more (gone, no access): end quietly;
        // the operator's release of Read cleans up.
        if (n < 0) break;
        errorsInARow = 0;
        const HidDevice::ReadMark mark = Device->LastRead();
        const ReportTime time = mark.time.count() >= 0 ? mark.time : Device->Now();
        lostBefore += mark.lostBefore;
        BytesRead = std::min(n, int(Report.size()));
        uint8_t* slot = ring_.Claim();
        if (!slot) {
            lost_.fetch_add(1, std::memory_order_relaxed);
            ++lostBefore;
            continue;
        }
        std::memcpy(slot, Report.data(), Report.size());
        if (ring_.Publish(BytesRead, time, lostBefore)) wakeDue = true;
        lostBefore = 0;
        if (++inBatch >= WakeEveryReports) wakeMain();
    }
    // What the last batch put into the ring is handled, whichever way the
    // reading ended.
    wakeMain();
}

} // namespace korvalen
