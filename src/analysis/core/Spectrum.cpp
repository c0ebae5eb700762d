/*
 * Turns rows of samples into averaged amplitude spectra, and those into peaks and CSV text. Rows
 * gather in a stream, one run per channel; a full run is weighted by the window, transformed, and
 * folded into averages held as power. The square root is taken only when a result is read, so
 * averaging works on power, not amplitude. One table of window terms feeds the weights, the gain
 * and the peak interpolation, which therefore agree with each other. Store rows and their losses
 * reach the stream through a feeding function, and the timeline supplies a rate to label the bins
 * with.
 */
#include "analysis/core/Spectrum.h"

#include "acquisition/core/CsvExport.h"
#include "acquisition/core/SampleStore.h"
#include "acquisition/core/StreamTimeline.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace korvalen {

namespace {

constexpr double Pi = std::numbers::pi;

// The terms are stored as magnitudes, with the alternating signs applied where they are used.
// Their number is also the half width of the main lobe in bins: 2 for Hann, 5 for flat-top.
struct WindowInfo {
    SpectrumWindow window;
    const char* name;
    std::vector<double> terms;
};

// Built on the first call and kept until the program ends, so references into the table stay
// valid. The first entry is what Info falls back to for a value not listed.
const std::vector<WindowInfo>& Windows() {
    // Blackman-Harris: the 4-term, -92 dB one. Flat-top: the 5-term one whose
    // response stays within 0.02 dB over half a bin either side.
    static const std::vector<WindowInfo> windows{
        {SpectrumWindow::Rectangular, "rect", {1.0}},
        {SpectrumWindow::Hann, "hann", {0.5, 0.5}},
        {SpectrumWindow::Hamming, "hamming", {0.54, 0.46}},
        {SpectrumWindow::BlackmanHarris, "blackman-harris", {0.35875, 0.48829, 0.14128, 0.01168}},
        {SpectrumWindow::FlatTop,
         "flattop",
         {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}},
    };
    return windows;
}

const WindowInfo& Info(SpectrumWindow window) {
    for (const auto& w : Windows())
        if (w.window == window) return w;
    return Windows().front();
}

// Indexed by the value of SpectrumAveraging, so the order here must follow the enum and the count
// must match SpectrumAveragingCount.
constexpr const char* AveragingNames[] = {"none", "linear", "exp", "peak"};

// At 0 the quotient would be 0/0; its limit there is 1.
double Sinc(double x) {
    if (std::abs(x) < 1e-12) return 1.0;
    return std::sin(Pi * x) / (Pi * x);
}

} // namespace

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999 is
// 2992. Zero would pass that test, but the lower limit keeps it out.
bool ValidSpectrumLength(int length) {
    return length >= SpectrumMinLength && length <= SpectrumMaxLength &&
           (length & (length - 1)) == 0;
}

QString SpectrumWindowName(SpectrumWindow window) {
    return QString::fromLatin1(Info(window).name);
}

std::optional<SpectrumWindow> ParseSpectrumWindow(const QString& name) {
    for (const auto& w : Windows())
        if (name.compare(QLatin1String(w.name), Qt::CaseInsensitive) == 0) return w.window;
    return std::nullopt;
}

QString SpectrumAveragingName(SpectrumAveraging averaging) {
    return QString::fromLatin1(AveragingNames[int(averaging)]);
}

std::optional<SpectrumAveraging> ParseSpectrumAveraging(const QString& name) {
    for (int i = 0; i < SpectrumAveragingCount; ++i)
        if (name.compare(QLatin1String(AveragingNames[i]), Qt::CaseInsensitive) == 0)
            return SpectrumAveraging(i);
    return std::nullopt;
}

std::vector<double> WindowTerms(SpectrumWindow window) {
    return Info(window).terms;
}

// For Hann this gives 0.5 - 0.5 = 0 at n = 0 and 0.5 + 0.5 = 1 at n = length / 2.
std::vector<double> WindowSamples(SpectrumWindow window, int length) {
    const auto& terms = Info(window).terms;
    std::vector<double> w(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n) {
        double v = 0, sign = 1;
        for (size_t k = 0; k < terms.size(); ++k, sign = -sign)
            v += sign * terms[k] * std::cos(2 * Pi * double(k) * n / length);
        w[size_t(n)] = v;
    }
    return w;
}

