#pragma once
// One admitted stream frame, decoded once for everyone who wants its
// samples (recorders, exports, views): the rows of six values it carries, the
// number of the first of them in the stream, when the report came and how
// many reports went missing just before it. A consumer never decodes report
// bytes itself, so a layout is read in one place.

#include "acquisition/core/FrameDecode.h"
#include "common/core/Channels.h"
#include "common/core/ReportTime.h"

#include <array>
#include <cstdint>

namespace korvalen {

// An 8-bit frame carries the most rows.
constexpr int PackMaxRows = ByteFrameSamples;

struct SamplePack {
    using Row = std::array<uint16_t, ChannelCount>; // channels 1..6 at 0..5

    // Samples of the stream before this pack since the counters were last
    // reset (clear, a layout change); not capped by the store.
    uint64_t first = 0;
    int rows = 0;
    std::array<Row, PackMaxRows> values{};
    bool byteLayout = false;
    // The reader's stamp of the report the samples came in.
    ReportTime time{0};
    // Reports lost just before this one (since the pack before it).
    uint64_t lostBefore = 0;
    // Where the store kept the first row, and how many rows it kept (fewer
    // than `rows`, or none, once it is full).
    uint32_t storeIndex = 0;
    int stored = 0;

    const Row& operator[](int r) const { return values[size_t(r)]; }
};

// Fills the rows of `pack` from a whole frame of the given layout (the
// length already checked); leaves the other fields alone.
void DecodePackRows(const uint8_t* report, bool byteLayout, SamplePack& pack);

} // namespace korvalen
