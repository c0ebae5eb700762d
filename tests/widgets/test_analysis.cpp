// The spectrum page over the window's store (the chart's visible range, the
// live stream with its losses, the export from its menu) and the live
// chart's trigger.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"
#include "acquisition/ChartTrigger.h"
#include "acquisition/SpectrumView.h"
#include "widgets/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <numbers>

using namespace korvalen;

namespace {

// Channel 1 a sine of amplitude 1000 and period 50 samples (20 Hz at the
// 1 ms clock), channel 2 a square of ±500 and period 40 samples (25 Hz),
// the others a constant.
uint16_t Sample(int c, uint32_t n) {
    if (c == 1) return uint16_t(std::lround(2048 + 1000 * std::sin(2 * std::numbers::pi * n / 50)));
    if (c == 2) return n % 40 < 20 ? 2548 : 1548;
    return 1000;
}

QByteArray WordFrame(uint32_t k, uint16_t (*sample)(int, uint32_t) = Sample) {
    QByteArray r(65, '\0');
    r[0] = 3;
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            const uint16_t v = sample(c, 5 * k + uint32_t(s));
            r[2 + 10 * (c - 1) + 2 * s] = char(v >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = char(v & 0xFF);
        }
    return r;
}

SpectrumView& Page(FormFixture& fx) {
    auto* tabs = fx.form->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* page = fx.form->findChild<SpectrumView*>(QStringLiteral("SpectrumPage"));
    tabs->setCurrentWidget(page);
    return *page;
}

template <class W> W* Child(SpectrumView& v, const char* name) {
    return v.findChild<W*>(QLatin1String(name));
}

} // namespace

class AnalysisTest : public QObject {
    Q_OBJECT
private slots:
    void visibleRangeOfTheChartWithItsPeaks();
    void liveStreamLeavesOutWindowsWithLosses();
    void exportFromItsMenu();
    void singleTriggerShowsTheBlockAroundTheCrossing();
    void noPulseIsMissedBetweenBlocks();
};

void AnalysisTest::visibleRangeOfTheChartWithItsPeaks() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    for (uint32_t k = 0; k < 1000; ++k) {
        f.InjectReport(WordFrame(k));
        f.WordFrameRX();
    }
    SpectrumView& v = Page(fx);
    Child<QComboBox>(v, "SpectrumLength")->setCurrentText(QStringLiteral("256"));
    v.Flush();
    // The chart shows its newest block of 501 samples: one run of 256.
    QCOMPARE(v.Result().averaged, 1u);
    QCOMPARE(v.Rate().hz, 1000.0);
    QVERIFY(Child<QLabel>(v, "SpectrumNote")->text().contains(QStringLiteral("(такт)")));
    auto peak = FindPeaks(v.Result(), 0, 1);
    QCOMPARE(peak.size(), size_t(1));
    QVERIFY(std::abs(peak[0].hz - 20) < 0.05);
    QVERIFY(std::abs(peak[0].level - 1000) < 10);
    peak = FindPeaks(v.Result(), 1, 1);
    QVERIFY(std::abs(peak[0].hz - 25) < 0.05);
    QVERIFY(Child<QLabel>(v, "SpectrumPeaks")->text().contains(QStringLiteral("пик 20.00 Гц")));

    // The whole store redrawn: every run in it, averaged.
    f.SpeedButton2->click();
    v.Flush();
    QCOMPARE(v.Result().averaged, uint64_t(5000 / 256));
    // A switched-off channel is no line of the spectrum.
    f.Chart1->SetSeriesActive(2, false);
    v.ResetAverage();
    v.Flush();
    QCOMPARE(v.Result().levels.size(), size_t(5));
    // The cursor names the bin under it.
    QVERIFY(
        v.CursorText(v.Plot()->xAxis->coordToPixel(20)).startsWith(QStringLiteral("19.53 Гц:")));
}

void AnalysisTest::liveStreamLeavesOutWindowsWithLosses() {
    FormFixture fx;
    WindowView f(*fx.form);
    SpectrumView& v = Page(fx);
    Child<QComboBox>(v, "SpectrumLength")->setCurrentText(QStringLiteral("256"));
    f.Read->click();
    QVERIFY(fx.form->Reception().Engine().ReadThread());
    // The live view begins at the empty store.
    v.ResetAverage();
    v.Flush();
    // 600 samples, a failed read (a report lost), 600 more: of the first
    // stretch two runs, the half-run before the loss left out.
    for (uint32_t k = 0; k < 120; ++k)
        fx.dev().Feed(WordFrame(k));
    fx.dev().FeedReadError();
    for (uint32_t k = 120; k < 240; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_COMPARE(fx.form->Acquisition().Engine().Vars().StoreCount, 1200u);
    v.Flush();
    QVERIFY(v.Rate().hz > 0);
    QCOMPARE(v.Result().averaged, 4u);
    QVERIFY(Child<QLabel>(v, "SpectrumNote")
                ->text()
                .contains(QStringLiteral("Не учтено окон с потерями: 1")));
    f.Read->click();
}

void AnalysisTest::exportFromItsMenu() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    for (uint32_t k = 0; k < 200; ++k) {
        f.InjectReport(WordFrame(k));
        f.WordFrameRX();
    }
    SpectrumView& v = Page(fx);
    Child<QComboBox>(v, "SpectrumLength")->setCurrentText(QStringLiteral("256"));
    Child<QCheckBox>(v, "SpectrumDb")->setChecked(true);
    v.Flush();
    const QString path = fx.dir.filePath(QStringLiteral("spectrum.csv"));
    TFileDialog::TestHook = [&](TFileDialog& d) {
        d.FileName = path;
        return true;
    };
    std::unique_ptr<QMenu> menu(v.CreateContextMenu());
    menu->findChild<QAction*>(QStringLiteral("SpectrumCsvAction"))->trigger();
    TFileDialog::TestHook = nullptr;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 129);
    QCOMPARE(lines[0].trimmed(), QByteArray("hz,Series1,Series2,Series3,Series4,Series5,Series6"));
    // In dB, as shown: the constant 1000 of channel 3 is 60 dB at 0 Hz.
    QCOMPARE(lines[1].split(',')[3].toDouble(), 60.0);
}

