/*
 * Sends stream reports to the 8-bit or 16-bit frame decoder, which stores samples in vars_, then
 * emits BlockDue once a block can be plotted. While hold_ is set, frames and gaps leave vars_
 * untouched. Times are keyed by StoreCount, so frames and gaps must arrive in stream order.
 */
#include "acquisition/Acquisition.h"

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
    StreamRX(report, bytes);
    // An unchanged count means the frame stored nothing, as under hold_, so it gets no time.
    if (vars_.StoreCount != first) vars_.Times.AddFrame(first, time);
}

void Acquisition::GapRX(uint64_t lost, ReportTime time) {
    // A loaded series file is no stream: nothing of the device's goes into it.
    if (hold_) return;
    vars_.Times.AddGap(vars_.StoreCount, lost, time);
}

void Acquisition::WordFrameRX(const uint8_t* report, int bytes) {
    if (hold_) return;
    StoreWordFrame(report, bytes, vars_);
    if (WordBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(false);
}

void Acquisition::ByteFrameRX(const uint8_t* report, int bytes) {
    if (hold_) return;
    StoreByteFrame(report, bytes, vars_);
    if (ByteBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(true);
}

void Acquisition::ResetCounters() {
    ResetAcquisitionCounters(vars_);
}

} // namespace korvalen
