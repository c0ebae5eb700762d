#include "acquisition/engine/Acquisition.h"

#include "acquisition/core/BlockPlot.h"
#include "acquisition/core/FrameDecode.h"

namespace korvalen {

Acquisition::Acquisition(QObject* parent) : QObject(parent) {}

void Acquisition::StreamRX(const uint8_t* report, int bytes) {
    if (byteLayout_)
        ByteFrameRX(report, bytes);
    else
        WordFrameRX(report, bytes);
}

void Acquisition::StreamRX(const uint8_t* report, int bytes, ReportTime time) {
    const uint32_t first = vars_.StoreCount;
    if (byteLayout_)
        ByteFrameRX(report, bytes, time);
    else
        WordFrameRX(report, bytes, time);
    if (vars_.StoreCount != first) vars_.Times.AddFrame(first, time);
}

void Acquisition::GapRX(uint64_t lost, ReportTime time) {
    // A loaded series file is no stream: nothing of the device's goes into it.
    if (hold_) return;
    vars_.Times.AddGap(vars_.StoreCount, lost, time);
}

void Acquisition::WordFrameRX(const uint8_t* report, int bytes, ReportTime time) {
    if (hold_) return;
    // A short report is counted by the store and reaches no one else.
    const bool whole = bytes >= WordFrameBytes;
    StoreWordFrame(report, bytes, vars_);
    if (whole) emit FrameAdmitted(report, false, time);
    if (WordBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(false);
}

void Acquisition::ByteFrameRX(const uint8_t* report, int bytes, ReportTime time) {
    if (hold_) return;
    const bool whole = bytes >= ByteFrameBytes;
    StoreByteFrame(report, bytes, vars_);
    if (whole) emit FrameAdmitted(report, true, time);
    if (ByteBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(true);
}

void Acquisition::ResetCounters() {
    ResetAcquisitionCounters(vars_);
}

} // namespace korvalen
