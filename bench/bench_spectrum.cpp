// The spectrum's cost and accuracy: how much of one core the spectra of six
// channels take at 24000 reports/s (120000 samples a second), and how far a
// known sine between two bins is read off, per window. Prints its figures.

#include "analysis/core/Spectrum.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <numbers>

using namespace korvalen;

int main() {
    constexpr double Rate = 24000.0 * 5; // samples a second per channel
    constexpr int Seconds = 10;
    std::printf("cost: six channels at %.0f samples/s, %d s of stream\n", Rate, Seconds);
    for (int length : {1024, 4096, 65536}) {
        SpectrumSettings s;
        s.length = length;
        s.averaging = SpectrumAveraging::Exponential;
        SpectrumStream stream(s, 6);
        double row[6];
        QElapsedTimer t;
        t.start();
        for (int64_t n = 0; n < int64_t(Rate) * Seconds; ++n) {
            for (int c = 0; c < 6; ++c)
                row[c] = 2048 + 1000 * std::sin(0.001 * double(n) * (c + 1));
            stream.Add(row);
        }
        const double busy = t.nsecsElapsed() / 1e9;
        std::printf("  length %5d: %llu spectra in %.3f s: %.1f %% of one core (incl. the "
                    "bench's own sines)\n",
                    length, (unsigned long long)stream.Spectra(), busy, 100 * busy / Seconds);
    }
    std::printf("accuracy: a sine of amplitude 1000 at 73.37 Hz, 1000 samples/s, 4096 points\n");
    for (int w = 0; w < SpectrumWindowCount; ++w) {
        SpectrumSettings s;
        s.window = SpectrumWindow(w);
        SpectrumStream stream(s, 1);
        for (int n = 0; n < 4096; ++n) {
            const double v = 2048 + 1000 * std::sin(2 * std::numbers::pi * 73.37 * n / 1000 + 0.3);
            stream.Add(&v);
        }
        const auto r = stream.Result(1000);
        const auto peak = FindPeaks(r, 0, 1).at(0);
        const int bin = int(std::lround(73.37 / r.BinHz()));
        std::printf("  %-16s peak %.5f Hz (error %+.5f Hz, %.4f bins), level %.3f (%+.4f %%); "
                    "nearest bin alone %.1f (%+.2f dB)\n",
                    SpectrumWindowName(s.window).toUtf8().constData(), peak.hz, peak.hz - 73.37,
                    (peak.hz - 73.37) / r.BinHz(), peak.level, (peak.level / 1000 - 1) * 100,
                    r.levels[0][size_t(bin)], LevelDb(r.levels[0][size_t(bin)] / 1000));
    }
    return 0;
}
