#pragma once
// How the samples of one channel spread over their values in a run of the
// store, for the small histogram beside the range figures. Samples are
// whole ADC codes, so every bin spans the same number of codes: with bins
// of unequal code counts the picture would show a comb that is not in the
// signal.

#include "acquisition/core/SampleStore.h"

#include <cstdint>
#include <vector>

namespace korvalen {

struct ValueHistogram {
    // Bin b spans [Lower + b * Width, Lower + (b + 1) * Width); the edges lie
    // halfway between codes.
    double Lower = 0;
    double Width = 1;
    std::vector<uint64_t> Counts;

    double Centre(size_t b) const { return Lower + (double(b) + 0.5) * Width; }
    uint64_t Total() const;
};

// Channel c of the store over indices first .. first + rows - 1, in at most
// maxBins bins (at least one) from the smallest code to the largest. No
// samples give no bins.
ValueHistogram StoreHistogram(const SampleStore& store, int c, uint32_t first, uint32_t rows,
                              int maxBins);

} // namespace korvalen
