#pragma once
// Arithmetic of the live block drawing and of the whole-store replot. The
// window tests whether a block is due, lets these functions fill one key/value
// vector pair per channel, and hands each pair to its graph in one call.

#include "acquisition/core/SampleStore.h"

#include <QVector>
#include <array>
#include <cstdint>

namespace korvalen {

constexpr uint32_t BlockStride = 500;      // first sample of block k is k * 500
constexpr uint32_t BlockPoints = 501;      // consecutive blocks share one sample
constexpr uint32_t ByteBlockRelease = 512; // 8-bit blocks are released every 512 samples

// Block PlotPage is complete in the 16-bit layout: StoreCount > PlotPage*500 + 500.
bool WordBlockDue(uint32_t storeCount, uint16_t plotPage);
// Same for the 8-bit layout: StoreCount > PlotPage*512 + 512.
bool ByteBlockDue(uint32_t storeCount, uint16_t plotPage);

// Store index of point i (0..500) of block plotPage, in both layouts.
uint32_t BlockSampleIndex(uint16_t plotPage, uint32_t i);

// sample * gain - yshift in wrapping signed 32-bit arithmetic, as a double.
double PointValue(uint16_t sample, uint16_t gain, uint16_t yshift);

// Progress bar positions (range 0..100).
int WordProgressPosition(uint32_t frameCount); // FrameCount * 100 / 900000
// The 8-bit layout never advances FrameCount, so its bar follows the store's
// filling instead: StoreCount / 9000.
int ByteProgressPosition(uint32_t storeCount);

// The bar is shown while the position it holds is 1..98; each drawing step
// tests the old position before it sets the new one.
bool ProgressVisible(int position);

struct ProgressState {
    int position = 0;
    bool visible = false;
    bool operator==(const ProgressState&) const = default;
};

// State after a block of 501 steps that all set the same new position: only
// the first step tests the old position, so the new one decides.
ProgressState BlockProgress(int newPosition);

// State after the whole-store replot of ReplotLastIndex(storeCount) + 1 steps,
// step i setting i * 100 / storeCount (no position change when storeCount is 0).
ProgressState ReplotProgress(ProgressState before, uint32_t storeCount);

// Channel on/off switches, index 1..6 (slot 0 unused).
using ChannelFlags = std::array<bool, ChannelCount + 1>;

// Points for the six graphs, index 1..6. A switched-off channel gets none.
struct SeriesPoints {
    std::array<QVector<double>, ChannelCount + 1> keys;
    std::array<QVector<double>, ChannelCount + 1> values;
};

// Draws block acq.PlotPage into `out` with X = 1..501 (PlotX starts at 0 and
// ends at 501), then advances PlotPage. Points from past the end of the store
// are never taken; a block there ends early.
void PlotBlock(AcquisitionVars& acq, const ChannelFlags& enabled, SeriesPoints& out);

// The two halves of PlotBlock, for a window that counts every block as it is
// released but draws only the newest one when the screen is next refreshed.
// ReleaseBlock counts block acq.PlotPage (PlotX, PlotPage) and returns its
// number; FillBlock puts the points of block `page` into `out`.
uint16_t ReleaseBlock(AcquisitionVars& acq);
void FillBlock(const AcquisitionVars& acq, uint16_t page, const ChannelFlags& enabled,
               SeriesPoints& out);

// Last store index the replot and the series file take: StoreCount, but never
// past the end of the store.
uint32_t ReplotLastIndex(uint32_t storeCount);

// Whole-store replot: indices 0..ReplotLastIndex(StoreCount) at X = i + 1.
void FillStorePoints(const AcquisitionVars& acq, const ChannelFlags& enabled, SeriesPoints& out);

// Store indices first .. first + count - 1 at X = i + 1, as the whole-store
// replot places them (a frozen chart grows by these as samples come); cut
// at the end of the store.
void FillStoreRows(const AcquisitionVars& acq, const ChannelFlags& enabled, uint32_t first,
                   uint32_t count, SeriesPoints& out);

} // namespace korvalen
