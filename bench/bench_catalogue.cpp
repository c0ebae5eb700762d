// Figures for the catalogue load at a device selection (write the date, read
// every section) on catalogues of many sections. A load linear in the file
// takes about four times as long for four times the sections; the ratio of
// one run says more than the figures, which depend on the machine.

#include "control/core/Catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace korvalen;

namespace {

// The sections the program reads, then `extra` small sections of the kind a
// catalogue that grew over years collects, with [Other] last of all.
QByteArray CatalogueText(int extra) {
    QByteArray text = "[VarSTM]\r\nSine=\r\nNoise=\r\n[ModeList]\r\n1=Work\r\n2=Setup\r\n"
                      "[View]\r\n1=T\r\n2=P\r\n[Position]\r\npVi=1\r\n";
    for (int i = 0; i < extra; ++i)
        text += "[S" + QByteArray::number(i) + "]\r\nk=v\r\n";
    return text + "[Other]\r\nDate=01.01.2000\r\n";
}

struct Figures {
    double read = 1e9; // ProfileFile + ReadCatalogue: the parse alone
    double load = 1e9; // LoadCatalogueFile: the date written to disk, then the read
};

// The best of `runs` of each.
Figures Measure(const QString& path, const QByteArray& content, int runs) {
    Figures best;
    for (int r = 0; r < runs; ++r) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        f.write(content);
        f.close();
        QElapsedTimer t;
        t.start();
        const Catalogue read = ReadCatalogue(ProfileFile(path));
        best.read = std::min(best.read, double(t.nsecsElapsed()) / 1e9);

        Catalogue loaded;
        QString error;
        t.restart();
        if (!LoadCatalogueFile(path, QStringLiteral("14.12.2025"), loaded, error)) return {};
        best.load = std::min(best.load, double(t.nsecsElapsed()) / 1e9);
        if (read.kind(ParamKind::View).rows() != 2 || loaded.variables != read.variables) return {};
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Korvalen.ini"));

    std::printf("catalogue read and load (date write + read), best of 5\n\n");
    std::printf("%10s %10s %12s %12s\n", "sections", "KB", "read s", "load s");
    const int counts[] = {10'000, 40'000};
    Figures figures[2];
    for (int i = 0; i < 2; ++i) {
        const QByteArray content = CatalogueText(counts[i]);
        figures[i] = Measure(path, content, 5);
        std::printf("%10d %10lld %12.4f %12.4f\n", counts[i],
                    static_cast<long long>(content.size() / 1024), figures[i].read,
                    figures[i].load);
    }
    std::printf("\nratio 40k/10k: read %.1f, load %.1f (4 is linear, 16 quadratic)\n",
                figures[1].read / figures[0].read, figures[1].load / figures[0].load);
    return 0;
}
