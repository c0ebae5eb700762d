// Stream frames through the window: storing, block release, point values,
// the block counter, the progress bar, and clearing.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"
#include "acquisition/core/RangeStats.h"
#include "reception/engine/Reception.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalen;

namespace {

// Sample j of channel c as the tests feed it: distinct per channel and index.
uint16_t Sample(int c, uint32_t j) {
    return uint16_t((j * 7 + c * 100) & 0x0FFF);
}

// 16-bit frame k carries samples 5k..5k+4 of every channel.
QByteArray WordFrame(uint32_t k) {
    QByteArray r(68, '\0');
    r[0] = 3;
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            const uint16_t v = Sample(c, 5 * k + s);
            r[2 + 10 * (c - 1) + 2 * s] = char(v >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = char(v & 0xFF);
        }
    return r;
}

// 8-bit frame k carries bytes 64k..64k+63 of one variable.
uint8_t ByteSample(uint32_t j) {
    return uint8_t(j * 3 + 1);
}
QByteArray ByteFrame(uint32_t k) {
    QByteArray r(68, '\0');
    r[0] = 3;
    for (int n = 0; n < 64; ++n)
        r[1 + n] = char(ByteSample(64 * k + n));
    return r;
}

void FeedWord(WindowView& f, uint32_t first, uint32_t count) {
    for (uint32_t k = first; k < first + count; ++k) {
        f.InjectReport(WordFrame(k));
        f.WordFrameRX();
    }
}

void FeedByte(WindowView& f, uint32_t first, uint32_t count) {
    for (uint32_t k = first; k < first + count; ++k) {
        f.InjectReport(ByteFrame(k));
        f.ByteFrameRX();
    }
}

QCPGraphData Point(WindowView& f, int c, int i) {
    return *(f.Chart1->Series[c]->data()->at(i));
}

// The CSV file's rows after the header, each split at its commas.
QList<QList<QByteArray>> CsvRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QList<QByteArray>> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) rows << lines[i].trimmed().split(',');
    return rows;
}

// Presses Read; true when a reader now runs.
bool StartReception(FormFixture& fx) {
    WindowView(*fx.form).Read->click();
    return fx.form->Reception().Engine().ReadThread() != nullptr;
}

} // namespace

class AcquisitionTest : public QObject {
    Q_OBJECT
private slots:
    void wordBlocksThroughTheWindow();
    void byteBlocksThroughTheWindow();
    void pointValues_data();
    void pointValues();
    void switchedOffChannelGetsNoPoints();
    void progressBar_data();
    void progressBar();
    void progressFillFollowsTheStoreToTheEnd();
    void clearStartsAfresh();
    void clearEndsReceptionFirst();
    void receivedFramesDrawBlocks();
    void blocksOfABurstCountedNewestDrawn();
    void chartReadsTheStoreBehindItsLines();
    void freezeHoldsTheViewWhileStoringGoesOn();
    void fullStoreIsToldAndCanBeClearedWhileReceiving();
    void savedFullStoreStaysToldFull();
    void statisticsCountTheSamplesDrawnWithTheirTime_data();
    void statisticsCountTheSamplesDrawnWithTheirTime();
    void exportHoldsWhatWasReceivedAcrossASave_data();
    void exportHoldsWhatWasReceivedAcrossASave();
};

void AcquisitionTest::wordBlocksThroughTheWindow() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);

    FeedWord(f, 0, 100);
    QCOMPARE(f.V.acq.StoreCount, 500u);
    QCOMPARE(f.V.acq.FrameCount, 500u);
    for (int c = 1; c <= 6; ++c)
        QCOMPARE(f.Chart1->PointCount(c), 0);
    QCOMPARE(f.StatusBar1->PanelText(1), QString());

    FeedWord(f, 100, 1); // StoreCount 505: block 0 is complete
    QCOMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=1"));
    QCOMPARE(f.V.acq.PlotPage, uint16_t(1));
    QCOMPARE(f.V.acq.PlotX, 501u);
    QVERIFY(f.Chart1->BottomAutomatic());
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(1, 501));
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(f.Chart1->PointCount(c), 501);
        for (int i : {0, 250, 500}) {
            QCOMPARE(Point(f, c, i).key, double(i + 1));
            QCOMPARE(Point(f, c, i).value, double(Sample(c, i)) - 2048);
        }
    }

    // The next block shares its first sample with the last one drawn.
    FeedWord(f, 101, 99);
    QCOMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=1"));
    FeedWord(f, 200, 1); // StoreCount 1005
    QCOMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=2"));
    QCOMPARE(f.Chart1->PointCount(4), 501);
    QCOMPARE(Point(f, 4, 0).value, double(Sample(4, 500)) - 2048);
    QCOMPARE(Point(f, 4, 500).value, double(Sample(4, 1000)) - 2048);
    QCOMPARE(Point(f, 4, 500).key, 501.0);
}

