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
