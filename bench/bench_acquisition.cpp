// Figures for acquisition: decoding 16-bit stream frames, the live block
// drawing, the whole-store replot of 6 x 900001 points, point markers on it,
// series files, CSV export and the chart's response to the operator.
// Run a release build; compare the ratios of one run, not figures across runs.

#include "WindowView.h"
#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/core/BlockPlot.h"
#include "acquisition/core/CsvExport.h"
#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SeriesFile.h"
#include "app/TForm1.h"
#include "device/backend/HidController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace korvalen;

namespace {

// Times the acquisition path stage by stage in one process: first a bare store, then a real TForm1
// reached through a WindowView. The window sections run in order and share the form, its store
// f.V.acq and its chart, so a later section starts from whatever an earlier one left there.
// Samples come from one sine formula, either packed into raw frames or written straight into the
// store. Sections that switch on 3D or markers switch them off again, and the flat figures after
// them depend on that.
double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// A sine per channel, so the chart has something real to draw.
uint16_t Wave(int c, uint32_t j) {
    // The result stays between 248 and 3848, so it fits 12 bits and the cast never wraps. Channel
    // 1 advances 0.0055 rad per sample, a period of about 1142 samples; channel 6 advances 0.013
    // rad, about 483.
    return uint16_t(2048 + 1800 * std::sin(j * (0.004 + 0.0015 * c) + c));
}

// Packs five samples for each of six channels, channel after channel, high byte first. Frame k
// carries samples 5k to 5k+4, so successive frames continue the wave without a jump. Byte 1 is
// left as the caller had it.
void FillFrame(uint8_t* r, uint32_t k) {
    r[0] = 3;
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            const uint16_t v = Wave(c, 5 * k + s);
            // Channel 1 starts at byte 2 and each channel takes 10 bytes: channel 6, sample 4
            // lands at 2 + 50 + 8 = 60, with its low byte at 61.
            r[2 + 10 * (c - 1) + 2 * s] = uint8_t(v >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = uint8_t(v);
        }
}

// Writes the samples directly, without going through frames, and the chart is not told. A caller
// that wants them on screen has to call ReplotStore afterwards.
void FillStore(AcquisitionVars& acq) {
    for (int c = 1; c <= 6; ++c)
        for (uint32_t i = 0; i < StoreSlots; ++i)
            acq.ChData.at(c, i) = Wave(c, i);
    // The count is the last slot's index, one less than the number of slots filled; the load check
    // in the series file section compares against this same value.
    acq.StoreCount = StoreSlots - 1;
}

// Pending queued replots are run, as the event loop would between reports.
void Settle() {
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both hooks are in place before the form exists. There is nobody at the keyboard during a
    // run, so the dialog hook answers false and message texts go to the output among the figures.
    TFileDialog::TestHook = [](TFileDialog&) { return false; };
    MessageTestHook = [](const QString& text) { std::printf("message: %s\n", qPrintable(text)); };

    std::printf("acquisition: 16-bit frames, 6 channels\n\n");
    uint8_t frame[ReportBufferSize] = {};

    // --- decoding into the store ---------------------------------------------
    {
        auto acq = std::make_unique<AcquisitionVars>();
        const uint32_t frames = 20'000'000;
        QElapsedTimer t;
        t.start();
        for (uint32_t k = 0; k < frames; ++k) {
            // Only this byte, the high half of channel 1's first sample, changes from frame to
            // frame; building whole frames here would add its own cost to a figure counted in
            // nanoseconds.
            frame[2] = uint8_t(k);
            // Twenty million frames of five samples are about 111 times what a channel's 900001
            // slots hold, so the counters are reset each time StoreWordFrame returns false and the
            // loop goes on.
            if (!StoreWordFrame(frame, *acq)) ResetAcquisitionCounters(*acq);
        }
        const double s = Seconds(t);
        std::printf("store only                   %8.1f M frames/s  (%.1f ns/frame)\n",
                    frames / s / 1e6, s / frames * 1e9);
    }

    auto form = std::make_unique<TForm1>(new HidController);
    form->resize(1100, 760);
    form->show();
    // Showing and laying out the window is finished here, so that it does not count towards the
    // first timed section.
    Settle();
    WindowView f(*form);

    // --- frames through the window, drawing offscreen ------------------------
    {
        f.InjectReport(QByteArray(ReportBufferSize, '\0'));
        // The loop rewrites the injected report through this pointer instead of building a new
        // byte array for each frame. The pointer holds only as long as InjectedReport keeps the
        // same buffer.
        auto* buf = reinterpret_cast<uint8_t*>(f.InjectedReport.data());
        const uint32_t frames = 200'000;
        QElapsedTimer t;
        t.start();
        int replots = 0;
        for (uint32_t k = 0; k < frames; ++k) {
            FillFrame(buf, k);
            const uint16_t page = f.V.acq.PlotPage;
            f.WordFrameRX();
            // A changed PlotPage marks a finished block. Running the event loop at that point puts
            // the block's drawing inside the timed span; left until later, queued replots could
            // merge and the figure would miss most of them.
            if (f.V.acq.PlotPage != page) {
                Settle();
                ++replots;
            }
        }
        const double s = Seconds(t);
        std::printf("window step + drawing        %8.1f k frames/s  (%d blocks drawn, "
                    "%.1f µs/frame)\n",
                    frames / s / 1e3, replots, s / frames * 1e6);
        // The device rate is 200 frames/s, hence the division: 200,000 frames in 2 s are 100,000
        // frames/s, a 500-fold headroom.
        std::printf("  device rate at 1 ms clock: 0.2 k frames/s -> %.0fx headroom\n",
                    frames / s / 200);
    }

    // --- one live block: clear, add 6 x 501 points, redraw --------------------
    for (bool depth : {false, true}) {
        f.Chart1->SetView3D(depth);
        const int blocks = 300;
        double addS = 0, drawS = 0;
        for (int b = 0; b < blocks; ++b) {
            // The page is set by hand, so each of the 300 blocks asks for a different one. The
            // modulo takes effect only if blocks is raised above 1000.
            f.V.acq.PlotPage = uint16_t(b % 1000);
            QElapsedTimer t;
            t.start();
            for (int c = 1; c <= 6; ++c)
                f.Chart1->ClearSeries(c);
            f.form.Acquisition().PlotWordBlock();
            addS += Seconds(t);
            t.restart();
            // An immediate refresh draws before the call returns; a queued one would return at
            // once and the timer would show next to nothing.
            f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
            drawS += Seconds(t);
        }
        std::printf("live block (%s)             points %6.1f µs + redraw %6.2f ms\n",
                    depth ? "3D  " : "flat", addS / blocks * 1e6, drawS / blocks * 1e3);
    }
    f.Chart1->SetView3D(false);

    // --- whole-store replot against QCustomPlot's own floor -------------------
    {
        FillStore(f.V.acq);
        const int rounds = 3;
        double oursS = 0, floorS = 0, oursDrawS = 0, redrawS = 0;
        // Index 0 of values stays empty so that channels keep their numbers 1 to 6. The arrays are
        // filled before any timing, which leaves the floor with only setData, rescaling and
        // drawing.
        QVector<double> keys(StoreSlots), values[7];
        for (int c = 1; c <= 6; ++c) {
            values[c].resize(StoreSlots);
            for (uint32_t i = 0; i < StoreSlots; ++i) {
                // Slot 0 is plotted at x = 1, and a sample of 2048 becomes 0, so the sine runs
                // from -1800 to 1800.
                keys[i] = i + 1;
                values[c][i] = double(f.V.acq.ChData.at(c, i)) - 2048;
            }
        }
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            f.form.Acquisition().ReplotStore();
            // Reading the timer does not stop it. If filling ends at 30 ms and drawing at 50 ms,
            // oursS gains 50 and oursDrawS gains 20.
            const double fill = Seconds(t);
            f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
            oursS += Seconds(t);
            oursDrawS += Seconds(t) - fill;

            t.restart();
            for (int c = 1; c <= 6; ++c)
                f.Chart1->Series[c]->setData(keys, values[c], true);
            f.Chart1->RescaleBottom();
            f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
            floorS += Seconds(t);

            // What the operator feels afterwards: a redraw of the full chart,
            // as when it is panned or resized.
            t.restart();
            f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
            redrawS += Seconds(t);
        }
        std::printf("whole-store replot 6x%u      %8.1f ms  (of which drawing %.1f ms)\n",
                    StoreSlots, oursS / rounds * 1e3, oursDrawS / rounds * 1e3);
        std::printf("  floor: setData+replot      %8.1f ms  -> ratio %.2f\n", floorS / rounds * 1e3,
                    oursS / floorS);
        std::printf("  later redraw of full chart %8.1f ms\n", redrawS / rounds * 1e3);
        f.Chart1->SetView3D(true);
        QElapsedTimer t;
        t.start();
        f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
        std::printf("  redraw of full chart in 3D %8.1f ms\n", Seconds(t) * 1e3);
        f.Chart1->SetView3D(false);
    }

