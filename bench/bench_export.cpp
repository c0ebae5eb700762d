// Figures for the chart's picture export after a whole-store replot of
// 6 x 900001 samples: PNG at twice the screen's density (the file and the
// clipboard draw the same image), against SVG of the same chart.
// Run a release build; compare the ratios of one run, not figures across runs.

#include "WindowView.h"
#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "app/TForm1.h"
#include "device/backend/HidController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace korvalen;

namespace {

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

uint16_t Wave(int c, uint32_t j) {
    return uint16_t(2048 + 1800 * std::sin(j * (0.004 + 0.0015 * c) + c));
}

// Noise on the sine, so every pixel column spans a range as real signals do.
uint16_t Noisy(int c, uint32_t j) {
    return uint16_t(Wave(c, j) + int((j * 2654435761u) >> 26) - 32);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TFileDialog::TestHook = [](TFileDialog&) { return false; };

    auto form = std::make_unique<TForm1>(new HidController);
    form->resize(1100, 760);
    form->show();
    QCoreApplication::processEvents();
    WindowView f(*form);

    for (int c = 1; c <= 6; ++c)
        for (uint32_t i = 0; i < StoreSlots; ++i)
            f.V.acq.ChData.at(c, i) = Noisy(c, i);
    f.V.acq.StoreCount = StoreSlots - 1;
    f.form.Acquisition().ReplotStore();
    QCoreApplication::processEvents();

    TChart& chart = *f.Chart1;
    std::printf("chart export after a whole-store replot (6 x %u samples), chart %d x %d\n\n",
                StoreSlots - 1, chart.width(), chart.height());

    auto timeFile = [&](const char* suffix) {
        const QString path =
            QDir::temp().filePath(QStringLiteral("bench_export.") + QLatin1String(suffix));
        QElapsedTimer t;
        t.start();
        const QString error = chart.SaveImage(path);
        const double s = Seconds(t);
        if (!error.isEmpty()) std::printf("failed: %s\n", qPrintable(error));
        std::printf("%-22s %9.1f ms  (%.0f KB)\n", suffix, s * 1e3,
                    double(QFileInfo(path).size()) / 1024);
        QFile::remove(path);
        return s;
    };
    const double png = timeFile("png");
    const double svg = timeFile("svg");

    QElapsedTimer t;
    t.start();
    const QImage image = chart.RenderImage(2);
    const double copy = Seconds(t);
    std::printf("%-22s %9.1f ms  (%d x %d)\n", "image for the clipboard", copy * 1e3, image.width(),
                image.height());
    std::printf("\nratio PNG / SVG %.2f\n", png / svg);
    return 0;
}
