/*
 * Settles the sample rate for a frequency axis. A clock code gives the nominal rate and the report
 * stamps give a measured one; the choice keeps the clock's unless both are known and differ too
 * much.
 */
#include "analysis/core/SampleRate.h"

#include <chrono>
#include <cmath>

namespace korvalen {

double ClockSampleRateHz(uint8_t clockCode) {
    switch (clockCode) {
    case 1:
        return 1000;
    case 2:
        return 5000;
    case 4:
        return 2500;
    default:
        return 0;
    }
}

QString RateSourceName(RateSource source) {
    switch (source) {
    case RateSource::None:
        break;
    case RateSource::Clock:
        return QStringLiteral("clock");
    case RateSource::Measured:
        return QStringLiteral("measured");
    case RateSource::Given:
        return QStringLiteral("option");
    case RateSource::FileTimes:
        return QStringLiteral("file");
    }
    return QString();
}

SampleRate ChooseSampleRate(double clockHz, double measuredHz) {
    SampleRate r;
    r.clockHz = clockHz > 0 ? clockHz : 0;
    r.measuredHz = measuredHz > 0 ? measuredHz : 0;
    // Both rates must be known before the division. Against a clock of 5000, a measured 5040
    // strays 0.008 and the clock stays; 5100 strays 0.02 and is taken instead.
    r.disagrees =
        r.clockHz > 0 && r.measuredHz > 0 && std::abs(r.measuredHz / r.clockHz - 1) > RateTolerance;
    if (r.clockHz > 0 && !r.disagrees) {
        r.hz = r.clockHz;
        r.source = RateSource::Clock;
    } else if (r.measuredHz > 0) {
        r.hz = r.measuredHz;
        r.source = RateSource::Measured;
    }
    return r;
}

void RateMeter::Report(ReportTime time, uint32_t samples, uint64_t lostBefore) {
    if (!started_) {
        // The span starts at this stamp, so the first report's own samples are not counted.
        started_ = true;
        first_ = last_ = time;
        return;
    }
    // Ten samples after two lost reports count as 30.
    samples_ += double(samples) * double(1 + lostBefore);
    last_ = time;
}

double RateMeter::Hz() const {
    const double span = std::chrono::duration<double>(last_ - first_).count();
    return span > 0 ? samples_ / span : 0;
}

} // namespace korvalen