double WindowResponse(SpectrumWindow window, double offset) {
    // A cosine-sum window's transform is the sum of its terms' shifted
    // sincs; the alternating signs of the terms cancel those of the shifts.
    const auto& a = Info(window).terms;
    // For Hann half a bin off centre, the sum is about 0.424, and dividing by a[0] = 0.5 gives
    // 0.849.
    double r = a[0] * Sinc(offset);
    for (size_t k = 1; k < a.size(); ++k)
        r += a[k] / 2 * (Sinc(offset - double(k)) + Sinc(offset + double(k)));
    return std::abs(r / a[0]);
}

int WindowHalfLobe(SpectrumWindow window) {
    return int(Info(window).terms.size());
}

// The plan keeps the addresses of both buffers, so they must live as long as it does and callers
// fill the same Input() each time. FFTW allows plans to be executed concurrently, but unless its
// planner is made thread-safe, creating and destroying these objects must not overlap between
// threads.
RealFft::RealFft(int length) : length_(length) {
    in_ = fftw_alloc_real(size_t(length));
    auto* out = fftw_alloc_complex(size_t(length / 2 + 1));
    out_ = out;
    // Measuring plans would cost seconds per length; the estimate is within
    // a small factor of the best and instant.
    plan_ = fftw_plan_dft_r2c_1d(length, in_, out, FFTW_ESTIMATE);
}

RealFft::~RealFft() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(out_);
    fftw_free(in_);
}

// A real input's spectrum mirrors itself above length / 2, so only the first length / 2 + 1 bins
// are produced.
void RealFft::PowerInto(std::vector<double>& power) {
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(out_);
    power.resize(size_t(length_ / 2 + 1));
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
}

double LevelDb(double amplitude) {
    // The floor of 1e-12 puts silence at -240 dB.
    return 20 * std::log10(std::max(amplitude, 1e-12));
}

std::vector<SpectrumPeak> FindPeaks(const SpectrumResult& result, int channel, int count) {
    std::vector<SpectrumPeak> peaks;
    if (channel < 0 || channel >= int(result.levels.size()) || count <= 0) return peaks;
    const auto& L = result.levels[size_t(channel)];
    const int last = int(L.size()) - 1;
    std::vector<int> bins;
    // Starting past DC's lobe and stopping before the last bin means both neighbours exist for
    // each k. The left comparison is strict and the right one is not, so two equal bins side by
    // side give one peak, at the left one.
    for (int k = std::max(1, WindowHalfLobe(result.window)); k < last; ++k)
        if (L[size_t(k)] > L[size_t(k - 1)] && L[size_t(k)] >= L[size_t(k + 1)] && L[size_t(k)] > 0)
            bins.push_back(k);
    std::sort(bins.begin(), bins.end(), [&](int a, int b) { return L[size_t(a)] > L[size_t(b)]; });
    if (int(bins.size()) > count) bins.resize(size_t(count));
    for (int k : bins) {
        // The larger neighbour tells on which side of the bin the sine lies,
        // and its ratio to the bin how far: the window's own response gives
        // that ratio for every offset, so the offset is found by halving.
        const int side = L[size_t(k + 1)] > L[size_t(k - 1)] ? 1 : -1;
        const double ratio = L[size_t(k + side)] / L[size_t(k)];
        // The ratio reaches 1 at an offset of 0.5, where the sine lies midway between two bins.
        // With Hann it starts at 0.5 for no offset, and a neighbour at 5/7 of the bin's level
        // gives 0.25. A ratio below the starting value ends at offset 0.
        double lo = 0, hi = 0.5;
        for (int i = 0; i < 50; ++i) {
            const double mid = (lo + hi) / 2;
            const double r =
                WindowResponse(result.window, 1 - mid) / WindowResponse(result.window, mid);
            (r < ratio ? lo : hi) = mid;
        }
        const double offset = (lo + hi) / 2;
        // The bin reads low by the window's response at that offset, so dividing by it restores
        // the sine's amplitude.
        peaks.push_back({(k + side * offset) * result.BinHz(),
                         L[size_t(k)] / WindowResponse(result.window, offset)});
    }
    return peaks;
}

// The length is taken as given and must already be valid: Finish relies on it being even, as only
// then is the last bin Nyquist.
SpectrumStream::SpectrumStream(const SpectrumSettings& settings, int channels)
    : settings_(settings), channels_(channels),
      window_(WindowSamples(settings.window, settings.length)), fft_(settings.length),
      run_(size_t(channels) * size_t(settings.length)) {
    double sum = 0;
    for (double w : window_)
        sum += w;
    // A Hann window of 4096 samples sums to 2048, so its gain is 1/2048.
    gain_ = 1 / sum;
    // With zero averages the exponential weight would divide by zero and a linear block would
    // never reach its count.
    settings_.averages = std::max(1, settings_.averages);
    Reset();
}

