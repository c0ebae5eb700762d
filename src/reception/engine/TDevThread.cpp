#include "reception/engine/TDevThread.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <pthread.h>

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
    while (!EndRequested()) {
        const int n = Device->ReadReport(Report.data(), int(Report.size()), WaitSliceMs);
        // A report that arrived in the slice in which the end was asked for
        // is dropped: reception is already stopping.
        if (EndRequested()) break;
        if (n == HidDevice::ReadTimeout) continue;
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
        const bool wake = ring_.Publish(BytesRead, time, lostBefore);
        lostBefore = 0;
        if (wake && wake_) wake_();
    }
}

} // namespace korvalen
