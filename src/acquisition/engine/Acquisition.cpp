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
    // The next pack tells its consumers, whatever the store does.
    pack_.lostBefore += lost;
    // A loaded series file is no stream: nothing of the device's goes into it.
    if (hold_) return;
    vars_.Times.AddGap(vars_.StoreCount, lost, time);
}

void Acquisition::WordFrameRX(const uint8_t* report, int bytes, ReportTime time) {
    if (hold_) return;
    // A short report is counted by the store and reaches no one else.
    const bool whole = bytes >= WordFrameBytes;
    const uint32_t storeFirst = vars_.FrameCount;
    StoreWordFrame(report, bytes, vars_);
    if (whole) HandOn(report, false, time, storeFirst);
    if (WordBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(false);
}

void Acquisition::ByteFrameRX(const uint8_t* report, int bytes, ReportTime time) {
    if (hold_) return;
    const bool whole = bytes >= ByteFrameBytes;
    const uint32_t storeFirst = vars_.StoreCount;
    StoreByteFrame(report, bytes, vars_);
    if (whole) HandOn(report, true, time, storeFirst);
    if (ByteBlockDue(vars_.StoreCount, vars_.PlotPage)) emit BlockDue(true);
}

void Acquisition::HandOn(const uint8_t* report, bool byteLayout, ReportTime time,
                         uint32_t storeFirst) {
    DecodePackRows(report, byteLayout, pack_);
    pack_.time = time;
    pack_.storeIndex = storeFirst;
    // The write position of the layout that stored them.
    const uint32_t after = byteLayout ? vars_.StoreCount : vars_.FrameCount;
    pack_.stored = int(after > storeFirst ? after - storeFirst : 0);
    emit PackReady(pack_);
    pack_.first += uint64_t(pack_.rows);
    pack_.lostBefore = 0;
}

void Acquisition::ResetCounters() {
    ResetAcquisitionCounters(vars_);
    pack_.first = 0;
}

} // namespace korvalen
