#include "analysis/core/Spectrum.h"
#include "acquisition/core/SampleStore.h"
#include "acquisition/core/StreamTimeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

using namespace korvalen;

namespace {

constexpr double Pi = std::numbers::pi;

// Feeds `runs` consecutive runs of one channel, value f(n) for sample n.
template <typename F>
SpectrumResult Analyse(const SpectrumSettings& s, int runs, F f, double rate = 1000) {
    SpectrumStream stream(s, 1);
    for (int64_t n = 0; n < int64_t(runs) * s.length; ++n) {
        const double v = f(n);
        stream.Add(&v);
    }
    return stream.Result(rate);
}

SpectrumSettings With(SpectrumWindow w, int length = 4096) {
    SpectrumSettings s;
    s.window = w;
    s.length = length;
    return s;
}

const SpectrumWindow AllWindows[] = {SpectrumWindow::Rectangular, SpectrumWindow::Hann,
                                     SpectrumWindow::Hamming, SpectrumWindow::BlackmanHarris,
                                     SpectrumWindow::FlatTop};

} // namespace

TEST(Spectrum, BinCentredSineShowsItsAmplitudeInEveryWindow) {
    // Coherent gain: whatever the window, a sine on a bin reads as its own
    // amplitude, and the offset as the mean.
    for (SpectrumWindow w : AllWindows) {
        const auto r = Analyse(With(w), 1, [](int64_t n) {
            return 2048 + 1000 * std::sin(2 * Pi * 300.0 * double(n) / 4096);
        });
        SCOPED_TRACE(SpectrumWindowName(w).toStdString());
        ASSERT_EQ(r.averaged, 1u);
        EXPECT_NEAR(r.levels[0][300], 1000, 1e-6);
        EXPECT_NEAR(r.levels[0][0], 2048, 1e-6);
    }
}

TEST(Spectrum, SineBetweenBinsIsPlacedAndMeasuredByInterpolation) {
    // 1000 Hz sampling, 4096 points: bins are 0.244 Hz apart; 73.37 Hz lies
    // between bins 300 and 301. The bin itself would be off by up to a
    // whole bin's worth of scalloping (3.9 dB for the rectangular window).
    const double hz = 73.37, amplitude = 1000;
    for (SpectrumWindow w : AllWindows) {
        SCOPED_TRACE(SpectrumWindowName(w).toStdString());
        const auto r = Analyse(With(w), 1, [&](int64_t n) {
            return 2048 + amplitude * std::sin(2 * Pi * hz * double(n) / 1000 + 0.3);
        });
        const auto peaks = FindPeaks(r, 0, 3);
        ASSERT_FALSE(peaks.empty());
        EXPECT_NEAR(peaks[0].hz, hz, 0.01 * r.BinHz());
        EXPECT_NEAR(peaks[0].level, amplitude, 0.005 * amplitude);
    }
}

TEST(Spectrum, SquareWaveHasItsOddHarmonicsOnly) {
    // A ±A square of P samples per period has, once sampled, harmonics of
    // amplitude 4A / (P sin(πn/P)) at odd n and none at even n.
    const int P = 64, N = 4096;
    const double A = 1000;
    for (SpectrumWindow w : {SpectrumWindow::Rectangular, SpectrumWindow::Hann}) {
        SCOPED_TRACE(SpectrumWindowName(w).toStdString());
        const auto r = Analyse(With(w, N), 1, [&](int64_t n) { return n % P < P / 2 ? A : -A; });
        const int fundamental = N / P;
        for (int h = 1; h <= 9; ++h) {
            const double level = r.levels[0][size_t(h * fundamental)];
            if (h % 2 == 1)
                EXPECT_NEAR(level, 4 * A / (P * std::sin(Pi * h / P)), 1e-6) << "harmonic " << h;
            else
                EXPECT_LT(level, 1e-6) << "harmonic " << h;
        }
        const auto peaks = FindPeaks(r, 0, 3);
        ASSERT_EQ(peaks.size(), 3u);
        EXPECT_NEAR(peaks[0].hz, 1000.0 / P, 1e-6);
        EXPECT_NEAR(peaks[1].hz, 3000.0 / P, 1e-6);
        EXPECT_NEAR(peaks[2].hz, 5000.0 / P, 1e-6);
    }
}

