// Figures for reception under a fast stream: the window on the simulated
// device at 8000 stream reports a second, received data shown, data requested.
// Every report costs the reader's read, two hand-offs to the main thread, an
// R-line and the dispatch; the figures show whether the main thread keeps up
// (the simulator loses reports when its input queue of 64 fills).
//
//   bench_reception [--seconds N] [--rate N] [--show-history]
//
// With --show-history the "Передача" tab is in front, so the history list
// follows the stream on screen (the list lays out its rows at every batch).
//
// Run a release build; compare the ratios of one run, not figures across runs.

#include "WindowView.h"
#include "app/TForm1.h"
#include "device/backend/SimulatedDevice.h"
#include "device/core/HistoryModel.h"
#include "reception/TDevThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

using namespace korvalen;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int RLineCount(const HistoryModel& h) {
    int n = 0;
    for (int i = 0; i < h.LineCount(); ++i)
        n += h.KindAt(i) == LineKind::Read ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = 30;
    int rate = 8000;
    bool showHistory = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--show-history"))
            showHistory = true;
        else if (i + 1 < argc && !std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (i + 1 < argc && !std::strcmp(argv[i], "--rate"))
            rate = std::atoi(argv[++i]);
    }
    QApplication app(argc, argv);

    auto* controller = new HidController;
    auto* sim = new SimulatedProvider(rate);
    controller->AddProvider(sim);
    QTemporaryDir dir;
    TForm1 window(controller);
    WindowView form(window);
    form.CatalogPath = dir.filePath(QStringLiteral("Korvalen.ini"));
    window.show();
    for (int i = 0; i < 200 && (form.DevListBox->count() == 0 || !form.ByteEdits[0]); ++i)
        RunEventsFor(10);
    if (form.DevListBox->count() == 0 || !form.Read->isEnabled()) {
        std::fprintf(stderr, "the simulated device did not come up\n");
        return 1;
    }

    if (showHistory) form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.OutListBoxEn->setChecked(true);
    form.Read->click();
    form.RDgr->click();
    const int linesAtStart = form.History->LineCount();

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuSeconds();
    // Losses second by second: a start-up transient or a steady shortfall.
    std::vector<uint64_t> lostPerSecond;
    uint64_t lostBefore = sim->Device()->DroppedReports();
    for (double left = seconds; left > 0; left -= 1) {
        RunEventsFor(int(std::min(left, 1.0) * 1000));
        const uint64_t lost = sim->Device()->DroppedReports();
        lostPerSecond.push_back(lost - lostBefore);
        lostBefore = lost;
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    const int rLines = RLineCount(*form.History);
    const uint64_t dropped = sim->Device()->DroppedReports();

    QElapsedTimer stopTimer;
    stopTimer.start();
    form.Read->click();
    const double stopMs = double(stopTimer.nsecsElapsed()) / 1e6;
    const int rAfterStop = RLineCount(*form.History) - rLines;

    std::printf("reception, simulated device at %d stream reports/s, R-lines on, history %s, "
                "%.1f s\n\n",
                rate, showHistory ? "shown" : "hidden", elapsed);
    std::printf("reports handled (read, 2 hand-offs, R-line, dispatch): %d\n", rLines);
    std::printf("reports per second handled:                          %.0f\n", rLines / elapsed);
    std::printf("  of the rate asked for:                             %.1f %%\n",
                100.0 * rLines / elapsed / rate);
    std::printf("reports lost by the simulator (input queue full):    %llu\n",
                static_cast<unsigned long long>(dropped));
    std::printf("  lost per second of the run:                        ");
    for (uint64_t n : lostPerSecond)
        std::printf(" %llu", static_cast<unsigned long long>(n));
    std::printf("\n");
    std::printf("history lines at the end:                            %d (%d before the stream)\n",
                form.History->LineCount(), linesAtStart);
    std::printf("history storage:                                     %.1f MB\n",
                double(form.History->MemoryBytes()) / 1e6);
    std::printf("process CPU while streaming:                         %.0f %% of one core\n",
                100.0 * cpu / elapsed);
    std::printf(
        "stop (stop command to reader freed):                 %.1f ms, %d R-line(s) after\n",
        stopMs, rAfterStop);
    std::printf("frames stored in the sample store:                   %u\n",
                unsigned(form.V.acq.FrameCount));
    return 0;
}