SpectrumStream::~SpectrumStream() = default;

// The run buffer needs no clearing, because filling restarts at slot 0 and a spectrum is made only
// once each slot has been rewritten.
void SpectrumStream::Reset() {
    fill_ = 0;
    spectra_ = skipped_ = 0;
    inSum_ = inShown_ = 0;
    sum_.assign(size_t(channels_), std::vector<double>(size_t(settings_.length / 2 + 1)));
    shown_ = sum_;
}

// A loss exactly between two runs, or a second one before new samples arrive, drops nothing and is
// not counted.
void SpectrumStream::Lost() {
    if (fill_ > 0) ++skipped_;
    fill_ = 0;
}

// The loss must be handled before the row is stored, so that this row becomes the first of the new
// run. Each channel's run is contiguous: at length 4096, sample 10 of the second channel sits at
// 4106. The row must hold a value for each channel.
void SpectrumStream::Add(const double* row, bool lostBefore) {
    if (lostBefore) Lost();
    for (int c = 0; c < channels_; ++c)
        run_[size_t(c) * size_t(settings_.length) + size_t(fill_)] = row[c];
    if (++fill_ == settings_.length) {
        Finish();
        fill_ = 0;
    }
}

void SpectrumStream::Finish() {
    // Counted before the channels are averaged, so the exponential weight below never divides by
    // zero.
    ++spectra_;
    const size_t n = size_t(settings_.length);
    const size_t bins = n / 2 + 1;
    for (int c = 0; c < channels_; ++c) {
        const double* x = run_.data() + size_t(c) * n;
        double* in = fft_.Input();
        for (size_t i = 0; i < n; ++i)
            in[i] = x[i] * window_[i];
        // A bin-centred sine of amplitude 3 under a window sum of 2048 has |X| = 3072. Its square
        // times 4 and the squared gain is 9, and Result's root gives back 3.
        fft_.PowerInto(power_);
        // Amplitude-correct: a sine between DC and Nyquist splits into two
        // halves, one of them here; DC and Nyquist have no mirror.
        for (size_t k = 0; k < bins; ++k)
            power_[k] *= (k == 0 || k == bins - 1 ? 1.0 : 4.0) * gain_ * gain_;

        auto& shown = shown_[size_t(c)];
        auto& sum = sum_[size_t(c)];
        switch (settings_.averaging) {
        case SpectrumAveraging::None:
            shown = power_;
            break;
        case SpectrumAveraging::Linear:
            for (size_t k = 0; k < bins; ++k)
                sum[k] += power_[k];
            break;
        case SpectrumAveraging::Exponential: {
            // The first spectra make a plain mean, so the start is no
            // slow climb from zero.
            const double alpha = 1.0 / double(std::min<uint64_t>(spectra_, settings_.averages));
            // With averages at 8, the first spectrum replaces the zeros outright, the second
            // weighs 1/2, and from the eighth on each weighs 1/8.
            for (size_t k = 0; k < bins; ++k)
                shown[k] += alpha * (power_[k] - shown[k]);
            break;
        }
        case SpectrumAveraging::PeakHold:
            for (size_t k = 0; k < bins; ++k)
                shown[k] = std::max(shown[k], power_[k]);
            break;
        }
    }
    // The count sits outside the channel loop, so it rises once per spectrum, and the short
    // circuit leaves it alone in the other modes.
    if (settings_.averaging == SpectrumAveraging::Linear &&
        ++inSum_ == uint64_t(settings_.averages)) {
        // A finished average is shown until the next one is complete.
        for (int c = 0; c < channels_; ++c) {
            for (size_t k = 0; k < bins; ++k)
                shown_[size_t(c)][k] = sum_[size_t(c)][k] / double(inSum_);
            std::fill(sum_[size_t(c)].begin(), sum_[size_t(c)].end(), 0.0);
        }
        inShown_ = inSum_;
        inSum_ = 0;
    }
}