void AcquisitionTest::byteBlocksThroughTheWindow() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    f.RadioButton15->setChecked(true);
    const int preset[7] = {0, 64, 60, 56, 52, 48, 44};

    FeedByte(f, 0, 8); // 512 samples: not yet more than 512
    QCOMPARE(f.V.acq.StoreCount, 512u);
    QCOMPARE(f.V.acq.FrameCount, 0u);
    QCOMPARE(f.Chart1->PointCount(1), 0);

    FeedByte(f, 8, 1); // 576
    QCOMPARE(f.V.acq.PlotPage, uint16_t(1));
    QCOMPARE(f.StatusBar1->PanelText(1), QString()); // no counter in this layout
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(f.Chart1->PointCount(c), 501);
        QCOMPARE(Point(f, c, 0).key, 1.0);
        QCOMPARE(Point(f, c, 500).key, 501.0);
        QCOMPARE(Point(f, c, 500).value, double(ByteSample(500)) * preset[c] - 2048);
    }

    // Blocks are released every 512 samples but start every 500.
    FeedByte(f, 9, 8); // 1088 > 1024
    QCOMPARE(f.V.acq.PlotPage, uint16_t(2));
    QCOMPARE(Point(f, 2, 0).value, double(ByteSample(500)) * 60 - 2048);
    QCOMPARE(Point(f, 2, 500).value, double(ByteSample(1000)) * 60 - 2048);
    QCOMPARE(f.StatusBar1->PanelText(1), QString());
}

void AcquisitionTest::pointValues_data() {
    QTest::addColumn<int>("gain");
    QTest::addColumn<bool>("zeroBased"); // "0...4096" selected: offset 0
    QTest::addColumn<int>("sample");
    QTest::addColumn<double>("y");
    QTest::newRow("gain 1, offset 2048, 0") << 1 << false << 0 << -2048.0;
    QTest::newRow("gain 1, offset 2048, 4095") << 1 << false << 4095 << 2047.0;
    QTest::newRow("gain 2, offset 0, 1000") << 2 << true << 1000 << 2000.0;
    QTest::newRow("gain 2, offset 2048, 1500") << 2 << false << 1500 << 952.0;
    QTest::newRow("gain 0, offset 2048") << 0 << false << 3000 << -2048.0;
    QTest::newRow("gain 0, offset 0") << 0 << true << 3000 << 0.0;
    QTest::newRow("no sign in samples") << 100 << true << 65535 << 6553500.0;
}

void AcquisitionTest::pointValues() {
    QFETCH(int, gain);
    QFETCH(bool, zeroBased);
    QFETCH(int, sample);
    QFETCH(double, y);
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    f.SpinEdit[1]->setValue(gain);
    (zeroBased ? f.RadioButton10 : f.RadioButton11)->setChecked(true);
    QByteArray frame(68, '\0');
    frame[0] = 3;
    frame[2] = char(sample >> 8);
    frame[3] = char(sample & 0xFF);
    f.InjectReport(frame);
    for (int k = 0; k < 101; ++k)
        f.WordFrameRX();
    QCOMPARE(f.Chart1->PointCount(1), 501);
    QCOMPARE(Point(f, 1, 0).value, y);
    QCOMPARE(Point(f, 1, 500).value, y);
}

void AcquisitionTest::switchedOffChannelGetsNoPoints() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    FeedWord(f, 0, 101);
    QCOMPARE(f.Chart1->PointCount(3), 501);
    f.JvCheckBox[3]->setChecked(false);
    QVERIFY(!f.Chart1->SeriesActive(3));
    QCOMPARE(f.Chart1->PointCount(3), 501); // kept, not drawn

    FeedWord(f, 101, 100);
    QCOMPARE(f.Chart1->PointCount(3), 0);
    for (int c : {1, 2, 4, 5, 6})
        QCOMPARE(f.Chart1->PointCount(c), 501);

    f.JvCheckBox[3]->setChecked(true);
    QVERIFY(f.Chart1->SeriesActive(3));
    FeedWord(f, 201, 100);
    QCOMPARE(f.Chart1->PointCount(3), 501);
}