TEST(Spectrum, WhiteNoiseAveragesToAFlatFloorAtItsPower) {
    // Noise of standard deviation σ puts 4σ² Σw² / (Σw)² into every bin's
    // squared amplitude on average: flat, and at that height.
    const double sigma = 100;
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, sigma);
    SpectrumSettings s = With(SpectrumWindow::Hann, 1024);
    s.averaging = SpectrumAveraging::Linear;
    s.averages = 400;
    const auto r = Analyse(s, 400, [&](int64_t) { return noise(gen); });
    ASSERT_EQ(r.averaged, 400u);
    const auto w = WindowSamples(s.window, s.length);
    double sum = 0, sum2 = 0;
    for (double x : w) {
        sum += x;
        sum2 += x * x;
    }
    const double expected = 4 * sigma * sigma * sum2 / (sum * sum);
    const auto meanPower = [&](int from, int to) {
        double p = 0;
        for (int k = from; k < to; ++k)
            p += r.levels[0][size_t(k)] * r.levels[0][size_t(k)];
        return p / (to - from);
    };
    EXPECT_NEAR(meanPower(4, 508), expected, 0.03 * expected);
    EXPECT_NEAR(meanPower(4, 256) / meanPower(256, 508), 1.0, 0.05);
}

TEST(Spectrum, AveragingModesOverATonePresentInTheFirstRunOnly) {
    // Run 1: a bin-centred tone of amplitude 100 at bin 50; run 2: silence.
    struct Case {
        SpectrumAveraging mode;
        int averages;
        double level;
        uint64_t averaged;
    };
    const Case cases[] = {
        {SpectrumAveraging::None, 1, 0, 1},
        {SpectrumAveraging::Linear, 2, 100 / std::sqrt(2.0), 2},
        {SpectrumAveraging::Linear, 4, 100 / std::sqrt(2.0), 2}, // a partial average so far
        {SpectrumAveraging::Exponential, 2, 100 / std::sqrt(2.0), 2},
        {SpectrumAveraging::Exponential, 4, 100 / std::sqrt(2.0), 2},
        {SpectrumAveraging::PeakHold, 1, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SpectrumAveragingName(c.mode).toStdString() + " " +
                     std::to_string(c.averages));
        SpectrumSettings s = With(SpectrumWindow::Hann, 256);
        s.averaging = c.mode;
        s.averages = c.averages;
        const auto r = Analyse(s, 2, [](int64_t n) {
            return n < 256 ? 100 * std::cos(2 * Pi * 50 * double(n) / 256) : 0.0;
        });
        EXPECT_EQ(r.averaged, c.averaged);
        EXPECT_NEAR(r.levels[0][50], c.level, 1e-9);
    }
}

TEST(Spectrum, LinearAverageRestartsAfterNAndShowsTheFinishedOne) {
    SpectrumSettings s = With(SpectrumWindow::Rectangular, 256);
    s.averaging = SpectrumAveraging::Linear;
    s.averages = 2;
    SpectrumStream stream(s, 1);
    // Runs with a DC of 1, 1, then 5: the third run starts a new average and
    // the finished one (1) stays shown until it is complete.
    for (double dc : {1.0, 1.0, 5.0})
        for (int i = 0; i < 256; ++i)
            stream.Add(&dc);
    auto r = stream.Result(1000);
    EXPECT_EQ(r.averaged, 2u);
    EXPECT_NEAR(r.levels[0][0], 1, 1e-12);
    const double dc = 5;
    for (int i = 0; i < 256; ++i)
        stream.Add(&dc);
    r = stream.Result(1000);
    EXPECT_NEAR(r.levels[0][0], 5, 1e-12);
}

