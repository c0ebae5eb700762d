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

void Acquisition::WordFrameRX(const uint8_t* report, int bytes) {
    if (hold_) return;
    // A short report is counted by the store and reaches no one else.
    const bool whole = bytes >= WordFrameBytes;
    StoreWordFrame(report, bytes, vars_);
    if (whole) emit FrameAdmitted(report, false);
    if (WordBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(false);
}

void Acquisition::ByteFrameRX(const uint8_t* report, int bytes) {
    if (hold_) return;
    const bool whole = bytes >= ByteFrameBytes;
    StoreByteFrame(report, bytes, vars_);
    if (whole) emit FrameAdmitted(report, true);
    if (ByteBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(true);
}

void Acquisition::ResetCounters() {
    ResetAcquisitionCounters(vars_);
}

} // namespace korvalen