void AcquisitionTest::progressBar_data() {
    QTest::addColumn<bool>("byteLayout");
    QTest::addColumn<uint32_t>("count"); // StoreCount (and FrameCount) before the frame
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("visible");
    // A block drawn below FrameCount 9000 leaves the bar hidden at 0.
    QTest::newRow("word, 8990") << false << 8990u << 0 << false;
    QTest::newRow("word, 8995") << false << 8995u << 1 << true;
    QTest::newRow("word, 882000") << false << 882000u << 98 << true;
    QTest::newRow("word, 891000") << false << 891000u << 99 << false;
    QTest::newRow("byte, 8960") << true << 8960u << 1 << true;
    QTest::newRow("byte, 899968") << true << 899968u << 100 << false;
}

void AcquisitionTest::progressBar() {
    QFETCH(bool, byteLayout);
    QFETCH(uint32_t, count);
    QFETCH(int, position);
    QFETCH(bool, visible);
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    if (byteLayout) f.RadioButton15->setChecked(true);
    // Arrive just before a block is due.
    f.V.acq.StoreCount = count;
    f.V.acq.FrameCount = byteLayout ? 0 : count;
    const uint32_t step = byteLayout ? 512 : 500;
    f.V.acq.PlotPage = uint16_t(count / step - 1);
    if (byteLayout)
        FeedByte(f, 0, 1);
    else
        FeedWord(f, 0, 1);
    QCOMPARE(f.Chart1->PointCount(1), 501);
    QCOMPARE(f.ProgressBar1->value(), position);
    QCOMPARE(f.ProgressBar1->isVisibleTo(&f.form), visible);
}

// The bar lies over the status bar; its fill must show the whole way, past
// the status panels under it, as the store fills percent by percent while
// panel 3 changes with every frame. What counts is what the window shows,
// read back from the screen, not a fresh rendering of the bar.
void AcquisitionTest::progressFillFollowsTheStoreToTheEnd() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QProgressBar* bar = f.ProgressBar1;
    int last = -1;
    for (int percent = 1; percent <= 98; ++percent) {
        const uint32_t count = uint32_t(percent) * 9000;
        // Losses counted in panel 3, under the bar's left part, as at a
        // high rate: it is repainted between the bar's steps.
        f.StatusBar1->SetPanelText(3, QStringLiteral("  Потеряно: %1   Коротких: 0  ").arg(count));
        QCoreApplication::processEvents();
        f.V.acq.StoreCount = count;
        f.V.acq.FrameCount = count;
        f.V.acq.PlotPage = uint16_t(count / 500 - 1);
        FeedWord(f, 0, 1);
        QCOMPARE(bar->value(), percent);
        QVERIFY(bar->isVisible());
        QCoreApplication::processEvents();
        f.StatusBar1->SetPanelText(3,
                                   QStringLiteral("  Потеряно: %1   Коротких: 0  ").arg(count + 1));
        QCoreApplication::processEvents();
        if (percent != 20 && percent != 50 && percent != 64 && percent != 80 && percent != 98)
            continue;

        // Along the bar's middle, the fill is where the screen differs from
        // the empty track at the bar's right end.
        const QImage shot = f.form.screen()->grabWindow(f.form.winId()).toImage();
        const qreal dpr = shot.devicePixelRatio();
        const QRect r(bar->mapTo(&f.form, QPoint(0, 0)), bar->size());
        const int y = r.center().y();
        auto at = [&](int x) { return shot.pixelColor((QPointF(x, y) * dpr).toPoint()); };
        const QColor track = at(r.right() - 3);
        int fill = 0;
        for (int x = r.left() + 3; x < r.right() - 3; ++x) {
            const QColor c = at(x);
            if (std::abs(c.red() - track.red()) + std::abs(c.green() - track.green()) +
                    std::abs(c.blue() - track.blue()) >
                60)
                fill = x - r.left();
        }
        const int expected = r.width() * percent / 100;
        QVERIFY2(std::abs(fill - expected) <= 6,
                 qPrintable(QStringLiteral("%1 %: fill ends at %2 px of %3, expected about %4")
                                .arg(percent)
                                .arg(fill)
                                .arg(r.width())
                                .arg(expected)));
        QVERIFY(fill > last);
        last = fill;
    }
}

