/*
 * Keeps two lists keyed by store index, frames with their times and gaps with their losses, and
 * looks both up by binary search. The searches rely on ascending indices, which AddFrame keeps for
 * the frames by dropping entries from the back before it appends.
 */
#include "acquisition/core/StreamTimeline.h"

#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SampleStore.h"

#include <algorithm>

namespace korvalen {

void StreamTimeline::Clear() {
    // The memory stays: the next recording fills it again.
    frames_.clear();
    gaps_.clear();
}

void StreamTimeline::AddFrame(uint32_t sample, ReportTime time) {
    if (frames_.capacity() == 0) frames_.reserve(StoreLimit / WordFrameSamples + 1);
    while (!frames_.empty() && frames_.back().sample >= sample)
        frames_.pop_back();
    // Strictly above: a gap at this same index was lost just before the frame and stays.
    while (!gaps_.empty() && gaps_.back().sample > sample)
        gaps_.pop_back();
    frames_.push_back({sample, time});
}

void StreamTimeline::AddGap(uint32_t sample, uint64_t lost, ReportTime time) {
    // Gaps back to back (no sample between them) are one.
    if (!gaps_.empty() && gaps_.back().sample == sample) {
        gaps_.back().lost += lost;
        return;
    }
    gaps_.push_back({sample, lost, time});
}

std::optional<double> StreamTimeline::Seconds(uint32_t index) const {
    if (frames_.empty() || index < frames_.front().sample) return std::nullopt;
    // The first frame that starts after the index; the one before it holds the index. With frames
    // at 0, 6 and 12, index 7 finds 12 and takes the time of 6. The check above guarantees there
    // is one before.
    const auto it = std::upper_bound(frames_.begin(), frames_.end(), index,
                                     [](uint32_t i, const Frame& f) { return i < f.sample; });
    return SecondsSince(frames_.front().time, std::prev(it)->time);
}

uint64_t StreamTimeline::LostBefore(uint32_t index) const {
    const auto it = std::lower_bound(gaps_.begin(), gaps_.end(), index,
                                     [](const Gap& g, uint32_t i) { return g.sample < i; });
    return it != gaps_.end() && it->sample == index ? it->lost : 0;
}

} // namespace korvalen
