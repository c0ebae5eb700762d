#include "reception/TDevThread.h"

#include "common/core/ThreadHandOff.h"
#include "reception/Reception.h"

#include <algorithm>

namespace korvalen {

TDevThread::TDevThread(Reception* reception)
    : Report(ReportBufferBytes, 0), reception_(reception) {}

TDevThread::~TDevThread() {
    // What the body did is visible here, for the sanitizer too.
    HandOffAcquire(this);
}

void TDevThread::run() {
    // Runs last, whichever way the body ends.
    struct EndMark {
        TDevThread* t;
        ~EndMark() { HandOffRelease(t); }
    } endMark{this};
    if (!Device) return;
    Reception* reception = reception_;
    while (!EndRequested()) {
        // The input length is asked afresh each time: the buffer must hold
        // whatever the device may send now.
        const size_t want =
            std::max<size_t>(ReportBufferBytes, Device->GetCaps().InputReportByteLength);
        if (Report.size() < want) Report.resize(want, 0);
        const int n = Device->ReadReport(Report.data(), int(Report.size()), WaitSliceMs);
        // A report that arrived in the slice in which the end was asked for
        // is dropped: reception is already stopping.
        if (EndRequested()) break;
        if (n == HidDevice::ReadTimeout) continue;
        // The device cannot be read any more (gone, no access): end quietly;
        // the operator's release of Read cleans up.
        if (n < 0) break;
        BytesRead = std::min(n, int(Report.size()));
        // The step runs on the main thread. It is posted to this object,
        // which lives there, so that a stop can deliver exactly the reader's
        // hand-offs when it waits.
        BlockingCall(this, [this, reception] { reception->HandOff(Report.data(), BytesRead); });
    }
}

} // namespace korvalen