void AcquisitionTest::clearStartsAfresh() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    f.V.acq.StoreCount = f.V.acq.FrameCount = 9995;
    f.V.acq.PlotPage = 18;
    FeedWord(f, 0, 1);
    f.StatusBar1->SetPanelText(2, QStringLiteral("  Cpar=7"));
    f.V.ctl.ParamRxCount = 7;
    f.Label6->setText(QStringLiteral("a.txt"));
    f.Label6->show();
    QVERIFY(f.ProgressBar1->isVisibleTo(&f.form));
    f.V.acq.ChData.at(2, 20000) = 4321;

    f.SpeedButton1->click();
    for (int c = 1; c <= 6; ++c)
        QCOMPARE(f.Chart1->PointCount(c), 0);
    QVERIFY(!f.Chart1->BottomAutomatic());
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(0, 500));
    QCOMPARE(f.V.acq.StoreCount, 0u);
    QCOMPARE(f.V.acq.FrameCount, 0u);
    QCOMPARE(f.V.acq.PlotPage, uint16_t(0));
    QCOMPARE(f.V.acq.PlotX, 0u);
    QCOMPARE(f.V.ctl.ParamRxCount, uint16_t(0));
    QCOMPARE(f.StatusBar1->PanelText(1), QString());
    QCOMPARE(f.StatusBar1->PanelText(2), QString());
    QVERIFY(!f.ProgressBar1->isVisibleTo(&f.form));
    QCOMPARE(f.ProgressBar1->value(), 0);
    QVERIFY(!f.Label6->isVisibleTo(&f.form));
    QCOMPARE(f.V.acq.ChData.at(2, 20000), uint16_t(4321)); // samples stay in the store

    // Block 0 again, from index 0.
    FeedWord(f, 0, 101);
    QCOMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=1"));
    QCOMPARE(Point(f, 1, 0).value, double(Sample(1, 0)) - 2048);
}

void AcquisitionTest::clearEndsReceptionFirst() {
    FormFixture fx;
    WindowView f(*fx.form);
    // Not reading: nothing is sent.
    f.SpeedButton1->click();
    QVERIFY(fx.dev().Written().isEmpty());

    QVERIFY(StartReception(fx));
    f.RDgr->click();
    f.RDpar->click();
    const int before = fx.dev().Written().size();
    f.SpeedButton1->click();
    QVERIFY(!f.Read->Down() && !f.RDgr->Down() && !f.RDpar->Down());
    QVERIFY(f.ReadThread() == nullptr);
    const auto written = fx.dev().Written();
    QCOMPARE(written.size(), before + 1);
    QCOMPARE(uint8_t(written.last()[0]), uint8_t(1));
    QCOMPARE(uint8_t(written.last()[1]), uint8_t(0)); // the stop command
    QVERIFY(fx.HistoryLines().last().startsWith(QStringLiteral("W 01  00 ")));
}

void AcquisitionTest::receivedFramesDrawBlocks() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(StartReception(fx));
    for (uint32_t k = 0; k < 201; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=2"));
    QCOMPARE(f.Chart1->PointCount(6), 501);
    QCOMPARE(Point(f, 6, 500).value, double(Sample(6, 1000)) - 2048);
    f.Read->click();
    QVERIFY(f.ReadThread() == nullptr);
}

void AcquisitionTest::blocksOfABurstCountedNewestDrawn() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    Acquisition& decoder = f->Acquisition().Engine();
    auto feed = [&](uint32_t first, uint32_t count) {
        for (uint32_t k = first; k < first + count; ++k) {
            const QByteArray r = WordFrame(k);
            decoder.WordFrameRX(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
        }
    };
    // Three blocks complete between two screen frames: all are counted at
    // once, and the chart shows the third.
    feed(0, 301);
    QCOMPARE(f.V.acq.PlotPage, uint16_t(3));
    QCOMPARE(f.Chart1->PointCount(1), 0);
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=3"));
    QCOMPARE(f.Chart1->PointCount(1), 501);
    QCOMPARE(Point(f, 1, 0).value, double(Sample(1, 1000)) - 2048);

    // Out of sight the counter goes on; the chart draws the newest block as
    // it comes back into view.
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    feed(301, 100);
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=4"));
    QCOMPARE(Point(f, 1, 0).value, double(Sample(1, 1000)) - 2048);
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    QTRY_COMPARE(Point(f, 1, 0).value, double(Sample(1, 1500)) - 2048);
}

