#include "reception/engine/TDevThread.h"

#include <algorithm>
#include <cstring>

namespace korvalen {

namespace {
int BufferBytes(int inputLength) {
    return std::max(TDevThread::ReportBufferBytes, inputLength);
}
} // namespace

TDevThread::TDevThread(HidDevicePtr dev, int inputLength, size_t ringSlots,
                       std::function<void()> wake)
    : Device(std::move(dev)), Report(size_t(BufferBytes(inputLength)), 0),
      ring_(ringSlots, BufferBytes(inputLength)), wake_(std::move(wake)) {}

void TDevThread::run() {
    ReadReports();
    // The device holds its input node only while someone reads.
    if (Device) Device->EndReading();
    ended_.store(true, std::memory_order_release);
}

void TDevThread::ReadReports() {
    if (!Device) return;
    while (!EndRequested()) {
        const int n = Device->ReadReport(Report.data(), int(Report.size()), WaitSliceMs);
        // A report that arrived in the slice in which the end was asked for
        // is dropped: reception is already stopping.
        if (EndRequested()) break;
        if (n == HidDevice::ReadTimeout) continue;
        // The device cannot be read any more (gone, no access): end quietly;
        // the operator's release of Read cleans up.
        if (n < 0) break;
        BytesRead = std::min(n, int(Report.size()));
        uint8_t* slot = ring_.Claim();
        if (!slot) {
            lost_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        std::memcpy(slot, Report.data(), Report.size());
        if (ring_.Publish(BytesRead) && wake_) wake_();
    }
}

} // namespace korvalen
