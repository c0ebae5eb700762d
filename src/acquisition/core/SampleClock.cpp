/*
 * Derives the sample period from the clock code and from pack stamps, then chooses between the
 * two. The meter expects packs in order of arrival.
 */
#include "acquisition/core/SampleClock.h"

#include <cstdlib>

namespace korvalen {

std::optional<ReportTime> ClockCodePeriod(uint8_t code) {
    using std::chrono::microseconds;
    switch (code) {
    case Clock1ms:
        return microseconds(1000);
    case Clock200us:
        return microseconds(200);
    case Clock400us:
        return microseconds(400);
    default:
        return std::nullopt;
    }
}

void SampleRateMeter::Add(const SamplePack& pack) {
    if (pack.rows <= 0) return;
    if (!first_) {
        // The first pack only marks the start; its samples are not counted.
        first_ = pack.time;
        last_ = pack.time;
        return;
    }
    // A lost report carried as many samples as this one.
    samplesAfterFirst_ += (pack.lostBefore + 1) * uint64_t(pack.rows);
    last_ = pack.time;
}

std::optional<ReportTime> SampleRateMeter::Period() const {
    if (!first_ || samplesAfterFirst_ == 0 || last_ <= *first_) return std::nullopt;
    // Five-row packs at 0, 5 and 15 ms, one report lost before the last, give 15 ms / 15 samples =
    // 1 ms.
    return ReportTime((last_ - *first_).count() / int64_t(samplesAfterFirst_));
}

bool SampleClock::Agrees() const {
    if (!period || !measured) return true;
    const auto off = std::llabs((*measured - *period).count());
    // For 1000 µs asked, 1100 still agrees and 1101 does not.
    return off * ToleranceDivisor <= period->count();
}

std::optional<ReportTime> SampleClock::Effective() const {
    if (measured && (!period || !Agrees())) return measured;
    return period;
}

} // namespace korvalen
