#pragma once
// The time between samples: what the mode command's clock code asks of the
// device, and what the stream's own stamps say it delivers. A view that puts
// seconds or hertz on an axis takes the period from here, and can tell when
// the device runs on another clock than the one asked for (a replay of
// another run, a device that ignores the code).

#include "acquisition/core/SamplePack.h"
#include "common/core/ReportTime.h"

#include <cstdint>
#include <optional>

namespace korvalen {

// The mode command's clock codes (byte 3).
constexpr uint8_t Clock1ms = 1;
constexpr uint8_t Clock200us = 2;
constexpr uint8_t Clock400us = 4;

// The period a clock code asks for; unset for a code the device does not
// define.
std::optional<ReportTime> ClockCodePeriod(uint8_t code);

// The sample period measured over the packs of a stream: the span from the
// first pack to the last over the samples that came after the first,
// counting those of the reports lost on the way (each as long as the pack
// after it).
class SampleRateMeter {
public:
    void Clear() { *this = SampleRateMeter(); }
    void Add(const SamplePack& pack);
    // Unset until two packs a measurable time apart have come.
    std::optional<ReportTime> Period() const;

private:
    std::optional<ReportTime> first_;
    ReportTime last_{0};
    uint64_t samplesAfterFirst_ = 0;
};

struct SampleClock {
    uint8_t code = Clock1ms;
    std::optional<ReportTime> period;   // asked for by the code
    std::optional<ReportTime> measured; // delivered, by the stamps
    // A measured period further than this from the asked one (a tenth of it)
    // is another clock, not jitter: a batch of reports a USB frame apart
    // moves the average over a run far less.
    static constexpr int ToleranceDivisor = 10;
    // True while nothing says otherwise: no measurement yet, or one within
    // the tolerance.
    bool Agrees() const;
    // The period to put on an axis: the measured one where the two disagree
    // (the samples came at that pace, whatever was asked), else the asked
    // one; unset when neither is known.
    std::optional<ReportTime> Effective() const;
};

} // namespace korvalen
