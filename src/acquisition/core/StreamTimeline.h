#pragma once
// When the samples in the store came from the device, and where the stream
// broke: the time of every stream frame by the first store index it filled,
// and every gap (reports known lost) by the first index after it. Samples
// loaded from a series file have no times; the timeline is then empty.

#include "common/core/ReportTime.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {

class StreamTimeline {
public:
    struct Frame {
        uint32_t sample; // first store index of the frame
        ReportTime time;
    };
    struct Gap {
        uint32_t sample; // first store index after the lost reports
        uint64_t lost;
        ReportTime time; // of the report after them
    };

    void Clear();
    // A frame stored from index `sample` on. What was recorded at or after
    // that index belongs to samples since overwritten and goes.
    void AddFrame(uint32_t sample, ReportTime time);
    void AddGap(uint32_t sample, uint64_t lost, ReportTime time);

    bool Empty() const { return frames_.empty(); }
    // Seconds from the store's first frame to the frame that holds `index`;
    // nothing when the index has no time.
    std::optional<double> Seconds(uint32_t index) const;
    // Reports lost just before store index `index`.
    uint64_t LostBefore(uint32_t index) const;
    const std::vector<Frame>& Frames() const { return frames_; }
    const std::vector<Gap>& Gaps() const { return gaps_; }

private:
    std::vector<Frame> frames_;
    std::vector<Gap> gaps_;
};

} // namespace korvalen