void AcquisitionTest::chartReadsTheStoreBehindItsLines() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    Acquisition& decoder = f->Acquisition().Engine();
    for (uint32_t k = 0; k < 301; ++k) {
        const QByteArray r = WordFrame(k);
        decoder.WordFrameRX(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
    }
    QTRY_COMPARE(f.Chart1->PointCount(1), 501);
    // The third block is on the chart: its first point is store index 1000.
    QCOMPARE(f.Chart1->SampleAt(Point(f, 1, 0).key), int64_t(1000));

    QTemporaryDir dir;
    const QString path = dir.filePath("all.csv");
    auto rows = [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QList<QByteArray>();
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines.mid(1);
    };
    // Everything stored so far, from index 0, as the store holds it.
    QCOMPARE(f.Chart1->ExportCsv(path, false), QString());
    QCOMPARE(rows().size(), int(f.V.acq.StoreCount));
    QCOMPARE(rows().first().trimmed(),
             QByteArray("0,") + QByteArray::number(Sample(1, 0)) + ',' +
                 QByteArray::number(Sample(2, 0)) + ',' + QByteArray::number(Sample(3, 0)) + ',' +
                 QByteArray::number(Sample(4, 0)) + ',' + QByteArray::number(Sample(5, 0)) + ',' +
                 QByteArray::number(Sample(6, 0)));

    // A redraw of the whole store starts its points at index 0; Clear leaves
    // nothing to export.
    f.SpeedButton2->click();
    QCOMPARE(f.Chart1->SampleAt(Point(f, 1, 0).key), int64_t(0));
    QCOMPARE(f.Chart1->ExportCsv(path, false), QString());
    // The redraw's point past the last sample was never received.
    QCOMPARE(rows().size(), int(f.V.acq.StoreCount));
    QVERIFY(rows().last().startsWith(QByteArray::number(f.V.acq.StoreCount - 1) + ','));
    f.SpeedButton1->click();
    QCOMPARE(f.Chart1->ExportCsv(path, false), QString());
    QCOMPARE(rows().size(), 0);
}

void AcquisitionTest::freezeHoldsTheViewWhileStoringGoesOn() {
    FormFixture fx;
    WindowView f(*fx.form);
    AcquisitionPart& part = f->Acquisition();
    auto* mark = f.Chart1->findChild<QLabel*>(QStringLiteral("FrozenMark"));
    QVERIFY(mark);
    QVERIFY(StartReception(fx));
    for (uint32_t k = 0; k < 201; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=2"));
    // The operator looks at X 101..200 of the block from store index 500.
    f.Chart1->HoldBottomRange(101, 200);

    // Space over the chart: the same samples stay in view, now among all
    // that is stored.
    QTest::keyClick(f.Chart1, Qt::Key_Space);
    QVERIFY(part.Frozen());
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(601, 700));
    QCOMPARE(f.Chart1->PointCount(1), 1005);
    QCOMPARE(f.Chart1->SampleAt(650), 649);
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->text(), QStringLiteral("Заморожено: +0 отсчётов"));

    // Reception, storing and counting go on; the view does not move, and
    // what came joins the lines.
    for (uint32_t k = 201; k < 601; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=6"));
    QTRY_COMPARE(f.Chart1->PointCount(3), 3005);
    QCOMPARE(f.V.acq.StoreCount, 3005u);
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(601, 700));
    QCOMPARE(Point(f, 3, 2999).key, 3000.0);
    QCOMPARE(Point(f, 3, 2999).value, double(Sample(3, 2999)) - 2048);
    QCOMPARE(part.SamplesSinceFrozen(), 2000u);
    QCOMPARE(mark->text(), QStringLiteral("Заморожено: +2000 отсчётов"));
    // Exports reach everything stored.
    f.Chart1->HoldBottomRange(2901, 3005);
    QCOMPARE(f.Chart1->VisibleRows(), (std::pair<uint32_t, uint32_t>(2900, 105)));

    // "Заморозить" again: the newest block, live.
    std::unique_ptr<QMenu> menu(f.Chart1->CreateContextMenu());
    QAction* freeze = menu->findChild<QAction*>(QStringLiteral("FreezeAction"));
    QVERIFY(freeze);
    QCOMPARE(freeze->text(), QStringLiteral("Заморозить"));
    QVERIFY(freeze->isChecked());
    freeze->trigger();
    QVERIFY(!part.Frozen());
    QVERIFY(!mark->isVisible());
    QCOMPARE(f.Chart1->PointCount(1), 501);
    QCOMPARE(Point(f, 1, 0).value, double(Sample(1, 2500)) - 2048);
    QVERIFY(f.Chart1->BottomAutomatic());

    // "Показать всё" ends a freeze as well; new blocks are drawn live again.
    QTest::keyClick(f.Chart1, Qt::Key_Space);
    QVERIFY(part.Frozen());
    f.Chart1->ShowAll();
    QVERIFY(!part.Frozen());
    for (uint32_t k = 601; k < 701; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=7"));
    QTRY_COMPARE(Point(f, 1, 0).value, double(Sample(1, 3000)) - 2048);
    f.Read->click();
    QVERIFY(f.ReadThread() == nullptr);
}

