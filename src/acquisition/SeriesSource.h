#pragma once
// What the chart needs to know about the samples behind its lines: the store
// itself for the values under the cursor and for CSV export, how much of it
// holds samples, when they came, and a progress bar for long exports. The
// part that owns the store implements it and hands it to the chart.

#include "acquisition/core/SampleStore.h"

#include <cstdint>
#include <vector>

namespace korvalen {

class StreamTimeline;

class SeriesSource {
public:
    virtual ~SeriesSource() = default;

    virtual const SampleStore& Store() const = 0;
    // No store index at or past Rows() holds a sample.
    virtual uint32_t Rows() const = 0;
    // The rows that hold samples, rising and apart: what an export of
    // everything writes. Rows the store holds but nobody received (a stale
    // run, the redraw's point past the last sample) are left out.
    virtual std::vector<StoreRows> RowRanges() const {
        if (Rows() == 0) return {};
        return {{0, Rows()}};
    }
    // Seconds between two samples, or 0 while the clock is not known.
    virtual double SamplePeriod() const { return 0; }
    // When the samples came from the device, or null when nothing knows.
    virtual const StreamTimeline* Timeline() const { return nullptr; }
    // A long run is under way: percent done, 0..100.
    virtual void Progress(int /*percent*/) {}
    // The run is over (done, failed or cancelled).
    virtual void ProgressEnd() {}
};

} // namespace korvalen