TEST(Spectrum, RunsSpanningLostReportsAreLeftOutAndCounted) {
    // A tone in every sample, and one glitch value in the runs that lost
    // reports: had those runs been used, the glitch would show.
    SpectrumSettings s = With(SpectrumWindow::Hann, 256);
    s.averaging = SpectrumAveraging::PeakHold;
    SpectrumStream stream(s, 2);
    auto feed = [&](int n, bool lostFirst, double glitch) {
        for (int i = 0; i < n; ++i) {
            const double v = 10 * std::cos(2 * Pi * 20 * i / 256.0);
            const double row[2] = {v, i == 0 ? glitch : v};
            stream.Add(row, lostFirst && i == 0);
        }
    };
    feed(256, false, 10);  // a whole run
    feed(100, false, 10);  // part of a run ...
    feed(200, true, 5000); // ... cut by a loss: dropped; 200 samples of a new run
    stream.Lost();         // ... cut again
    feed(256, false, 10);  // a whole run
    feed(256, true, 10);   // a loss at a run's start spans nothing
    EXPECT_EQ(stream.Spectra(), 3u);
    EXPECT_EQ(stream.Skipped(), 2u);
    const auto r = stream.Result(1000);
    EXPECT_EQ(r.skipped, 2u);
    EXPECT_LT(r.levels[1][100], 1.0);
    EXPECT_NEAR(r.levels[0][20], 10, 1e-9);
}

TEST(Spectrum, LengthsAndLevels) {
    for (int ok : {256, 1024, 65536})
        EXPECT_TRUE(ValidSpectrumLength(ok)) << ok;
    for (int bad : {0, 128, 255, 1000, 131072})
        EXPECT_FALSE(ValidSpectrumLength(bad)) << bad;
    EXPECT_DOUBLE_EQ(LevelDb(1000), 60);
    EXPECT_TRUE(std::isfinite(LevelDb(0)));
    EXPECT_EQ(ParseSpectrumWindow("Blackman-Harris"), SpectrumWindow::BlackmanHarris);
    EXPECT_FALSE(ParseSpectrumWindow("kaiser"));
    EXPECT_EQ(ParseSpectrumAveraging("peak"), SpectrumAveraging::PeakHold);
}

TEST(Spectrum, StoreRowsWithTheirLossesAndRate) {
    // Frames of five rows every 5 ms; two reports lost before row 500, whose
    // frame came 15 ms after the one before it.
    auto store = std::make_unique<SampleStore>();
    StreamTimeline timeline;
    ReportTime t{0};
    for (uint32_t first = 0; first < 2048; first += 5) {
        t += std::chrono::milliseconds(first == 500 ? 15 : 5);
        if (first == 500) timeline.AddGap(first, 2, t);
        timeline.AddFrame(first, t);
        for (uint32_t i = first; i < first + 5; ++i)
            store->at(2, i) = uint16_t(1000 + 100 * std::cos(2 * Pi * 32 * i / 256.0));
    }
    EXPECT_NEAR(TimelineSampleRate(timeline, 0, 2048), 1000, 1e-6);
    EXPECT_NEAR(TimelineSampleRate(timeline, 600, 1000), 1000, 1e-6);
    EXPECT_EQ(TimelineSampleRate(StreamTimeline(), 0, 2048), 0);

    SpectrumSettings s = With(SpectrumWindow::Hann, 256);
    s.averaging = SpectrumAveraging::Linear;
    s.averages = 100;
    SpectrumStream stream(s, 1);
    FeedStoreRows(stream, *store, {2}, 0, 2048, &timeline);
    // Rows 0..499: one run of 256 and one cut at row 500; 500..2047 six more.
    EXPECT_EQ(stream.Spectra(), 7u);
    EXPECT_EQ(stream.Skipped(), 1u);
    // A feed that starts where a loss fell counts it only when told.
    SpectrumStream from(s, 1);
    FeedStoreRows(from, *store, {2}, 400, 500, &timeline);
    FeedStoreRows(from, *store, {2}, 500, 756, &timeline, true);
    EXPECT_EQ(from.Skipped(), 1u);
    EXPECT_EQ(from.Spectra(), 1u);
    const auto r = from.Result(1000);
    EXPECT_NEAR(r.levels[0][32], 100, 1);
    const QByteArray csv = SpectrumCsv(r, {"A, B"}, false);
    EXPECT_TRUE(csv.startsWith("hz,\"A, B\"\r\n0,999.")) << csv.left(40).constData();
    EXPECT_EQ(csv.count('\n'), 1 + 129);
}
