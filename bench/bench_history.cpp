// Figures for the report history: storing, showing and saving a million
// 65-byte R-lines, against keeping the formatted lines in a QStringList.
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
#include <malloc.h>

using namespace korvalen;

namespace {

constexpr int Lines = 1'000'000;
constexpr int ReportBytes = 65;

size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd; // small blocks plus mmapped large ones
}

void FillReport(uint8_t* report, int i) {
    report[0] = 3;
    for (int b = 1; b < ReportBytes; ++b)
        report[b] = uint8_t(i * 7 + b);
}

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    uint8_t report[ReportBytes];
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
        std::printf("  memory      %8.1f x\n", double(heap) / double(modelHeap));
        std::printf("  append time %8.1f x\n", appendS / modelAppendS);
        std::printf("  save time   %8.1f x\n", saveS / modelSaveS);
        std::printf("  (model pays formatting on display: %.0f ns per shown line)\n",
                    modelFormatS / Lines * 1e9);
    }
    return sink == 0 ? 1 : 0;
}
