// Figures for reception under a fast stream: the window on the simulated
// device, received data shown, data requested, for a while at each rate.
// Every report costs the reader's read, a place in the ring, and on the main
// thread an R-line and the dispatch; the chart, the history and the panels
// follow at screen rate.
//
//   bench_reception [--seconds N] [--rates N,N,...] [--transports hidraw,usb]
//                   [--hide-history] [--load] [--stall MS,MS,... [--sigstop]]
//
// --load runs every rate twice, alone and then beside two busy processes at
// normal priority that spin for the whole run, as a compiler or an indexer
// on the operator's machine would.
//
// --stall holds the reader for MS once a second (its next read waits that
// long), or with --sigstop stops the whole process for MS once a second
// (SIGSTOP, then SIGCONT from a helper process), and prints what each
// transport lost at each rate and hold.
//
// By default the "Передача" tab is in front, so the history list follows the
// stream on screen, the rates are 8000, 24000 and 100000 reports/s and the
// transport is hidraw. The simulator models the host's input queue: 64
// reports on hidraw, the transfers queued on usb; whatever falls due while
// that queue is full is lost there and counted.
//
// Run a release build; compare the ratios of one run, not figures across
// runs, and note the machine's load: a busy machine delays the reader.

#include "WindowView.h"
#include "acquisition/core/SampleStore.h"
#include "app/TForm1.h"
#include "device/backend/SimulatedDevice.h"
#include "device/core/HistoryModel.h"
#include "reception/engine/Reception.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace korvalen;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's resident memory now and at its peak, in MB.
std::pair<double, double> MemoryMb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    double rss = 0, peak = 0;
    while (in >> key) {
        double kb = 0;
        if (key == "VmRSS:" && in >> kb) rss = kb / 1024;
        if (key == "VmHWM:" && in >> kb) peak = kb / 1024;
        in.ignore(1 << 20, '\n');
    }
    return {rss, peak};
}

int RLineCount(const HistoryModel& h) {
    int n = 0;
    for (int i = 0; i < h.LineCount(); ++i)
        n += h.KindAt(i) == LineKind::Read ? 1 : 0;
    return n;
}

// The longest pause between two events of one kind while the stream runs.
class GapMeter : public QObject {
public:
    GapMeter(QObject* watched, QEvent::Type type) : type_(type) {
        if (watched) watched->installEventFilter(this);
        clock_.start();
    }
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        if (counting_) {
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            ++count_;
        }
        last_ = now;
    }
    void Begin() {
        counting_ = true;
        last_ = clock_.nsecsElapsed();
    }
    void End() {
        // The pause still running at the end counts as well.
        if (counting_ && last_ >= 0) longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
        counting_ = false;
    }
    double LongestMs() const { return double(longest_) / 1e6; }
    long Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == type_) Tick();
        return false;
    }

private:
    QEvent::Type type_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    long count_ = 0;
    bool counting_ = false;
};

