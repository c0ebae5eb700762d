#pragma once
// The sample store and the acquisition counters around it.

#include "acquisition/core/StreamTimeline.h"
#include "common/core/Channels.h"

#include <array>
#include <cstdint>
#include <memory>

namespace korvalen {

constexpr uint32_t StoreSlots = 900002; // indices 0..900001 per channel
constexpr uint32_t StoreLimit = 900000; // a frame is admitted below this count

// Six channels of 900002 samples, one block allocated once.
class SampleStore {
public:
    SampleStore() : block_(new uint16_t[ChannelCount * StoreSlots]()) {}
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    // c = 1..6
    uint16_t* channel(int c) { return block_.get() + (c - 1) * StoreSlots; }
    const uint16_t* channel(int c) const { return block_.get() + (c - 1) * StoreSlots; }
    uint16_t& at(int c, uint32_t i) { return channel(c)[i]; }
    uint16_t at(int c, uint32_t i) const { return channel(c)[i]; }

private:
    std::unique_ptr<uint16_t[]> block_;
};

// A run of store rows: indices first .. first + count - 1.
struct StoreRows {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t end() const { return first + count; }
    bool operator==(const StoreRows&) const = default;
};

struct AcquisitionVars {
    SampleStore ChData;
    uint32_t StoreCount = 0;
    uint32_t FrameCount = 0;
    // Stream reports too short for their layout, received and not decoded.
    uint32_t ShortFrames = 0;
    // Samples of whole frames that came while the store was full, since the
    // last reset: received, and kept nowhere.
    uint64_t NotStored = 0;
    uint32_t PlotX = 0;
    uint16_t PlotPage = 0;
    std::array<uint16_t, ChannelCount + 1> Ky{0, 1, 1, 1, 1, 1, 1};
    std::array<uint16_t, ChannelCount + 1> KySaved{0, 1, 1, 1, 1, 1, 1};
    uint16_t YShift = 2048;
    // When the stored samples came, for samples from the device.
    StreamTimeline Times;
};

} // namespace korvalen
