/*
 * Condenses a stream of time stamps into counts of fixed size. AddReport turns each stamp after
 * the first into an interval and files it twice, in fine buckets for the quantiles and in coarse
 * bins for display; Result derives the figures from these counts without changing them.
 */
#include "reception/core/ReceptionTiming.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvalen {

namespace {

constexpr uint64_t Linear = 2048;
constexpr uint64_t PerOctave = 1024;
// Octaves above the linear part up to 2^63 µs.
constexpr size_t FineBuckets = Linear + (63 - 11 + 1) * PerOctave;

double Seconds(ReportTime t) {
    return std::chrono::duration<double>(t).count();
}

} // namespace

ReceptionTiming::ReceptionTiming(ReportTime pause) : pause_(pause) {}

// An expected 8 ms gives 16 ms; an expected 4 ms would give 8 and is raised to 10.
ReportTime ReceptionTiming::PauseFor(std::optional<ReportTime> expected) {
    return expected ? std::max(DefaultPause, 2 * *expected) : DefaultPause;
}

// Only the threshold survives. The next report is a first one again and makes no interval with the
// stream before.
void ReceptionTiming::Clear() {
    *this = ReceptionTiming(pause_);
}

// Above the linear part the shift keeps the top 11 bits: 3000 has octave 11 and shift 1, so it
// lands in 2048 + 0 + (1500 - 1024) = 2524.
size_t ReceptionTiming::Bucket(uint64_t micros) {
    if (micros < Linear) return size_t(micros);
    const int octave = std::bit_width(micros) - 1; // 11 and up
    const int shift = octave - 10;
    return size_t(Linear + uint64_t(octave - 11) * PerOctave + ((micros >> shift) - PerOctave));
}

// The inverse of Bucket, giving the lowest value filed there: 2524 leads back to 3000, as it does
// for 3001.
uint64_t ReceptionTiming::BucketLow(size_t bucket) {
    if (bucket < Linear) return bucket;
    const uint64_t octave = 11 + (bucket - Linear) / PerOctave;
    const uint64_t step = (bucket - Linear) % PerOctave;
    return (PerOctave + step) << (octave - 10);
}

void ReceptionTiming::AddReport(ReportTime time) {
    ++reports_;
    if (!first_) {
        first_ = last_ = time;
        return;
    }
    // Stamps of one clock never run back; a negative step would only come
    // from a caller mixing receptions, and counts as no time at all.
    const ReportTime interval = std::max(time - *last_, ReportTime(0));
    const uint64_t micros = uint64_t(interval.count() / 1000);
    // The first interval allocates the buckets and seeds both extremes; a minimum starting from
    // zero would never rise.
    if (fine_.empty()) {
        fine_.assign(FineBuckets, 0);
        min_ = max_ = interval;
    }
    ++fine_[Bucket(micros)];
    min_ = std::min(min_, interval);
    max_ = std::max(max_, interval);
    const auto bin =
        std::lower_bound(BinLimits.begin(), BinLimits.end(), micros + 1) - BinLimits.begin();
    // A bin holds intervals below its limit: 1000 µs is counted under 2000.
    ++bins_[size_t(bin)];
    // Uses the previous stamp as the pause's start, so last_ moves on only afterwards.
    if (interval > pause_) {
        ++pauses_;
        if (listed_.size() < MaxListedPauses)
            listed_.push_back({Seconds(*last_ - *first_), Seconds(interval)});
    }
    last_ = time;
}

void ReceptionTiming::AddLoss(uint64_t count) {
    if (count == 0) return;
    lost_ += count;
    ++lossEvents_;
}

std::optional<double> ReceptionTiming::Quantile(double q) const {
    const uint64_t n = reports_ > 0 ? reports_ - 1 : 0;
    if (n == 0) return std::nullopt;
    // The smallest interval with at least q of all at or below it.
    const uint64_t rank = std::max<uint64_t>(1, uint64_t(std::ceil(q * double(n))));
    uint64_t seen = 0;
    for (size_t b = 0; b < fine_.size(); ++b) {
        seen += fine_[b];
        // A bucket's low edge may lie below every interval seen: 3001 µs alone yields 3000, which
        // the clamp lifts to the minimum.
        if (seen >= rank)
            return std::clamp(double(BucketLow(b)) * 1e-6, Seconds(min_), Seconds(max_));
    }
    return Seconds(max_);
}

ReceptionTiming::Figures ReceptionTiming::Result() const {
    Figures f;
    f.reports = reports_;
    f.intervals = reports_ > 0 ? reports_ - 1 : 0;
    f.lost = lost_;
    f.lossEvents = lossEvents_;
    if (first_) f.span = Seconds(*last_ - *first_);
    // Counts intervals, not reports: 1001 reports over one second are 1000 per second. Equal
    // stamps leave a zero span and the rate at 0.
    if (f.span > 0) f.rate = double(f.intervals) / f.span;
    if (f.intervals > 0) {
        f.minimum = Seconds(min_);
        f.maximum = Seconds(max_);
        f.median = Quantile(0.5);
        f.p99 = Quantile(0.99);
    }
    f.bins = bins_;
    f.pauses = pauses_;
    f.listed = listed_;
    return f;
}

} // namespace korvalen
