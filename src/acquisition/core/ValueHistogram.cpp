/*
 * Counts the values in a run of one channel into equal bins of whole codes, scanning once for the
 * extremes and once to count.
 */
#include "acquisition/core/ValueHistogram.h"

#include <algorithm>
#include <numeric>

namespace korvalen {

uint64_t ValueHistogram::Total() const {
    return std::accumulate(Counts.begin(), Counts.end(), uint64_t(0));
}

ValueHistogram StoreHistogram(const SampleStore& store, int c, uint32_t first, uint32_t rows,
                              int maxBins) {
    ValueHistogram h;
    if (rows == 0) return h;
    const uint16_t* begin = store.channel(c) + first;
    const uint16_t* end = begin + rows;
    const auto [lo, hi] = std::minmax_element(begin, end);
    const uint32_t codes = uint32_t(*hi) - *lo + 1;
    const uint32_t bins = uint32_t(std::max(maxBins, 1));
    // Rounded up, so the bins stay within the limit: codes 10 to 19 in at most 4 bins give width 3
    // and 4 bins, the last reaching past 19.
    const uint32_t width = (codes + bins - 1) / bins;
    h.Lower = *lo - 0.5;
    h.Width = width;
    h.Counts.assign((codes + width - 1) / width, 0);
    for (const uint16_t* p = begin; p != end; ++p)
        ++h.Counts[(uint32_t(*p) - *lo) / width];
    return h;
}

} // namespace korvalen