    // --- point markers on a whole store --------------------------------------
    // Constant values (every point on one line) and the sine store (a dense
    // band); one marked series flat, then all six marked in 3D.
    for (bool constant : {true, false}) {
        if (constant) {
            for (int c = 1; c <= 6; ++c)
                std::fill_n(f.V.acq.ChData.channel(c), StoreSlots, uint16_t(2048 + 100 * c));
            // This branch bypasses FillStore, so it sets the count itself.
            f.V.acq.StoreCount = StoreSlots - 1;
        } else {
            FillStore(f.V.acq);
        }
        f.form.Acquisition().ReplotStore();
        Settle();
        const char* what = constant ? "constant" : "sine    ";
        // The best of a few: the machine's other work only ever adds.
        auto redraw = [&] {
            // The starting value is far above any real time in seconds, so the first round always
            // replaces it.
            double best = 1e9;
            for (int r = 0; r < 5; ++r) {
                QElapsedTimer t;
                t.start();
                f.Chart1->replot(QCustomPlot::rpImmediateRefresh);
                best = std::min(best, Seconds(t));
            }
            return best;
        };
        // Each against the same chart without markers, in the same run.
        const double flat = redraw();
        // The steps build on each other: series 1 is marked for the flat figure, the other five
        // join before 3D goes on, and the markers come off while 3D is still on to give the
        // matching base. The next pass then starts flat and unmarked.
        f.Chart1->SetPointerVisible(1, true);
        const double flatMarked = redraw();
        for (int c = 2; c <= 6; ++c)
            f.Chart1->SetPointerVisible(c, true);
        f.Chart1->SetView3D(true);
        const double deepMarked = redraw();
        for (int c = 1; c <= 6; ++c)
            f.Chart1->SetPointerVisible(c, false);
        const double deep = redraw();
        f.Chart1->SetView3D(false);
        std::printf("markers, %s: 1 series flat %7.1f ms (without %6.1f, ratio %.2f)\n", what,
                    flatMarked * 1e3, flat * 1e3, flatMarked / flat);
        std::printf("                  6 series 3D  %7.1f ms (without %6.1f, ratio %.2f)\n",
                    deepMarked * 1e3, deep * 1e3, deepMarked / deep);
    }

