#pragma once
// Figures over a run of samples, taken in one pass: count, minimum, maximum,
// mean, RMS, standard deviation and peak-to-peak. The mean and the spread
// follow Welford's update, so a small swing on a large offset keeps its
// digits where the sum of squares minus the squared mean would lose them.

#include "acquisition/core/SampleStore.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace korvalen {

class RunningStats {
public:
    void Add(double x) {
        if (count_ == 0) {
            min_ = max_ = x;
        } else {
            min_ = x < min_ ? x : min_;
            max_ = x > max_ ? x : max_;
        }
        ++count_;
        const double delta = x - mean_;
        mean_ += delta / double(count_);
        m2_ += delta * (x - mean_);
    }
    uint64_t Count() const { return count_; }
    double Min() const { return min_; }
    double Max() const { return max_; }
    double PeakToPeak() const { return max_ - min_; }
    double Mean() const { return mean_; }
    // Population figures (divided by N): the spread of exactly these samples,
    // and RMS = sqrt(mean² + σ²) from the same stable terms.
    double Variance() const { return count_ ? m2_ / double(count_) : 0; }
    double StdDev() const;
    double Rms() const;

private:
    uint64_t count_ = 0;
    double min_ = 0, max_ = 0, mean_ = 0, m2_ = 0;
};

// One shown channel over the visible range: its samples as stored, and its
// points as drawn (after gain and offset) where the chart holds them.
struct ChannelRangeStats {
    int Channel = 0;
    QString Title;
    RunningStats Stored;
    RunningStats Drawn;
};

struct RangeStats {
    // Store indices first .. first + rows - 1.
    uint32_t FirstSample = 0;
    uint32_t Rows = 0;
    // Seconds between two samples; 0 while the clock is not known.
    double SamplePeriod = 0;
    std::vector<ChannelRangeStats> Channels;
};

// Channel c of the store over indices first .. first + rows - 1.
RunningStats StoreStats(const SampleStore& store, int c, uint32_t first, uint32_t rows);

// The figures as a table of text, tab-separated so it pastes into a
// spreadsheet: a heading, then one row per channel and kind.
QStringList RangeStatsLines(const RangeStats& stats);
// "samples 1000 .. 1999 (1000), 1.000 s"
QString RangeStatsSpan(const RangeStats& stats);

} // namespace korvalen
