#pragma once
// Storing the stream frames (report ID 3) into the sample store.
//
// Both store operations guard the end of the store themselves, so no caller
// can make them write past index StoreSlots - 1 (900001):
//  - a 16-bit frame is stored whole or not at all: only while StoreCount is
//    below StoreLimit and FrameCount + 5 still fits the store. FrameCount
//    runs ahead of StoreCount after a series file, and StoreCount alone would
//    then let the frame's five indices run off the end;
//  - an 8-bit frame admitted below StoreLimit keeps only the samples up to
//    StoreLimit, so StoreCount never passes 900000 (the frame admitted at
//    899968 keeps its first 32 samples).

#include "acquisition/core/SampleStore.h"

#include <cstdint>

namespace korvalen {

// The input report that carries the stream.
constexpr uint8_t StreamReportId = 3;

// The reader's report buffer: byte 0 is the report ID. The decoders read fixed
// positions up to 64, whatever the last read returned.
constexpr int ReportBufferSize = 68;

constexpr int WordFrameSamples = 5;  // per channel, 16-bit layout
constexpr int ByteFrameSamples = 64; // 8-bit layout, the same sample in all channels

// Shortest report of each layout, report ID included.
constexpr int WordFrameBytes = 62;
constexpr int ByteFrameBytes = 65;

// Sample s (0..4) of channel c (1..6) in a 16-bit frame: most significant
// byte first, at positions 2 + 10 (c - 1) + 2 s and the one after.
inline uint16_t WordFrameSample(const uint8_t* report, int c, int s) {
    const uint8_t* p = report + 2 + 10 * (c - 1) + 2 * s;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Sample s (0..63) of an 8-bit frame, the same in every channel.
inline uint16_t ByteFrameSample(const uint8_t* report, int s) {
    return report[1 + s];
}

// True when the next 16-bit frame is stored.
bool WordFrameAdmitted(const AcquisitionVars& acq);

// True when the next 8-bit frame stores at least one sample.
bool ByteFrameAdmitted(const AcquisitionVars& acq);

// Stores the 30 samples of one 16-bit frame at FrameCount..FrameCount+4 and
// advances both counters by 5. Does nothing when the frame is not admitted.
// Returns whether it was stored.
//
// `length` is the number of bytes the read returned. The buffer is never
// cleared, so past a short report it holds an earlier one: a report shorter
// than WordFrameBytes is not decoded at all, only counted in
// acq.ShortFrames. The form without a length is for buffers known to hold a
// whole frame.
bool StoreWordFrame(const uint8_t* report, int length, AcquisitionVars& acq);
bool StoreWordFrame(const uint8_t* report, AcquisitionVars& acq);

// Stores the samples of one 8-bit frame at StoreCount on in all six channels.
// Returns the number of samples stored (64, fewer at the end of the store, or
// 0). A report shorter than ByteFrameBytes is counted as for StoreWordFrame.
int StoreByteFrame(const uint8_t* report, int length, AcquisitionVars& acq);
int StoreByteFrame(const uint8_t* report, AcquisitionVars& acq);

// What the clear button and a packet layout switch do to the acquisition
// counters. The samples stay in the store and are overwritten from index 0.
// ShortFrames is the reception's to reset, with its loss count.
void ResetAcquisitionCounters(AcquisitionVars& acq);

} // namespace korvalen