// Fills the store to its last frame straight through the decoder; the
// frame that fills it comes from the device.
void FillStoreButOne(WindowView& f) {
    Acquisition& decoder = f->Acquisition().Engine();
    for (uint32_t k = 0; k < 179999; ++k) {
        const QByteArray r = WordFrame(k);
        decoder.WordFrameRX(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
    }
}

QFrame* StoreNotice(WindowView& f) {
    return f.Chart1->findChild<QFrame*>(QStringLiteral("StoreNotice"));
}
QString StoreNoticeText(WindowView& f) {
    return f.Chart1->findChild<QLabel*>(QStringLiteral("StoreNoticeText"))->text();
}
QPushButton* StoreNoticeButton(WindowView& f, const char* name) {
    return f.Chart1->findChild<QPushButton*>(QLatin1String(name));
}

// Whether a status panel shows its whole text.
bool PanelShowsAll(WindowView& f, int i) {
    const QLabel* panel = f.StatusBar1->Panel(i);
    return panel->fontMetrics().horizontalAdvance(panel->text()) <=
           panel->contentsRect().width() - 2 * panel->margin();
}

void AcquisitionTest::fullStoreIsToldAndCanBeClearedWhileReceiving() {
    FormFixture fx;
    WindowView f(*fx.form);
    AcquisitionPart& part = f->Acquisition();
    Reception& reception = f->Reception().Engine();
    // The ring keeps the first 16 of 100 frames while the window is busy:
    // one fills the store, 15 find it full, 84 are lost on the way.
    reception.SetRingSlots(16);
    QVERIFY(StartReception(fx));
    FillStoreButOne(f);
    QVERIFY(!part.StoreFull());
    QVERIFY(StoreNotice(f)->isHidden());
    for (uint32_t k = 179999; k < 180099; ++k)
        fx.dev().Feed(WordFrame(k));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() == 84; }));
    const QString full = QStringLiteral("Память заполнена: 900000 отсчётов");
    QTRY_COMPARE(f.StatusBar1->PanelText(3), QStringLiteral("Потеряно: 84   ") + full);
    QVERIFY(part.StoreFull());
    QCOMPARE(f.V.acq.StoreCount, 900000u);
    QCOMPARE(f.V.acq.NotStored, uint64_t(75));
    // Both are read whole, on the panel and in its tool tip.
    QVERIFY2(PanelShowsAll(f, 3), qPrintable(f.StatusBar1->PanelText(3)));
    QCOMPARE(f.StatusBar1->Panel(3)->toolTip().section(QLatin1Char('\n'), 0, 1),
             QStringLiteral("Потеряно: 84\n") + full);

    // The notice on the chart says what is lost and what to do.
    QVERIFY(StoreNotice(f)->isVisible());
    QVERIFY2(StoreNoticeText(f).contains(QStringLiteral("пропущено 75")),
             qPrintable(StoreNoticeText(f)));
    QVERIFY(StoreNoticeButton(f, "StoreNoticeSave")->isVisible());
    QCOMPARE(StoreNoticeButton(f, "StoreNoticeClear")->text(),
             QStringLiteral("Очистить и продолжить"));

    // The chart's menu offers the same; unsaved samples are not thrown away
    // without a question, and a "no" keeps them.
    std::unique_ptr<QMenu> menu(f.Chart1->CreateContextMenu());
    QAction* clear = menu->findChild<QAction*>(QStringLiteral("ClearAndGoOnAction"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), full + QStringLiteral(". Очистить и продолжить"));
    fx.answer = false;
    clear->trigger();
    QCOMPARE(fx.questions.size(), 1);
    QVERIFY(fx.questions[0].contains(QStringLiteral("900000")));
    QVERIFY(part.StoreFull());
    QCOMPARE(f.V.acq.StoreCount, 900000u);
    fx.answer = true;
    StoreNoticeButton(f, "StoreNoticeClear")->click();
    QCOMPARE(fx.questions.size(), 2);
    QVERIFY(f.ReadThread() != nullptr);
    QVERIFY(!part.StoreFull());
    QVERIFY(StoreNotice(f)->isHidden());
    // In tens, which the small ring holds.
    for (uint32_t k = 0; k < 101; ++k) {
        fx.dev().Feed(WordFrame(k));
        if (k % 10 == 9) QTRY_COMPARE(f.V.acq.StoreCount, 5 * (k + 1));
    }
    QTRY_COMPARE(f.StatusBar1->PanelText(1), QStringLiteral("  CSgr=1"));
    QCOMPARE(f.V.acq.StoreCount, 505u);
    QTRY_COMPARE(f.StatusBar1->PanelText(3), QString());
    std::unique_ptr<QMenu> again(f.Chart1->CreateContextMenu());
    QVERIFY(!again->findChild<QAction*>(QStringLiteral("ClearAndGoOnAction")));
    f.Read->click();
}