namespace {

// Channel 3: 1000 for 600 samples, then 3000 for 400, over and over; a
// rising crossing of 2000 at 600, 1600, 2600, ...
uint16_t Square(int c, uint32_t n) {
    return c == 3 && n % 1000 >= 600 ? 3000 : 1000;
}

// Channel 3 low but for three samples from 1777 on.
uint16_t Pulse(int c, uint32_t n) {
    return c == 3 && n >= 1777 && n < 1780 ? 3000 : 1000;
}

void Feed(WindowView& f, uint32_t from, uint32_t to, uint16_t (*sample)(int, uint32_t)) {
    for (uint32_t k = from / 5; k < to / 5; ++k) {
        f.InjectReport(WordFrame(k, sample));
        f.WordFrameRX();
    }
}

ChartTrigger& Trigger(FormFixture& fx, TriggerMode mode) {
    ChartTrigger& t = fx.form->Trigger();
    QWidget* page = t.Page();
    page->findChild<QComboBox*>(QStringLiteral("TriggerChannel"))->setCurrentIndex(2);
    page->findChild<QSpinBox*>(QStringLiteral("TriggerLevel"))->setValue(2000);
    page->findChild<QSpinBox*>(QStringLiteral("TriggerPre"))->setValue(20);
    page->findChild<QComboBox*>(QStringLiteral("TriggerMode"))->setCurrentIndex(int(mode));
    page->findChild<QCheckBox*>(QStringLiteral("TriggerOn"))->setChecked(true);
    return t;
}

// Drawn value of point i of channel 3 (gain 1, offset 2048).
double Point3(WindowView& f, int i) {
    return f.Chart1->Series[3]->data()->at(i)->value;
}

} // namespace

void AnalysisTest::singleTriggerShowsTheBlockAroundTheCrossing() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    ChartTrigger& t = Trigger(fx, TriggerMode::Single);
    QCOMPARE(t.Status(), QStringLiteral("Ожидание"));
    Feed(f, 0, 3000, Square);
    fx.form->Acquisition().FlushFrame();
    // 20 % of the 501-point block before the crossing: 100 samples.
    QCOMPARE(t.Shown(), std::optional<uint32_t>(600));
    QCOMPARE(t.Status(), QStringLiteral("Сработал"));
    QCOMPARE(f.Chart1->PointCount(3), 501);
    QCOMPARE(f.Chart1->SampleAt(1), int64_t(500));
    QCOMPARE(Point3(f, 99), 1000.0 - 2048);
    QCOMPARE(Point3(f, 100), 3000.0 - 2048);
    // Single: later crossings leave it until it is armed again.
    t.Page()->findChild<QPushButton*>(QStringLiteral("TriggerArm"))->click();
    QCOMPARE(t.Status(), QStringLiteral("Ожидание"));
    Feed(f, 3000, 4100, Square);
    fx.form->Acquisition().FlushFrame();
    QCOMPARE(t.Shown(), std::optional<uint32_t>(3600));
    QCOMPARE(f.Chart1->SampleAt(1), int64_t(3500));
    // Off: the chart follows the blocks again.
    t.Page()->findChild<QCheckBox*>(QStringLiteral("TriggerOn"))->setChecked(false);
    Feed(f, 4100, 4700, Square);
    fx.form->Acquisition().FlushFrame();
    QCOMPARE(f.Chart1->SampleAt(1) % 500, int64_t(0));
}

void AnalysisTest::noPulseIsMissedBetweenBlocks() {
    // Three samples high in 5000, inside block 3 (1500..2000): the chart's
    // newest block at the time of looking is another one.
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    ChartTrigger& t = Trigger(fx, TriggerMode::Normal);
    Feed(f, 0, 5000, Pulse);
    fx.form->Acquisition().FlushFrame();
    QCOMPARE(t.Shown(), std::optional<uint32_t>(1777));
    QCOMPARE(Point3(f, 100), 3000.0 - 2048);
    QCOMPARE(Point3(f, 103), 1000.0 - 2048);
}

QTEST_MAIN(AnalysisTest)
#include "test_analysis.moc"
