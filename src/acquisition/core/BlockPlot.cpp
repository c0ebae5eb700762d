/*
 * Works out which stored samples a live block or a replot of the store draws, and turns them into
 * key and value vectors per channel. FillBlock, FillStorePoints and FillStoreRows all end in fill,
 * with their own start, count and first key. StoreCount and PlotPage decide when a block is due,
 * and ReleaseBlock moves PlotPage on. The progress functions compute the bar's position and
 * visibility without touching a widget.
 */
#include "acquisition/core/BlockPlot.h"

#include <algorithm>

namespace korvalen {

// Page 0 is due from 501 samples on and page 1 from 1001, when the shared last point has arrived
// too.
bool WordBlockDue(uint32_t storeCount, uint16_t plotPage) {
    return uint64_t{storeCount} > uint64_t{plotPage} * BlockStride + BlockStride;
}

// Blocks still start at multiples of 500 here: page 1 is due at 1025 samples and ends at index
// 1000, so its points are all stored.
bool ByteBlockDue(uint32_t storeCount, uint16_t plotPage) {
    return uint64_t{storeCount} > uint64_t{plotPage} * ByteBlockRelease + ByteBlockRelease;
}

uint32_t BlockSampleIndex(uint16_t plotPage, uint32_t i) {
    return uint32_t{plotPage} * BlockStride + i;
}

double PointValue(uint16_t sample, uint16_t gain, uint16_t yshift) {
    // The product of two 16-bit values can exceed INT32_MAX; wrap it the way
    // 32-bit signed arithmetic without overflow checks does, without relying
    // on undefined signed overflow.
    const int64_t wide = int64_t{sample} * gain - yshift;
    // 65535 * 65535 - 0 is 4294836225, which wraps to -131071.
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(wide)));
}

int WordProgressPosition(uint32_t frameCount) {
    return static_cast<int>(uint64_t{frameCount} * 100 / StoreLimit);
}

int ByteProgressPosition(uint32_t storeCount) {
    return static_cast<int>(storeCount / 9000);
}

bool ProgressVisible(int position) {
    return position >= 1 && position <= 98;
}

ProgressState BlockProgress(int newPosition) {
    return {newPosition, ProgressVisible(newPosition)};
}

ProgressState ReplotProgress(ProgressState before, uint32_t storeCount) {
    if (storeCount == 0) return {before.position, ProgressVisible(before.position)};
    // storeCount is at least 1 from here on, so last - 1 does not fall below 0. With 50 samples
    // the last step sets 100 while the one before had set 98, so the bar ends at 100 and still
    // visible.
    const uint64_t last = ReplotLastIndex(storeCount);
    // The last step tests the position set by the step before it.
    const int previous = static_cast<int>((last - 1) * 100 / storeCount);
    return {static_cast<int>(last * 100 / storeCount), ProgressVisible(previous)};
}

namespace {

// Does not check the store's end: callers must cut first and count beforehand.
void fill(const AcquisitionVars& acq, const ChannelFlags& enabled, uint32_t first, uint32_t count,
          SeriesPoints& out, double firstKey = 1) {
    for (int c = 1; c <= ChannelCount; ++c) {
        QVector<double>& keys = out.keys[c];
        QVector<double>& values = out.values[c];
        if (!enabled[c]) {
            // Emptied, so points from an earlier call do not stay in a reused `out`.
            keys.resize(0);
            values.resize(0);
            continue;
        }
        keys.resize(count);
        values.resize(count);
        const uint16_t* src = acq.ChData.channel(c) + first;
        const uint16_t gain = acq.Ky[c];
        double* k = keys.data();
        double* v = values.data();
        for (uint32_t i = 0; i < count; ++i) {
            k[i] = firstKey + static_cast<double>(i);
            v[i] = PointValue(src[i], gain, acq.YShift);
        }
    }
}

// Points of block `page`: 501, or fewer at the end of the store.
uint32_t BlockCount(uint16_t page) {
    const uint32_t first = BlockSampleIndex(page, 0);
    return first < StoreSlots ? std::min(BlockPoints, StoreSlots - first) : 0;
}

} // namespace

// Filling comes first, because ReleaseBlock advances the PlotPage that names the block.
void PlotBlock(AcquisitionVars& acq, const ChannelFlags& enabled, SeriesPoints& out) {
    FillBlock(acq, acq.PlotPage, enabled, out);
    ReleaseBlock(acq);
}

uint16_t ReleaseBlock(AcquisitionVars& acq) {
    const uint16_t page = acq.PlotPage;
    acq.PlotX = BlockCount(page);
    ++acq.PlotPage;
    return page;
}

void FillBlock(const AcquisitionVars& acq, uint16_t page, const ChannelFlags& enabled,
               SeriesPoints& out) {
    fill(acq, enabled, BlockSampleIndex(page, 0), BlockCount(page), out);
}

uint32_t ReplotLastIndex(uint32_t storeCount) {
    return std::min(storeCount, StoreSlots - 1);
}

void FillStorePoints(const AcquisitionVars& acq, const ChannelFlags& enabled, SeriesPoints& out) {
    fill(acq, enabled, 0, ReplotLastIndex(acq.StoreCount) + 1, out);
}

void FillStoreRows(const AcquisitionVars& acq, const ChannelFlags& enabled, uint32_t first,
                   uint32_t count, SeriesPoints& out) {
    // first is cut before count, or the unsigned StoreSlots - first could wrap.
    first = std::min(first, StoreSlots);
    count = std::min(count, StoreSlots - first);
    fill(acq, enabled, first, count, out, double(first) + 1);
}

} // namespace korvalen
