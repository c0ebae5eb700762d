#pragma once
// Amplitude spectra of the sample stream: windowed FFTs of consecutive runs
// of samples, averaged, with the level of a sine read off as its amplitude
// whatever the window, and peaks placed between bins. A run of samples that
// spans lost reports is no spectrum of the signal and is left out, counted.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvalen {

enum class SpectrumWindow { Rectangular, Hann, Hamming, BlackmanHarris, FlatTop };
enum class SpectrumAveraging { None, Linear, Exponential, PeakHold };

constexpr int SpectrumMinLength = 256;
constexpr int SpectrumMaxLength = 65536;
constexpr int SpectrumWindowCount = 5;
constexpr int SpectrumAveragingCount = 4;

bool ValidSpectrumLength(int length);

// Names as the command line takes them: "rect", "hann", "hamming",
// "blackman-harris", "flattop"; "none", "linear", "exp", "peak".
QString SpectrumWindowName(SpectrumWindow window);
std::optional<SpectrumWindow> ParseSpectrumWindow(const QString& name);
QString SpectrumAveragingName(SpectrumAveraging averaging);
std::optional<SpectrumAveraging> ParseSpectrumAveraging(const QString& name);

// The window's coefficients w[n] = a0 - a1 cos(2πn/N) + a2 cos(4πn/N) - ...
// (periodic, so that a whole number of cycles leaks into no other bin).
std::vector<double> WindowTerms(SpectrumWindow window);
std::vector<double> WindowSamples(SpectrumWindow window, int length);
// The window's response to a sine `offset` bins from a bin's centre,
// relative to its response at the centre (1 at 0; a large length assumed).
double WindowResponse(SpectrumWindow window, double offset);
// How many bins either side of a sine its main lobe covers.
int WindowHalfLobe(SpectrumWindow window);

struct SpectrumSettings {
    int length = 4096;
    SpectrumWindow window = SpectrumWindow::Hann;
    SpectrumAveraging averaging = SpectrumAveraging::None;
    // Linear: spectra per average; exponential: the time constant in spectra.
    int averages = 8;
    bool operator==(const SpectrumSettings&) const = default;
};

// One real FFT of a fixed length, planned once (FFTW).
class RealFft {
public:
    explicit RealFft(int length);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int Length() const { return length_; }
    double* Input() { return in_; }
    // Squared magnitudes of bins 0 .. length/2 of what Input() holds.
    void PowerInto(std::vector<double>& power);

private:
    int length_;
    double* in_;
    void* out_;
    void* plan_;
};

// A peak: its frequency and amplitude read between bins.
struct SpectrumPeak {
    double hz = 0;
    double level = 0; // amplitude, in sample units
};

// The averaged spectra of several channels; levels are amplitudes in sample
// units: a sine of amplitude A shows as A at its frequency, DC as the mean.
struct SpectrumResult {
    int length = 0;
    double sampleRateHz = 0;
    SpectrumWindow window = SpectrumWindow::Hann;
    uint64_t averaged = 0;                   // spectra in the shown average
    uint64_t skipped = 0;                    // sample runs left out for lost reports
    std::vector<std::vector<double>> levels; // per channel, bins 0 .. length/2

    bool Empty() const { return averaged == 0; }
    double BinHz() const { return length ? sampleRateHz / length : 0; }
};

// Amplitude in decibels relative to one sample unit; silence is floored
// rather than -inf, so a file and a plot stay readable.
double LevelDb(double amplitude);

// The `count` highest local maxima of channel levels, highest first, each
// with its frequency and amplitude interpolated between the bins by the
// window's own response. The bins under DC's main lobe are no peak.
std::vector<SpectrumPeak> FindPeaks(const SpectrumResult& result, int channel, int count);

// Takes rows of samples as they come and keeps the averaged spectrum of the
// chosen channels: every `length` samples make one spectrum (no overlap);
// a run interrupted by lost reports is dropped and the next starts after
// the loss.
class SpectrumStream {
public:
    SpectrumStream(const SpectrumSettings& settings, int channels);
    ~SpectrumStream();

    const SpectrumSettings& Settings() const { return settings_; }
    int Channels() const { return channels_; }

    // One row: a value per channel; `lostBefore` says reports went missing
    // just before it.
    void Add(const double* row, bool lostBefore = false);
    // Reports lost with no sample after them yet.
    void Lost();
    // Forgets everything: the next sample starts a new run and average.
    void Reset();

    // Spectra finished since the last reset, and runs dropped for losses.
    uint64_t Spectra() const { return spectra_; }
    uint64_t Skipped() const { return skipped_; }
    // Samples of the run under way.
    int Filled() const { return fill_; }

    // The average as it stands (empty before the first spectrum), levels
    // scaled for `sampleRateHz`, which only names the frequencies.
    SpectrumResult Result(double sampleRateHz) const;

private:
    void Finish();

    SpectrumSettings settings_;
    int channels_;
    std::vector<double> window_;
    double gain_; // amplitude of a bin-centred sine per unit of |X|
    RealFft fft_;
    std::vector<double> run_; // channels x length, the run under way
    int fill_ = 0;
    std::vector<double> power_;
    // Linear: the sum of the block under way and the last finished block.
    std::vector<std::vector<double>> sum_, shown_;
    uint64_t inSum_ = 0, inShown_ = 0;
    uint64_t spectra_ = 0, skipped_ = 0;
};

} // namespace korvalen

namespace korvalen {

class SampleStore;
class StreamTimeline;

// Store rows first .. end - 1 of `channels` (1..6) into `stream`, each run
// of rows after reports the timeline marks lost flagged as such; the first
// row counts as after a loss when `lossAtFirst`.
void FeedStoreRows(SpectrumStream& stream, const SampleStore& store,
                   const std::vector<int>& channels, uint32_t first, uint32_t end,
                   const StreamTimeline* timeline, bool lossAtFirst = false);

// Samples per second the timeline shows over store rows first .. end - 1:
// the rows between the first and the last frame in them over the time
// between those frames; a lost report counts as many samples as the frame
// after it brought. 0 without times.
double TimelineSampleRate(const StreamTimeline& timeline, uint32_t first, uint32_t end);

// The spectrum as CSV: "hz,<title>..." and one row per bin, CR LF; levels
// in dB when `db`.
QByteArray SpectrumCsv(const SpectrumResult& result, const QStringList& titles, bool db);

} // namespace korvalen
