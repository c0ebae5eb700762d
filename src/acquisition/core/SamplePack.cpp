#include "acquisition/core/SamplePack.h"

namespace korvalen {

void DecodePackRows(const uint8_t* report, bool byteLayout, SamplePack& pack) {
    pack.byteLayout = byteLayout;
    if (byteLayout) {
        // One variable, kept in every channel as the store keeps it.
        pack.rows = ByteFrameSamples;
        for (int s = 0; s < ByteFrameSamples; ++s)
            pack.values[size_t(s)].fill(ByteFrameSample(report, s));
        return;
    }
    pack.rows = WordFrameSamples;
    for (int s = 0; s < WordFrameSamples; ++s)
        for (int c = 1; c <= ChannelCount; ++c)
            pack.values[size_t(s)][size_t(c - 1)] = WordFrameSample(report, c, s);
}

} // namespace korvalen