    // --- CSV export of a full store --------------------------------------------
    {
        FillStore(f.V.acq);
        const QString path = QDir::temp().filePath(QStringLiteral("bench_export.csv"));
        SeriesTitles titles;
        for (int c = 1; c <= 6; ++c)
            titles[c] = QStringLiteral("Канал %1, \"В\"").arg(c);
        const int rounds = 3;
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < rounds; ++r) {
            const CsvStatus st = WriteCsv(path, titles, f.V.acq.ChData, 0, StoreSlots - 1);
            if (!st.ok()) std::printf("csv failed: %s\n", qPrintable(st.error));
        }
        const double s = Seconds(t) / rounds;
        std::printf("CSV export, %u rows          %8.1f ms  (%.1f MB)\n", StoreSlots - 1, s * 1e3,
                    double(QFileInfo(path).size()) / (1 << 20));
        QFile::remove(path);
    }

    // --- what the operator feels on the chart -------------------------------
    {
        // The store still holds the sine that the CSV section filled in; the series files further
        // down use the same contents, so both depend on that FillStore call.
        f.form.Acquisition().ReplotStore();
        Settle();
        TChart& ch = *f.Chart1;
        // One readout step: the overlay layer redrawn for a new mouse position.
        const QPoint mid = ch.axisRect()->rect().center();
        const int moves = 200;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < moves; ++i) {
            // The x position steps through 100 pixels and starts over, so every event differs from
            // the one before it.
            QMouseEvent e(QEvent::MouseMove, QPointF(mid.x() + i % 100, mid.y()),
                          ch.mapToGlobal(QPointF(mid.x() + i % 100, mid.y())), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&ch, &e);
            Settle();
        }
        std::printf("readout follows the mouse     %8.3f ms per move (whole store shown)\n",
                    Seconds(t) / moves * 1e3);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&ch, &leave);
        Settle();

        // A 50 MB title: set, then the chart drawn with it.
        const QString huge(50 * 1024 * 1024, QLatin1Char('x'));
        t.restart();
        ch.SetSeriesTitle(3, huge);
        ch.replot(QCustomPlot::rpImmediateRefresh);
        std::printf("50 MB title set and drawn     %8.1f ms\n", Seconds(t) * 1e3);
        ch.SetSeriesTitle(3, QString());
    }

    // --- series files of a full store -----------------------------------------
    {
        const QString path = QDir::temp().filePath(QStringLiteral("bench_series.txt"));
        const QString plain = QDir::temp().filePath(QStringLiteral("bench_series_plain.txt"));
        SeriesTitles titles;
        for (int c = 1; c <= 6; ++c)
            titles[c] = QStringLiteral("Канал %1").arg(c);
        const int rounds = 3;
        double saveS = 0, loadS = 0, plainWriteS = 0, plainReadS = 0;
        qint64 bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const SeriesStatus ws = WriteSeriesFile(path, QStringLiteral("01.01.2024  12:00:00"),
                                                    titles, false, f.V.acq);
            saveS += Seconds(t);
            if (!ws.ok()) std::printf("save failed: %s\n", qPrintable(ws.message()));

            QFile in(path);
            in.open(QIODevice::ReadOnly);
            const QByteArray content = in.readAll();
            in.close();
            bytes = content.size();

            // The same bytes, written and read back in plain buffered chunks.
            t.restart();
            {
                std::FILE* out = std::fopen(QFile::encodeName(plain).constData(), "wb");
                const qint64 chunk = 1 << 16;
                // The last piece may be shorter: 150,000 bytes go out as 65,536, 65,536 and
                // 18,928.
                for (qint64 at = 0; at < content.size(); at += chunk)
                    std::fwrite(content.constData() + at, 1,
                                size_t(std::min(chunk, content.size() - at)), out);
                // Closing belongs to the timed span because it hands the last buffered bytes to
                // the system.
                std::fclose(out);
            }
            plainWriteS += Seconds(t);
            t.restart();
            {
                std::FILE* back = std::fopen(QFile::encodeName(plain).constData(), "rb");
                QByteArray buf(1 << 16, Qt::Uninitialized);
                size_t sum = 0, n;
                while ((n = std::fread(buf.data(), 1, size_t(buf.size()), back)) > 0)
                    sum += n;
                std::fclose(back);
                if (sum != size_t(content.size())) std::printf("short read\n");
            }
            plainReadS += Seconds(t);

            // A fresh store each round, allocated before the timer restarts, so the count checked
            // below can only come from this load.
            auto loaded = std::make_unique<AcquisitionVars>();
            t.restart();
            const SeriesStatus rs = ReadSeriesFile(path, *loaded);
            loadS += Seconds(t);
            if (!rs.ok() || loaded->StoreCount != StoreSlots - 1)
                std::printf("load failed: %s\n", qPrintable(rs.message()));
        }
        const double mb = double(bytes) / (1 << 20);
        std::printf("series file of a full store  %.1f MB\n", mb);
        // The ratio divides times, not speeds: 2.00 means that saving took twice as long as the
        // plain write.
        std::printf("  save  %7.1f MB/s   plain write %7.1f MB/s   ratio %.2f\n",
                    mb * rounds / saveS, mb * rounds / plainWriteS, saveS / plainWriteS);
        std::printf("  load  %7.1f MB/s   plain read  %7.1f MB/s   ratio %.2f\n",
                    mb * rounds / loadS, mb * rounds / plainReadS, loadS / plainReadS);
        QFile::remove(path);
        QFile::remove(plain);
    }
    return 0;
}
