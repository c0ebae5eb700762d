/*
 * Copies stream samples into the store and moves the counters past them. The forms with a length
 * turn short reports away and hand the rest to those without one, which check admission first and
 * add what finds no room to NotStored. 16-bit frames go in at FrameCount, 8-bit ones at
 * StoreCount.
 */
#include "acquisition/core/FrameDecode.h"

#include <algorithm>

namespace korvalen {

bool WordFrameAdmitted(const AcquisitionVars& acq) {
    // The last start that fits is 899997, filling indices 899997 to 900001.
    return acq.StoreCount < StoreLimit && acq.FrameCount <= StoreSlots - WordFrameSamples;
}

bool ByteFrameAdmitted(const AcquisitionVars& acq) {
    return acq.StoreCount < StoreLimit;
}

bool StoreWordFrame(const uint8_t* report, int length, AcquisitionVars& acq) {
    if (length < WordFrameBytes) {
        ++acq.ShortFrames;
        return false;
    }
    return StoreWordFrame(report, acq);
}

int StoreByteFrame(const uint8_t* report, int length, AcquisitionVars& acq) {
    if (length < ByteFrameBytes) {
        ++acq.ShortFrames;
        return 0;
    }
    return StoreByteFrame(report, acq);
}

bool StoreWordFrame(const uint8_t* report, AcquisitionVars& acq) {
    if (!WordFrameAdmitted(acq)) {
        // Counted per channel: 5 for a frame, not its 30 values.
        acq.NotStored += WordFrameSamples;
        return false;
    }
    const uint32_t p = acq.FrameCount;
    for (int c = 1; c <= ChannelCount; ++c) {
        uint16_t* dst = acq.ChData.channel(c) + p;
        for (int s = 0; s < WordFrameSamples; ++s)
            dst[s] = WordFrameSample(report, c, s);
    }
    acq.FrameCount = p + WordFrameSamples;
    acq.StoreCount += WordFrameSamples;
    return true;
}

int StoreByteFrame(const uint8_t* report, AcquisitionVars& acq) {
    if (!ByteFrameAdmitted(acq)) {
        acq.NotStored += ByteFrameSamples;
        return 0;
    }
    const uint32_t p = acq.StoreCount;
    // Admission keeps p below StoreLimit, so the unsigned difference cannot wrap. At p = 899990,
    // 10 samples are stored and 54 go to NotStored.
    const int n = static_cast<int>(std::min<uint32_t>(ByteFrameSamples, StoreLimit - p));
    acq.NotStored += uint64_t(ByteFrameSamples - n);
    for (int c = 1; c <= ChannelCount; ++c) {
        uint16_t* dst = acq.ChData.channel(c) + p;
        for (int s = 0; s < n; ++s)
            dst[s] = ByteFrameSample(report, s);
    }
    // FrameCount stays where it was.
    acq.StoreCount = p + static_cast<uint32_t>(n);
    return n;
}

void ResetAcquisitionCounters(AcquisitionVars& acq) {
    acq.StoreCount = 0;
    acq.FrameCount = 0;
    acq.PlotX = 0;
    acq.PlotPage = 0;
    acq.NotStored = 0;
    acq.Times.Clear();
}

} // namespace korvalen