// A series save starts the store's count again while the full store still
// turns every frame away: the window says the store is full and saved,
// counts what it turns away, and clears it without a question.
void AcquisitionTest::savedFullStoreStaysToldFull() {
    FormFixture fx;
    WindowView f(*fx.form);
    AcquisitionPart& part = f->Acquisition();
    TFileDialog::TestHook = [&](TFileDialog& d) {
        d.FileName = fx.dir.filePath("full.txt");
        return true;
    };
    QVERIFY(StartReception(fx));
    FillStoreButOne(f);
    fx.dev().Feed(WordFrame(179999));
    QTRY_VERIFY(StoreNotice(f)->isVisible());
    StoreNoticeButton(f, "StoreNoticeSave")->click();
    QVERIFY(fx.questions.isEmpty());
    QVERIFY(fx.messages.isEmpty());
    QVERIFY(QFileInfo(fx.dir.filePath("full.txt")).size() > 900000 * 12);
    QCOMPARE(f.V.acq.StoreCount, 0u);

    const QString saved = QStringLiteral("Память заполнена: 900000 отсчётов (сохранены)");
    QTRY_COMPARE(f.StatusBar1->PanelText(3), saved);
    for (uint32_t k = 180000; k < 180004; ++k)
        fx.dev().Feed(WordFrame(k));
    QTRY_VERIFY2(StoreNoticeText(f).contains(QStringLiteral("пропущено 20")),
                 qPrintable(StoreNoticeText(f)));
    QCOMPARE(f.V.acq.StoreCount, 0u);
    QVERIFY(StoreNoticeButton(f, "StoreNoticeSave")->isHidden());

    // Reception ended: nothing goes on after a clear, and the choice says so.
    f.Read->click();
    QTRY_COMPARE(StoreNoticeButton(f, "StoreNoticeClear")->text(), QStringLiteral("Очистить"));
    std::unique_ptr<QMenu> menu(f.Chart1->CreateContextMenu());
    QAction* clear = menu->findChild<QAction*>(QStringLiteral("ClearAndGoOnAction"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), saved + QStringLiteral(". Очистить"));
    clear->trigger();
    QVERIFY(fx.questions.isEmpty());
    QVERIFY(!part.StoreFull());
    QCOMPARE(f.StatusBar1->PanelText(3), QString());
    TFileDialog::TestHook = nullptr;
}

void AcquisitionTest::statisticsCountTheSamplesDrawnWithTheirTime_data() {
    QTest::addColumn<bool>("byteLayout");
    QTest::newRow("16-bit") << false;
    QTest::newRow("8-bit") << true;
}

