// Figures for the report history: storing, showing and saving a million
// 65-byte R-lines, against keeping the formatted lines in a QStringList; and
// the memory a long session leaves behind: 10 million R-lines, about seven
// minutes at 24,000 reports/s.
//
//   bench_history [--long-lines N]     (0 skips the long session)
//
// Run a release build; compare the ratios of one run, not figures across runs.

#include "device/core/HistoryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace korvalen;

namespace {

// Measures what the history costs in time and memory by running the same generated reports through
// HistoryModel and through a plain QStringList. Each contender lives in its own block, so the
// model is freed before the baseline takes its starting heap figure, while the model's results are
// kept outside for the ratios. The long session comes last, with a model of its own, and adds
// resident memory to the heap figures.
constexpr int Lines = 1'000'000;
constexpr int ReportBytes = 65;

// The value means something only as a difference between two calls, and memory freed in between
// lowers it. mallinfo2 is a glibc function, so this does not build with other C libraries.
size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd; // small blocks plus mmapped large ones
}

// Byte b of report i is 7i + b modulo 256: report 40 has (280 + 10) mod 256 = 34 at byte 10. The
// contents repeat every 256 reports. Ten million reports bring 7i to 70 million, well inside an
// int.
void FillReport(uint8_t* report, int i) {
    report[0] = 3;
    for (int b = 1; b < ReportBytes; ++b)
        report[b] = uint8_t(i * 7 + b);
}

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// Resident memory of the process in bytes.
size_t Resident() {
    std::ifstream in("/proc/self/statm");
    // The first two fields of statm are total and resident size, counted in pages: 5000 resident
    // pages of 4096 bytes give 20,480,000. If the file cannot be read, the result is 0.
    size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

void LongSession(long lines) {
    uint8_t report[ReportBytes];
    // Both starting figures are taken before the model is built, and the model stays alive until
    // the last line is printed, so the differences include everything it holds.
    const size_t heap0 = HeapInUse();
    const size_t rss0 = Resident();
    HistoryModel model;
    QElapsedTimer t;
    t.start();
    for (long i = 0; i < lines; ++i) {
        FillReport(report, int(i));
        model.AppendR(report, ReportBytes);
    }
    const double appendS = Seconds(t);
    // The append time has already been read, so publishing the rows is not part of it.
    model.Flush();
    // A view looks at the oldest and the newest lines, as a scroll would.
    volatile size_t sink = 0;
    // With 10,000,000 lines this reads rows 0 to 999 and 9,999,999 down to 9,999,000. It needs at
    // least 1000 lines.
    for (int row = 0; row < 1000; ++row)
        sink = sink + size_t(model.LineText(row).size() +
                             model.LineText(model.LineCount() - 1 - row).size());
    const QString path = QDir::tempPath() + QStringLiteral("/bench_history_long.txt");
    t.start();
    const HistorySaveResult r = SaveHistory(model, path);
    const double saveS = Seconds(t);
    const qint64 bytes = QFileInfo(path).size();
    QFile::remove(path);
    if (!r.ok) std::printf("save failed: %s\n", qPrintable(r.error));
    std::printf("\nlong session: %ld R-lines of %d bytes\n", lines, ReportBytes);
    std::printf("  append      %8.3f s  %12.0f lines/s\n", appendS, double(lines) / appendS);
    std::printf("  heap        %8.1f MB  (%.1f bytes/line)\n", double(HeapInUse() - heap0) / 1e6,
                double(HeapInUse() - heap0) / double(lines));
    // Converted to double before subtracting, so a process that has shrunk prints a negative
    // number instead of a wrapped unsigned one.
    std::printf("  resident    %8.1f MB  more than before the session\n",
                double(Resident()) / 1e6 - double(rss0) / 1e6);
    std::printf("  held        %8.1f MB  in memory by the model\n",
                double(model.MemoryBytes()) / 1e6);
    std::printf("  save        %8.3f s  (%lld bytes)\n", saveS, (long long)bytes);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long longLines = 10'000'000;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--long-lines")) longLines = std::atol(argv[++i]);
    uint8_t report[ReportBytes];
    // Being volatile, it keeps the compiler from dropping the loops whose only result is a length.
    volatile size_t sink = 0;
    const QString dir = QDir::tempPath();

    std::printf("report history, %d R-lines of %d bytes\n\n", Lines, ReportBytes);

    // --- compact model -------------------------------------------------------
    double modelAppendS, modelFormatS, modelSaveS;
    size_t modelHeap, modelHeld;
    qint64 fileBytes;
    {
        const size_t before = HeapInUse();
        HistoryModel model;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Lines; ++i) {
            FillReport(report, i);
            model.AppendR(report, ReportBytes);
        }
        modelAppendS = Seconds(t);
        // Read before Flush and before any line is formatted, so it covers appending alone.
        modelHeap = HeapInUse() - before;
        modelHeld = model.MemoryBytes();

        t.start();
        model.Flush();
        const double flushS = Seconds(t);

        t.start();
        for (int i = 0; i < Lines; ++i)
            sink = sink + size_t(model.LineText(i).size());
        modelFormatS = Seconds(t);

        const QString path = dir + QStringLiteral("/bench_history_model.txt");
        t.start();
        const HistorySaveResult r = SaveHistory(model, path);
        modelSaveS = Seconds(t);
        fileBytes = QFileInfo(path).size();
        QFile::remove(path);
        if (!r.ok) std::printf("save failed: %s\n", qPrintable(r.error));

        std::printf("HistoryModel\n");
        std::printf("  append      %8.3f s  %12.0f lines/s\n", modelAppendS, Lines / modelAppendS);
        std::printf("  memory      %8.1f bytes/line (heap), %.1f bytes/line (held by storage)\n",
                    double(modelHeap) / Lines, double(modelHeld) / Lines);
        std::printf("  publish     %8.6f s  one batch of %d rows\n", flushS, Lines);
        std::printf("  format all  %8.3f s  %12.0f lines/s\n", modelFormatS, Lines / modelFormatS);
        std::printf("  save        %8.3f s  %8.1f MB/s  (%lld bytes, synced to disk)\n", modelSaveS,
                    fileBytes / 1e6 / modelSaveS, (long long)fileBytes);
    }

    // --- baseline: the formatted lines kept as strings ----------------------
    {
        const size_t before = HeapInUse();
        QStringList list;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Lines; ++i) {
            FillReport(report, i);
            // Formatting happens here, inside the append time, whereas the model pays for it in
            // its separate format figure. Compare the append ratio with that in mind.
            list.append(FormatRLine(report, ReportBytes));
        }
        const double appendS = Seconds(t);
        const size_t heap = HeapInUse() - before;

        t.start();
        for (int i = 0; i < Lines; ++i)
            sink = sink + size_t(list.at(i).size());
        const double readS = Seconds(t);

        const QString path = dir + QStringLiteral("/bench_history_list.txt");
        t.start();
        {
            // The inner block ends before the time is read: the stream is destroyed first and
            // flushes into the file, which then closes, so both are counted.
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                QTextStream out(&f);
                for (const QString& line : list)
                    out << line << "\r\n";
            }
        }
        const double saveS = Seconds(t);
        const qint64 listFileBytes = QFileInfo(path).size();
        QFile::remove(path);

        std::printf("\nQStringList baseline (format at append)\n");
        std::printf("  append      %8.3f s  %12.0f lines/s\n", appendS, Lines / appendS);
        std::printf("  memory      %8.1f bytes/line (heap)\n", double(heap) / Lines);
        std::printf("  read all    %8.3f s  %12.0f lines/s\n", readS, Lines / readS);
        std::printf("  save        %8.3f s  %8.1f MB/s  (QTextStream, %lld bytes)\n", saveS,
                    listFileBytes / 1e6 / saveS, (long long)listFileBytes);

        std::printf("\nratios baseline / model\n");
        // Each ratio divides the baseline by the model, so values above 1 favour the model.
        std::printf("  memory      %8.1f x\n", double(heap) / double(modelHeap));
        std::printf("  append time %8.1f x\n", appendS / modelAppendS);
        std::printf("  save time   %8.1f x\n", saveS / modelSaveS);
        std::printf("  (model pays formatting on display: %.0f ns per shown line)\n",
                    modelFormatS / Lines * 1e9);
    }
    if (longLines > 0) LongSession(longLines);
    // Using the sum in the exit code gives it a visible purpose; the code is 1 only if the lengths
    // added up to zero.
    return sink == 0 ? 1 : 0;
}
