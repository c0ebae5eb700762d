#pragma once
// What the chart needs to know about the samples behind its lines: the store
// itself for the values under the cursor and for CSV export, how much of it
// holds samples, when they came, and a progress bar for long exports. The
// part that owns the store implements it and hands it to the chart.

#include <cstdint>

namespace korvalen {

class SampleStore;
class StreamTimeline;

class SeriesSource {
public:
    virtual ~SeriesSource() = default;

    virtual const SampleStore& Store() const = 0;
    // Store indices 0 .. Rows() - 1 are what an export of everything writes.
    virtual uint32_t Rows() const = 0;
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