// Over the visible range both columns count the very samples drawn (the
// drawn mean is the stored one after gain and offset), and samples from the
// device have a time span by the clock they were asked at (1 ms).
void AcquisitionTest::statisticsCountTheSamplesDrawnWithTheirTime() {
    QFETCH(bool, byteLayout);
    FormFixture fx;
    WindowView f(*fx.form);
    if (byteLayout) f.RadioButton15->setChecked(true);
    QVERIFY(StartReception(fx));
    f.RDgr->click();
    const uint32_t frames = byteLayout ? 30 : 330;
    for (uint32_t k = 0; k < frames; ++k)
        fx.dev().Feed(byteLayout ? ByteFrame(k) : WordFrame(k));
    QTRY_COMPARE(f.V.acq.StoreCount, frames * (byteLayout ? 64 : 5));
    QTRY_VERIFY(f.Chart1->PointCount(1) > 0);
    f.Read->click();
    f->Acquisition().FlushFrame();

    for (bool frozen : {false, true}) {
        f->Acquisition().SetFrozen(frozen);
        const RangeStats stats = f.Chart1->VisibleStats();
        QVERIFY(!stats.Channels.empty());
        for (const ChannelRangeStats& ch : stats.Channels) {
            QVERIFY(ch.Drawn.Count() > 0);
            QCOMPARE(ch.Stored.Count(), ch.Drawn.Count());
            QCOMPARE(uint64_t(stats.Rows), ch.Drawn.Count());
            QCOMPARE(ch.Drawn.Mean(), ch.Stored.Mean() * f.V.acq.Ky[ch.Channel] - f.V.acq.YShift);
        }
        QCOMPARE(stats.SamplePeriod, 0.001);
        QVERIFY2(RangeStatsSpan(stats).endsWith(QStringLiteral(", %1 с").arg(
                     QString::number((stats.Rows - 1) * 0.001, 'f', 6))),
                 qPrintable(RangeStatsSpan(stats)));
    }
}

void AcquisitionTest::exportHoldsWhatWasReceivedAcrossASave_data() {
    QTest::addColumn<bool>("byteLayout");
    QTest::newRow("16-bit") << false;
    QTest::newRow("8-bit") << true;
}

// A series save starts the store's counter again while the samples stay in
// the store and on the chart; both exports must still find them, and the
// samples received after the save as well.
void AcquisitionTest::exportHoldsWhatWasReceivedAcrossASave() {
    QFETCH(bool, byteLayout);
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    if (byteLayout) f.RadioButton15->setChecked(true);
    TFileDialog::TestHook = [&](TFileDialog& d) {
        d.FileName =
            fx.dir.filePath(d.name == QLatin1String("SaveDialog2") ? "run.txt" : "out.csv");
        return true;
    };
    const QString csv = fx.dir.filePath("out.csv");
    // Store index j holds sample j of the feed in both layouts.
    auto expected = [&](uint32_t j, int c) {
        return QByteArray::number(byteLayout ? ByteSample(j) : Sample(c, j));
    };
    auto checkRows = [&](const QList<QList<QByteArray>>& rows, uint32_t first, uint32_t count) {
        QCOMPARE(rows.size(), qsizetype(count));
        for (uint32_t i : {0u, count / 2, count - 1}) {
            QCOMPARE(rows[i].value(0), QByteArray::number(first + i));
            for (int c = 1; c <= 6; ++c)
                QCOMPARE(rows[i].value(c), expected(first + i, c));
        }
    };

    // 1600 samples: the chart shows the block of indices 1000..1500.
    byteLayout ? FeedByte(f, 0, 25) : FeedWord(f, 0, 320);
    const uint32_t before = f.V.acq.StoreCount;
    QCOMPARE(before, 1600u);
    QTRY_COMPARE(f.Chart1->SampleAt(1), int64_t(1000));
    f.SaveSeries->click();
    QVERIFY(fx.messages.isEmpty());
    QCOMPARE(f.V.acq.StoreCount, 0u);
    for (bool visible : {false, true}) {
        QCOMPARE(f.Chart1->ExportCsv(csv, visible), QString());
        if (visible)
            checkRows(CsvRows(csv), 1000, 501);
        else
            checkRows(CsvRows(csv), 0, before);
    }

    // Received after the save: the 16-bit layout goes on past the saved
    // samples, the 8-bit one writes over them from index 0.
    if (byteLayout) {
        FeedByte(f, 0, 10);
        QCOMPARE(f.Chart1->ExportCsv(csv, false), QString());
        checkRows(CsvRows(csv), 0, before);
    } else {
        FeedWord(f, 320, 100);
        QCOMPARE(f.Chart1->ExportCsv(csv, false), QString());
        checkRows(CsvRows(csv), 0, before + 500);
    }
    TFileDialog::TestHook = nullptr;
}

QTEST_MAIN(AcquisitionTest)
#include "test_acquisition.moc"
