#pragma once
// The time between samples for a frequency axis: what the mode command's
// clock promises, checked against what the reports' stamps show. A device
// whose clock drifts, or a simulator paced apart from its clock, would put
// every peak at a wrong frequency; the measured rate wins then, and says so.

#include "common/core/ReportTime.h"

#include <QString>
#include <cstdint>

namespace korvalen {

// Samples per second for the mode command's clock byte (1: 1 ms, 2: 200 µs,
// 4: 400 µs per sample); 0 for a code the device does not define.
double ClockSampleRateHz(uint8_t clockCode);

// The measured rate may stray this far (a fraction) from the clock's.
constexpr double RateTolerance = 0.01;

enum class RateSource { None, Clock, Measured, Given, FileTimes };
// "clock", "measured", "option", "file"; empty for none.
QString RateSourceName(RateSource source);

struct SampleRate {
    double hz = 0;
    RateSource source = RateSource::None;
    double clockHz = 0;    // 0 when unknown
    double measuredHz = 0; // 0 when unknown
    // The measured rate strays more than the tolerance from the clock's.
    bool disagrees = false;
};

// The clock's rate unless a measured one strays more than RateTolerance from
// it; the measured one where there is no clock.
SampleRate ChooseSampleRate(double clockHz, double measuredHz);

// The sample rate the reports' stamps show: samples over the time from the
// first report to the last. A lost report took its samples' time too, so it
// counts as many samples as the report after it brought.
class RateMeter {
public:
    void Report(ReportTime time, uint32_t samples, uint64_t lostBefore = 0);
    void Reset() { *this = RateMeter(); }
    // 0 until two reports a measurable time apart came.
    double Hz() const;

private:
    bool started_ = false;
    ReportTime first_{0}, last_{0};
    double samples_ = 0; // since the first report
};

} // namespace korvalen