// Processes that keep a CPU busy each until they are ended.
class BusyLoad {
public:
    explicit BusyLoad(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Nothing but arithmetic after fork in a threaded parent.
                volatile unsigned long x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoad() {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

constexpr int LoadProcesses = 2;

// Stops this process for a while once a second, from a helper process, as a
// system that holds every thread of the program would.
class Stopper {
public:
    explicit Stopper(int holdMs) {
        const pid_t target = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        // Nothing but system calls after fork in a threaded parent.
        const timespec hold{holdMs / 1000, long(holdMs % 1000) * 1000000L};
        const long restMs = std::max(1000 - holdMs, 1);
        const timespec rest{restMs / 1000, (restMs % 1000) * 1000000L};
        for (;;) {
            nanosleep(&rest, nullptr);
            kill(target, SIGSTOP);
            nanosleep(&hold, nullptr);
            kill(target, SIGCONT);
        }
    }
    ~Stopper() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // The helper may have died between its two signals.
        kill(getpid(), SIGCONT);
    }
    Stopper(const Stopper&) = delete;
    Stopper& operator=(const Stopper&) = delete;

private:
    pid_t pid_ = -1;
};

struct Run {
    int rate = 0;
    bool loaded = false;
    Transport transport = Transport::Hidraw;
    int stallMs = 0;
    bool sigstop = false;
};

struct Row {
    int rate = 0;
    bool loaded = false;
    Transport transport = Transport::Hidraw;
    int queueDepth = 0;
    int stallMs = 0;
    int stalls = 0;
    double seconds = 0;
    double loadBefore = 0, loadAfter = 0;
    long handled = 0;
    unsigned long long lost = 0, lostBySimulator = 0;
    double cpuPercent = 0;
    double longestBatchMs = -1;
    double frameGapMs = 0, chartGapMs = 0, historyGapMs = 0;
    double chartReplotsPerSecond = 0, historyPaintsPerSecond = 0;
    double storeFullAfter = 0;
    double stopMs = 0;
    int rAfterStop = 0;
    double memoryBeforeMb = 0, memoryAfterMb = 0, memoryPeakMb = 0;
};

// What reception itself reports: losses (ring and device queue) and its
// batches.
void ReceptionFigures(TForm1& window, Row& row) {
    Reception& engine = window.Reception().Engine();
    row.lost = engine.Lost();
    row.longestBatchMs = double(engine.BatchStats().longestBatch.count()) / 1e6;
}

bool RunOne(const Run& run, double seconds, bool showHistory, Row& row) {
    const int rate = run.rate;
    const bool loaded = run.loaded;
    auto* controller = new HidController;
    auto* sim = new SimulatedProvider(rate, TransportChoice{run.transport, 0});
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
        return false;
    }

    if (showHistory) form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.OutListBoxEn->setChecked(true);
    GapMeter chart(nullptr, QEvent::None);
    QObject::connect(form.Chart1, &QCustomPlot::afterReplot, &chart, [&chart] { chart.Tick(); });
    GapMeter history(form.HistoryListBox->viewport(), QEvent::Paint);
    // A screen-rate timer: how long the event loop could not serve a frame.
    GapMeter frames(nullptr, QEvent::None);
    QTimer frameTimer;
    frameTimer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer storeClock;
    QObject::connect(&frameTimer, &QTimer::timeout, &frames, [&] {
        frames.Tick();
        // Once the store is full no block is released; the chart rests.
        if (form.V.acq.StoreCount >= StoreLimit && row.storeFullAfter == 0) {
            chart.End();
            row.storeFullAfter = double(storeClock.nsecsElapsed()) / 1e9;
        }
    });
    RunEventsFor(200);

    row.rate = rate;
    row.loaded = loaded;
    row.transport = run.transport;
    row.queueDepth = sim->Device()->QueueDepth();
    row.stallMs = run.stallMs;
    QTimer holdTimer;
    QObject::connect(&holdTimer, &QTimer::timeout, [&] {
        sim->Device()->HoldReader(std::chrono::milliseconds(run.stallMs));
        ++row.stalls;
    });
    std::unique_ptr<BusyLoad> load;
    if (loaded) load = std::make_unique<BusyLoad>(LoadProcesses);
    row.loadBefore = LoadAverage();
    const uint64_t simLost0 = sim->Device()->DroppedReports();
    form.Read->click();
    form.RDgr->click();
    chart.Begin();
    history.Begin();
    frames.Begin();
    storeClock.start();
    frameTimer.start(16);
    std::unique_ptr<Stopper> stopper;
    if (run.stallMs > 0 && run.sigstop) stopper = std::make_unique<Stopper>(run.stallMs);
    if (run.stallMs > 0 && !run.sigstop) holdTimer.start(1000);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = CpuSeconds();
    row.memoryBeforeMb = MemoryMb().first;
    // A long run says how memory goes once a minute.
    for (double left = seconds; left > 0; left -= 60) {
        RunEventsFor(int(std::min(left, 60.0) * 1000));
        if (seconds > 60)
            std::fprintf(
                stderr, "%d reports/s, %.0f s: %.0f MB resident, %d lines in the history\n", rate,
                double(wall.nsecsElapsed()) / 1e9, MemoryMb().first, form.History->LineCount());
    }
    holdTimer.stop();
    if (stopper) {
        stopper.reset();
        row.stalls = int(seconds);
    }
    std::tie(row.memoryAfterMb, row.memoryPeakMb) = MemoryMb();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    chart.End();
    history.End();
    frames.End();
    frameTimer.stop();
    const int rLines = RLineCount(*form.History);

    QElapsedTimer stopTimer;
    stopTimer.start();
    form.Read->click();
    row.stopMs = double(stopTimer.nsecsElapsed()) / 1e6;
    row.rAfterStop = RLineCount(*form.History) - rLines;

    row.seconds = elapsed;
    row.handled = RLineCount(*form.History);
    row.lostBySimulator = sim->Device()->DroppedReports() - simLost0;
    row.lost = row.lostBySimulator;
    ReceptionFigures(window, row);
    row.cpuPercent = 100.0 * cpu / elapsed;
    row.frameGapMs = frames.LongestMs();
    row.chartGapMs = chart.Count() ? chart.LongestMs() : -1;
    row.historyGapMs = history.LongestMs();
    row.chartReplotsPerSecond =
        double(chart.Count()) / (row.storeFullAfter > 0 ? row.storeFullAfter : elapsed);
    row.historyPaintsPerSecond = double(history.Count()) / elapsed;
    row.loadAfter = LoadAverage();
    load.reset();
    return true;
}

std::vector<int> NumberList(const std::string& list) {
    std::vector<int> out;
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        out.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return out;
}

// Losses per transport, rate and hold: one line each.
void PrintStalls(const std::vector<Row>& rows, bool sigstop, double seconds) {
    std::printf("reception held %s once a second, simulated device, %.0f s per run\n\n",
                sigstop ? "by SIGSTOP/SIGCONT of the whole process" : "in the reader", seconds);
    std::printf("%-10s%8s%10s%10s%8s%14s%12s%12s\n", "transport", "queue", "reports/s", "hold, ms",
                "holds", "reports lost", "per hold", "handled");
    for (const Row& r : rows)
        std::printf("%-10s%8d%10d%10d%8d%14llu%12.1f%12ld\n",
                    TransportName(r.transport).toUtf8().constData(), r.queueDepth, r.rate,
                    r.stallMs, r.stalls, r.lost, r.stalls ? double(r.lost) / r.stalls : 0.0,
                    r.handled);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = 30;
    std::vector<int> rates{8000, 24000, 100000};
    std::vector<int> stalls;
    std::vector<Transport> transports{Transport::Hidraw};
    bool showHistory = true;
    bool withLoad = false;
    bool sigstop = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hide-history")) {
            showHistory = false;
        } else if (!std::strcmp(argv[i], "--load")) {
            withLoad = true;
        } else if (!std::strcmp(argv[i], "--sigstop")) {
            sigstop = true;
        } else if (i + 1 < argc && !std::strcmp(argv[i], "--seconds")) {
            seconds = std::atof(argv[++i]);
        } else if (i + 1 < argc &&
                   (!std::strcmp(argv[i], "--rates") || !std::strcmp(argv[i], "--rate"))) {
            rates = NumberList(argv[++i]);
        } else if (i + 1 < argc && !std::strcmp(argv[i], "--stall")) {
            stalls = NumberList(argv[++i]);
        } else if (i + 1 < argc && !std::strcmp(argv[i], "--transports")) {
            transports.clear();
            for (const QString& name : QString::fromLocal8Bit(argv[++i]).split(u',')) {
                const auto t = ParseTransport(name);
                if (!t || *t == Transport::Auto) {
                    std::fprintf(stderr, "unknown transport %s\n", name.toLocal8Bit().constData());
                    return 2;
                }
                transports.push_back(*t);
            }
        }
    }
    for (int stall : stalls)
        if (stall <= 0 || stall >= 1000) {
            std::fprintf(stderr, "--stall takes holds from 1 to 999 ms\n");
            return 2;
        }
    QApplication app(argc, argv);

    std::vector<Run> runs;
    for (Transport transport : transports)
        for (int rate : rates) {
            if (!stalls.empty()) {
                for (int stall : stalls)
                    runs.push_back({rate, false, transport, stall, sigstop});
                continue;
            }
            for (bool loaded : {false, true})
                if (!loaded || withLoad) runs.push_back({rate, loaded, transport, 0, false});
        }
    std::vector<Row> rows;
    for (const Run& run : runs) {
        Row row;
        if (!RunOne(run, seconds, showHistory, row)) return 1;
        rows.push_back(row);
        std::fprintf(stderr, "%s, %d reports/s%s done\n",
                     TransportName(run.transport).toUtf8().constData(), run.rate,
                     run.loaded ? " under load" : "");
    }
    if (!stalls.empty()) {
        PrintStalls(rows, sigstop, seconds);
        return 0;
    }

    std::printf("reception, simulated device, R-lines on, history %s, %.0f s per rate\n\n",
                showHistory ? "in front" : "hidden", seconds);
    std::printf("%-36s", "transport (input queue)");
    for (const Row& r : rows)
        std::printf("%14s", QStringLiteral("%1 (%2)")
                                .arg(TransportName(r.transport))
                                .arg(r.queueDepth)
                                .toUtf8()
                                .constData());
    std::printf("\n");
    std::printf("%-36s", "stream reports/s asked for");
    for (const Row& r : rows)
        std::printf("%14d", r.rate);
    std::printf("\n");
    auto line = [&](const char* label, const char* format, auto value) {
        std::printf("%-36s", label);
        for (const Row& r : rows)
            std::printf(format, value(r));
        std::printf("\n");
    };
    if (withLoad)
        line("busy processes beside", "%14d",
             [](const Row& r) { return r.loaded ? LoadProcesses : 0; });
    line("reports handled", "%14ld", [](const Row& r) { return r.handled; });
    line("  per second", "%14.0f", [](const Row& r) { return double(r.handled) / r.seconds; });
    line("  of the rate asked for, %", "%14.1f",
         [](const Row& r) { return 100.0 * double(r.handled) / r.seconds / r.rate; });
    line("reports lost (counted)", "%14llu", [](const Row& r) { return r.lost; });
    line("  of them by the input queue", "%14llu", [](const Row& r) { return r.lostBySimulator; });
    line("CPU, % of one core", "%14.0f", [](const Row& r) { return r.cpuPercent; });
    line("longest batch, ms", "%14.1f", [](const Row& r) { return r.longestBatchMs; });
    line("longest gap, 16 ms frame timer, ms", "%14.1f", [](const Row& r) { return r.frameGapMs; });
    line("longest gap, history repaints, ms", "%14.1f",
         [](const Row& r) { return r.historyGapMs; });
    line("  history repaints per second", "%14.1f",
         [](const Row& r) { return r.historyPaintsPerSecond; });
    line("longest gap between replots, ms", "%14.1f", [](const Row& r) { return r.chartGapMs; });
    line("  chart replots per second", "%14.1f",
         [](const Row& r) { return r.chartReplotsPerSecond; });
    line("  sample store full after, s", "%14.1f", [](const Row& r) { return r.storeFullAfter; });
    line("stop (release of Read), ms", "%14.1f", [](const Row& r) { return r.stopMs; });
    line("  R-lines handled in the stop", "%14d", [](const Row& r) { return r.rAfterStop; });
    line("memory at the start, MB", "%14.0f", [](const Row& r) { return r.memoryBeforeMb; });
    line("memory at the end, MB", "%14.0f", [](const Row& r) { return r.memoryAfterMb; });
    line("  peak so far, MB", "%14.0f", [](const Row& r) { return r.memoryPeakMb; });
    line("load average before", "%14.2f", [](const Row& r) { return r.loadBefore; });
    line("load average after", "%14.2f", [](const Row& r) { return r.loadAfter; });
    std::printf("\n-1: nothing to measure (no batches before the ring; no replots of a hidden\n"
                "chart). Chart figures count until the sample store is full (0: never).\n");
    return 0;
}