SpectrumResult SpectrumStream::Result(double sampleRateHz) const {
    SpectrumResult r;
    r.length = settings_.length;
    r.sampleRateHz = sampleRateHz;
    r.window = settings_.window;
    r.skipped = skipped_;
    // Until the first linear block is complete, the running sum is shown over the spectra it
    // holds: after 3 of 8, it is divided by 3.
    const bool partial = settings_.averaging == SpectrumAveraging::Linear && inShown_ == 0;
    switch (settings_.averaging) {
    case SpectrumAveraging::None:
        r.averaged = spectra_ ? 1 : 0;
        break;
    case SpectrumAveraging::Linear:
        r.averaged = partial ? inSum_ : inShown_;
        break;
    case SpectrumAveraging::Exponential:
        r.averaged = std::min<uint64_t>(spectra_, settings_.averages);
        break;
    case SpectrumAveraging::PeakHold:
        r.averaged = spectra_;
        break;
    }
    // Leaving here with no levels also keeps the partial division below from meeting a zero count.
    if (r.averaged == 0) return r;
    r.levels.resize(size_t(channels_));
    for (int c = 0; c < channels_; ++c) {
        const auto& src = partial ? sum_[size_t(c)] : shown_[size_t(c)];
        auto& dst = r.levels[size_t(c)];
        dst.resize(src.size());
        for (size_t k = 0; k < src.size(); ++k)
            dst[k] = std::sqrt(partial ? src[k] / double(inSum_) : src[k]);
    }
    return r;
}

} // namespace korvalen

namespace korvalen {

// The run under way stays in the stream afterwards, so adjoining ranges can be fed in several
// calls. `channels` must have as many entries as the stream has channels, and no more than
// ChannelCount.
void FeedStoreRows(SpectrumStream& stream, const SampleStore& store,
                   const std::vector<int>& channels, uint32_t first, uint32_t end,
                   const StreamTimeline* timeline, bool lossAtFirst) {
    end = std::min(end, StoreSlots);
    std::vector<uint32_t> lossAt;
    if (timeline)
        for (const auto& g : timeline->Gaps())
            if (g.sample > first && g.sample < end) lossAt.push_back(g.sample);
    // The cursor below only moves forward, so the losses must be in ascending order.
    std::sort(lossAt.begin(), lossAt.end());
    auto next = lossAt.begin();
    double row[ChannelCount];
    for (uint32_t i = first; i < end; ++i) {
        bool lost = i == first && lossAtFirst;
        // Several gaps at the same row are consumed together and flag it once.
        for (; next != lossAt.end() && *next <= i; ++next)
            lost = lost || *next == i;
        for (size_t c = 0; c < channels.size(); ++c)
            row[c] = store.at(channels[c], i);
        stream.Add(row, lost);
    }
}

// The binary searches need the frames in ascending order of sample. A gap at the first frame's
// sample lies before the measured span and is left out; one at the last frame's lies inside it.
double TimelineSampleRate(const StreamTimeline& timeline, uint32_t first, uint32_t end) {
    const auto& frames = timeline.Frames();
    const auto lo =
        std::lower_bound(frames.begin(), frames.end(), first,
                         [](const StreamTimeline::Frame& f, uint32_t s) { return f.sample < s; });
    auto hi =
        std::lower_bound(lo, frames.end(), end,
                         [](const StreamTimeline::Frame& f, uint32_t s) { return f.sample < s; });
    if (hi - lo < 2) return 0;
    --hi;
    const double span = std::chrono::duration<double>(hi->time - lo->time).count();
    if (span <= 0) return 0;
    // Lost reports are filled in with the average per frame. Frames at 0, 100 and 200 over 0.06 s
    // with one report lost between them give 300 samples, so 5000 per second.
    double samples = double(hi->sample - lo->sample);
    // Each gap between the two frames hid the samples of its lost reports.
    const double perFrame = samples / double(hi - lo);
    for (const auto& g : timeline.Gaps())
        if (g.sample > lo->sample && g.sample <= hi->sample) samples += perFrame * double(g.lost);
    return samples / span;
}

// Titles must match the levels in number and order, as nothing here pairs them up. A result
// without levels yields the header alone.
QByteArray SpectrumCsv(const SpectrumResult& result, const QStringList& titles, bool db) {
    QByteArray out = "hz";
    for (const QString& t : titles)
        out += ',' + CsvField(t).toUtf8();
    out += "\r\n";
    const size_t bins = result.levels.empty() ? 0 : result.levels[0].size();
    for (size_t k = 0; k < bins; ++k) {
        out += QByteArray::number(double(k) * result.BinHz(), 'g', 9);
        for (const auto& ch : result.levels)
            out += ',' + QByteArray::number(db ? LevelDb(ch[k]) : ch[k], 'g', 9);
        out += "\r\n";
    }
    return out;
}

} // namespace korvalen
