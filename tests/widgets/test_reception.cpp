// Reception through the window: the reader's start and stop, the hand-off of
// each report, batches and their order, the full ring and the loss count,
// the order of a stop, starts and stops under a flood, and the reader's end
// when the device list changes or the window goes away.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/core/CsvFile.h"
#include "acquisition/core/FrameDecode.h"
#include "acquisition/engine/Acquisition.h"
#include "device/backend/ReplayDevice.h"
#include "device/backend/SimulatedDevice.h"
#include "device/backend/ThreadPriority.h"
#include "device/core/HistoryModel.h"
#include "device/core/SimulatorModel.h"
#include "reception/TimingForm.h"
#include "reception/engine/Reception.h"
#include "reception/engine/TDevThread.h"
#include "session/Recorders.h"
#include "session/Session.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <numeric>

using namespace korvalen;

// Starts and stops under a flood in one run; the stress build asks for many.
#ifndef KORVALEN_FLOOD_CYCLES
#define KORVALEN_FLOOD_CYCLES 40
#endif

namespace {

// Records what the window looked like at each write it receives.
class ProbeDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    std::function<void()> onWrite;
    int WriteReport(const uint8_t* buf, int count) override {
        if (onWrite) onWrite();
        return ScriptedDevice::WriteReport(buf, count);
    }
};

QStringList RLines(const QStringList& lines) {
    return lines.filter(QRegularExpression("^R "));
}

// A stream frame of the 16-bit layout: ID 3, then samples, most significant
// byte first. A flat signal keeps the chart's drawing cheap, so a flood
// measures the reception and not the plot.
QByteArray WordFrame(int sample = 2000) {
    QByteArray r(65, '\0');
    r[0] = 3;
    for (int i = 1; i < 65; i += 2) {
        r[i] = char(sample >> 8);
        r[i + 1] = char(sample);
    }
    return r;
}

bool IsStopCommand(const QString& line) {
    return line.startsWith("W 01  00 ");
}

// Runs the event loop itself; qWait sleeps between passes, which would starve
// the hand-offs of a flood.
void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A report of ID 5 (dispatched nowhere) numbered in bytes 1..4.
QByteArray Numbered(uint32_t n) {
    QByteArray r(65, '\0');
    r[0] = 5;
    for (int k = 0; k < 4; ++k)
        r[1 + k] = char(n >> (24 - 8 * k));
    return r;
}

uint32_t NumberOf(const uint8_t* report) {
    return uint32_t(report[1]) << 24 | uint32_t(report[2]) << 16 | uint32_t(report[3]) << 8 |
           report[4];
}

// The numbers of the R-lines of Numbered reports, in history order.
QVector<uint32_t> RNumbers(const QStringList& lines) {
    QVector<uint32_t> out;
    for (const QString& l : RLines(lines))
        out << l.mid(6, 12).remove(' ').toUInt(nullptr, 16);
    return out;
}

bool Consecutive(const QVector<uint32_t>& numbers, uint32_t first) {
    for (int i = 0; i < numbers.size(); ++i)
        if (numbers[i] != first + uint32_t(i)) return false;
    return true;
}

// The window on the devices of a built-in provider, shown; its first scan
// follows once events run.
std::unique_ptr<TForm1> WindowOn(HidDeviceProvider* provider, const QTemporaryDir& dir) {
    auto* ctl = new HidController;
    ctl->AddProvider(provider);
    auto form = std::make_unique<TForm1>(ctl);
    WindowView(*form).CatalogPath = dir.filePath("Korvalen.ini");
    form->show();
    return form;
}

int LastWLine(const QStringList& lines) {
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith("W ")) return i;
    return -1;
}

} // namespace

class ReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void startAndStopOrder();
    void reportsBecomeRLines();
    void rLinesFollowTheOption();
    void timingFromTheChartMenu();
    void dispatchByReportId();
    void escOnlyWhileReading();
    void escStopsReception();
    void failedReadEndsReaderQuietly();
    void readWithoutDeviceStartsNothing();
    void longInputReportsFitTheBuffer();
    void reportsKeepTheirOrderAcrossBatches();
    void fullRingCountsLostReports();
    void shortReportsAreCountedWithLosses();
    void lossesArriveAsGapsAtTheirPlace();
    void readErrorsAreGapsAndReadingGoesOn();
    void csvRowsShowWhereReportsWereLost_data();
    void csvRowsShowWhereReportsWereLost();
    void simulatedStreamLosesNothingSilently();
    void stopHandlesReceivedReportsFirst();
    void startStopUnderFlood();
    void deviceChangeEndsReader();
    void deviceChangeInsideStop();
    void closeSendsStopAndEndsReader();
    void destroyEndsReader();
    void replayedHistoryShowsItsReports();
    void transportFromTheListMenuReachesTheDevice();
};

void ReceptionTest::startAndStopOrder() {
    auto dev = Device<ProbeDevice>();
    FormFixture fx({dev});
    WindowView f(*fx.form);
    f.Label6->show();
    struct Seen {
        bool readerRunning;
        bool listEnabled;
    };
    QVector<Seen> seen;
    dev->onWrite = [&] {
        seen << Seen{f.ReadThread() && f.ReadThread()->isRunning(), f.DevListBox->isEnabled()};
    };

    // A start: list disabled, reader running, then the command.
    f.Read->click();
    QVERIFY(f.Read->Down());
    QVERIFY(f.ReadThread());
    QVERIFY(!f.DevListBox->isEnabled());
    QVERIFY(f.Label6->isHidden());
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].readerRunning);
    QVERIFY(!seen[0].listEnabled);

    // A stop: the stop command goes out while the reader still runs and the
    // list is still disabled; then the list is enabled and the reader freed.
    f.Read->click();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[1].readerRunning);
    QVERIFY(!seen[1].listEnabled);
    QVERIFY(!f.ReadThread());
    QVERIFY(f.DevListBox->isEnabled());
    QCOMPARE(fx.HistoryLines(), QStringList({"W 01  00 06 01 00 01 02 03 04 05 55 ",
                                             "W 01  00 06 01 00 01 02 03 04 05 55 "}));

    // Pressing again makes a new reader.
    f.Read->click();
    QVERIFY(f.ReadThread() && f.ReadThread()->isRunning());
    f.Read->click();
    QVERIFY(!f.ReadThread());
    dev->onWrite = nullptr;
}

void ReceptionTest::reportsBecomeRLines() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    f.Read->click();
    fx.dev().Feed(Bytes({0x03, 0x01, 0xA0, 0xFF}));
    fx.dev().Feed(Bytes({0x05}));
    fx.dev().Feed(Bytes({0x05, 0x0A}));
    QTRY_COMPARE(RLines(fx.HistoryLines()).size(), 3);
    f.Read->click();
    const QStringList lines = fx.HistoryLines();
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith("W 01  00 06 01 "));
    QCOMPARE(lines.mid(1, 3), QStringList({"R 03  01 A0 FF ", "R 05  ", "R 05  0A "}));
    QVERIFY(IsStopCommand(lines[4]));
}

void ReceptionTest::rLinesFollowTheOption() {
    FormFixture fx;
    WindowView f(*fx.form);
    const Reception& reception = f->Reception().Engine();
    // Handed off, not only read: only then has the option had its say.
    const auto handledAfter = [&](uint64_t n) { return reception.BatchStats().handled == n; };
    QVERIFY(!f.OutListBoxEn->isChecked());
    f.Read->click();
    fx.dev().Feed(Bytes({0x05, 0x01}));
    fx.dev().Feed(Bytes({0x05, 0x02}));
    QTRY_VERIFY(handledAfter(2));
    QCOMPARE(RLines(fx.HistoryLines()).size(), 0);

    // Switching the option on during reception reaches the running reader.
    f.OutListBoxEn->setChecked(true);
    fx.dev().Feed(Bytes({0x05, 0x03}));
    QTRY_COMPARE(RLines(fx.HistoryLines()), QStringList({"R 05  03 "}));
    f.OutListBoxEn->setChecked(false);
    fx.dev().Feed(Bytes({0x05, 0x04}));
    QTRY_VERIFY(handledAfter(4));
    f.Read->click();
    QCOMPARE(RLines(fx.HistoryLines()), QStringList({"R 05  03 "}));
}

// "Приём: статистика…" on the chart's menu shows the reception's figures
// and follows them while reception runs.
void ReceptionTest::timingFromTheChartMenu() {
    FormFixture fx;
    WindowView f(*fx.form);
    const Reception& reception = f->Reception().Engine();
    f.Read->click();
    for (uint8_t k = 1; k <= 3; ++k)
        fx.dev().Feed(Bytes({0x05, k}));
    QTRY_COMPARE(reception.BatchStats().handled, uint64_t(3));
    std::unique_ptr<QMenu> menu(f.Chart1->CreateContextMenu());
    QAction* action = menu->findChild<QAction*>(QStringLiteral("TimingAction"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Приём: статистика…"));
    action->trigger();
    auto* form = fx.form->findChild<TTimingForm*>();
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Приём: статистика"));
    QVERIFY2(form->Text->toPlainText().startsWith("Принято отчётов: 3 за "),
             qPrintable(form->Text->toPlainText()));
    QVERIFY(form->Text->toPlainText().contains("Потеряно отчётов: 0"));
    fx.dev().Feed(Bytes({0x05, 4}));
    QTRY_VERIFY2(form->Text->toPlainText().startsWith("Принято отчётов: 4 за "),
                 qPrintable(form->Text->toPlainText()));
    // Pauses are measured against the pace the device was asked for: five
    // samples a report at the 1 ms clock is one report every 5 ms, and a
    // pause at least 10 ms; 64 samples a report (the 8-bit layout) one
    // report every 64 ms, and a pause one missed report: 128 ms, not every
    // normal interval.
    QVERIFY2(form->Text->toPlainText().contains("Ожидаемый интервал (такт и формат пакета): "
                                                "5.000 мс"),
             qPrintable(form->Text->toPlainText()));
    QVERIFY(form->Text->toPlainText().contains("Паузы длиннее 10.000 мс: "));
    f.RadioButton15->click();
    QCOMPARE(reception.Timing().PauseThreshold(), std::chrono::milliseconds(128));
    for (uint8_t k = 5; k <= 6; ++k)
        fx.dev().Feed(Bytes({0x05, k}));
    QTRY_VERIFY2(form->Text->toPlainText().contains("Паузы длиннее 128.000 мс: "),
                 qPrintable(form->Text->toPlainText()));
    QVERIFY(form->Text->toPlainText().contains("Ожидаемый интервал (такт и формат пакета): "
                                               "64.000 мс"));
    // Asked again, the same window comes to the front.
    action->trigger();
    QCOMPARE(fx.form->findChildren<TTimingForm*>().size(), 1);

    // Below the text, the intervals' histogram: a bar for each bin from the
    // first that holds an interval to the last, the heights summing to the
    // intervals. Copy still gives the text alone.
    QTRY_COMPARE(reception.Timing().Result().intervals, uint64_t(5));
    form->Refresh();
    const ReceptionTiming::Figures figures = reception.Timing().Result();
    std::vector<double> expected;
    for (uint64_t n : figures.bins)
        if (n || !expected.empty()) expected.push_back(double(n));
    while (expected.back() == 0)
        expected.pop_back();
    std::vector<double> heights;
    for (const QCPBarsData& b : *form->Bars->data())
        heights.push_back(b.value);
    QCOMPARE(heights, expected);
    QCOMPARE(std::accumulate(heights.begin(), heights.end(), 0.0), 5.0);
    form->CopyButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), form->Text->toPlainText());
    f.Read->click();
}

void ReceptionTest::dispatchByReportId() {
    FormFixture fx;
    WindowView f(*fx.form);
    // The decoders belong to the stream and parameter parts; this checks only
    // that each report reaches the right one.
    f.InjectReport(WordFrame());
    f.WordFrameRX();
    f.InjectReport(Bytes({0x04, 0x00}));
    f.ParseParamRX();
    const bool built = f.V.acq.StoreCount == 5 && f.V.ctl.ParamRxCount == 1;
    f.InjectedReport.clear();
    QVERIFY(built);
    ResetAcquisitionCounters(f.V.acq);
    f.V.ctl.ParamRxCount = 0;
    const uint32_t store0 = f.V.acq.StoreCount;

    // With R-lines off every report is still dispatched.
    f.Read->click();
    fx.dev().Feed(WordFrame(1));
    QTRY_COMPARE(f.V.acq.StoreCount, store0 + 5);
    fx.dev().Feed(Bytes({0x04, 0x00}));
    QTRY_COMPARE(int(f.V.ctl.ParamRxCount), 1);
    // ID 5 reaches neither; the ID 4 behind it shows it has been handled.
    fx.dev().Feed(Bytes({0x05, 0x01}));
    fx.dev().Feed(Bytes({0x04, 0x00}));
    QTRY_COMPARE(int(f.V.ctl.ParamRxCount), 2);
    QCOMPARE(f.V.acq.StoreCount, store0 + 5);

    // The packet option is read at each report: 8-bit frames store 64 samples.
    f.RadioButton15->setChecked(true);
    const uint32_t store1 = f.V.acq.StoreCount;
    fx.dev().Feed(WordFrame(2));
    QTRY_COMPARE(f.V.acq.StoreCount, store1 + 64);
    f.Read->click();
    QCOMPARE(RLines(fx.HistoryLines()).size(), 0);
}

void ReceptionTest::escOnlyWhileReading() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.Esc->click();
    QVERIFY(fx.dev().Written().isEmpty());
    QVERIFY(fx.HistoryLines().isEmpty());
    QVERIFY(!f.ReadThread());
}

void ReceptionTest::escStopsReception() {
    FormFixture fx({Device()});
    WindowView f(*fx.form);
    f.Read->click();
    f.RDgr->click();
    f.RDpar->click();
    QCOMPARE(fx.dev().Written().last().at(1), char(3));
    f.Esc->click();
    QVERIFY(!f.Read->Down());
    QVERIFY(!f.RDgr->Down());
    QVERIFY(!f.RDpar->Down());
    QVERIFY(!f.ReadThread());
    QVERIFY(f.DevListBox->isEnabled());
    QCOMPARE(fx.dev().Written().last(),
             Bytes({0x01, 0x00, 0x06, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x55}));
    QVERIFY(IsStopCommand(fx.HistoryLines().last()));
}

void ReceptionTest::failedReadEndsReaderQuietly() {
    FormFixture fx;
    WindowView f(*fx.form);
    fx.dev().readFails = true;
    f.Read->click();
    QVERIFY(f.ReadThread());
    QTRY_VERIFY(f.ReadThread()->isFinished());
    QVERIFY(f.Read->Down());
    QVERIFY(!f.DevListBox->isEnabled());
    QVERIFY(fx.messages.isEmpty());

    // The release goes through the normal stop.
    f.Read->click();
    QVERIFY(!f.ReadThread());
    QVERIFY(f.DevListBox->isEnabled());
    QCOMPARE(fx.HistoryLines().size(), 2);
    QVERIFY(IsStopCommand(fx.HistoryLines().last()));
}

void ReceptionTest::readWithoutDeviceStartsNothing() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    f.Read->setEnabled(true);
    f.Read->click();
    QVERIFY(f.Read->Down());
    QVERIFY(!f.ReadThread());
    QVERIFY(f.DevListBox->isEnabled());
    f.Read->click();
    QVERIFY(!f.Read->Down());
    QVERIFY(fx.HistoryLines().isEmpty());

    // A listed device without a selection is the same.
    FormFixture fx2;
    WindowView(*fx2.form).DevListBox->clearSelection();
    WindowView(*fx2.form).Read->click();
    QVERIFY(!fx2.form->Reception().Engine().ReadThread());
    QVERIFY(fx2.dev().Written().isEmpty());
    QVERIFY(fx2.HistoryLines().isEmpty());
}

void ReceptionTest::longInputReportsFitTheBuffer() {
    auto dev = Device();
    dev->caps.InputReportByteLength = 100;
    FormFixture fx({dev});
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    f.Read->click();
    QByteArray report(100, char(0x5A));
    report[0] = 9;
    dev->Feed(report);
    QTRY_COMPARE(RLines(fx.HistoryLines()).size(), 1);
    QCOMPARE(RLines(fx.HistoryLines())[0], "R 09  " + QString("5A ").repeated(99));
    f.Read->click();
}

void ReceptionTest::reportsKeepTheirOrderAcrossBatches() {
    FormFixture fx;
    WindowView f(*fx.form);
    Reception& reception = f->Reception().Engine();
    // No time for a batch: each one takes the fewest reports it can.
    reception.SetBatchBudget(std::chrono::microseconds(0));
    f.OutListBoxEn->setChecked(true);
    f.Read->click();
    constexpr uint32_t N = 1000;
    for (uint32_t k = 0; k < N; ++k)
        fx.dev().Feed(Numbered(k));
    QVERIFY(WaitWithoutEvents([&] { return f.ReadThread()->Ring().Published() == N; }));

    // One turn of the event loop runs one batch; the rest waits for the
    // following turns.
    QCoreApplication::processEvents();
    const int firstBatch = RLines(fx.HistoryLines()).size();
    QVERIFY(firstBatch > 0 && firstBatch < int(N));
    QTRY_COMPARE(RLines(fx.HistoryLines()).size(), int(N));
    QVERIFY(reception.BatchStats().batches >= 10);
    QVERIFY(Consecutive(RNumbers(fx.HistoryLines()), 0));
    QCOMPARE(reception.Lost(), 0u);
    f.Read->click();
}

void ReceptionTest::fullRingCountsLostReports() {
    FormFixture fx;
    WindowView f(*fx.form);
    Reception& reception = f->Reception().Engine();
    reception.SetRingSlots(16);
    f.OutListBoxEn->setChecked(true);
    f.Read->click();
    // The main thread is busy elsewhere while 100 reports come in.
    for (uint32_t k = 0; k < 100; ++k)
        fx.dev().Feed(Numbered(k));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() == 84; }));

    // The ring kept the oldest reports; the operator is told of the others.
    QTRY_COMPARE(RLines(fx.HistoryLines()).size(), 16);
    QVERIFY(Consecutive(RNumbers(fx.HistoryLines()), 0));
    QTRY_COMPARE(f.StatusBar1->PanelText(3), QStringLiteral("Потеряно: 84"));
    // Nothing was lost meanwhile that is not counted.
    fx.dev().Feed(Numbered(100));
    QTRY_COMPARE(RLines(fx.HistoryLines()).size(), 17);
    QCOMPARE(RNumbers(fx.HistoryLines()).last(), 100u);
    QCOMPARE(reception.Lost(), 84u);

    // The count outlives a stop and a new start, and only Clear resets it.
    f.Read->click();
    QCOMPARE(f.StatusBar1->PanelText(3), QStringLiteral("Потеряно: 84"));
    f.Read->click();
    f.SpeedButton1->click();
    QVERIFY(!f.ReadThread());
    QCOMPARE(f.StatusBar1->PanelText(3), QString());
    QCOMPARE(reception.Lost(), 0u);
}

void ReceptionTest::shortReportsAreCountedWithLosses() {
    FormFixture fx;
    WindowView f(*fx.form);
    Reception& reception = f->Reception().Engine();
    reception.SetRingSlots(4);
    f.Read->click();
    const uint32_t store0 = f.V.acq.StoreCount;
    // A stream report and a parameter report of one byte each: neither
    // may be decoded from what earlier reports left behind.
    fx.dev().Feed(WordFrame(1));
    fx.dev().Feed(Bytes({0x03}));
    fx.dev().Feed(Bytes({0x04}));
    QTRY_COMPARE(f.StatusBar1->PanelText(3), QStringLiteral("Коротких: 2"));
    QCOMPARE(f.V.acq.StoreCount, store0 + 5);

    // Both counts side by side once the ring overflows too.
    for (uint32_t k = 0; k < 10; ++k)
        fx.dev().Feed(Numbered(k));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() > 0; }));
    f.Read->click();
    QVERIFY(f.StatusBar1->PanelText(3).contains(QStringLiteral("Коротких: 2")));
    QVERIFY(f.StatusBar1->PanelText(3).startsWith(QStringLiteral("Потеряно: ")));
    // The store knows when its frame came and where the stream broke after
    // it, with every loss the operator is told of.
    const StreamTimeline& times = f.V.acq.Times;
    QCOMPARE(times.Frames().size(), size_t(1));
    QCOMPARE(times.Frames().front().sample, store0);
    uint64_t marked = 0;
    for (const StreamTimeline::Gap& g : times.Gaps()) {
        QCOMPARE(g.sample, store0 + 5);
        marked += g.lost;
    }
    QCOMPARE(marked, reception.Lost());

    f.SpeedButton1->click();
    QCOMPARE(f.StatusBar1->PanelText(3), QString());
}

void ReceptionTest::lossesArriveAsGapsAtTheirPlace() {
    // What any consumer of the stream sees, without a window: the reports
    // in order with their times, and each loss as a gap where it happened.
    auto dev = Device();
    Session session;
    Reception reception(session.History());
    reception.SetRingSlots(16);
    QStringList events;
    std::vector<ReportTime> times;
    reception.Receivers().Register(5, [&](const uint8_t* r, int, ReportTime t) {
        events << QString::number(NumberOf(r));
        times.push_back(t);
    });
    reception.Receivers().AddGapReceiver([&](uint64_t lost, ReportTime t) {
        events << QStringLiteral("gap %1").arg(lost);
        times.push_back(t);
    });
    reception.SetShowLines(true);
    reception.Start(dev);
    for (uint32_t k = 0; k < 100; ++k)
        dev->Feed(Numbered(k));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() == 84; }));
    // The ring is emptied before the next report comes, or a reader quicker
    // than the main thread would lose that one too.
    QTRY_COMPARE(events.size(), 16);
    dev->Feed(Numbered(100));
    QTRY_COMPARE(events.size(), 18);
    // Then losses that no report follows: they close the reception.
    for (uint32_t k = 101; k <= 130; ++k)
        dev->Feed(Numbered(k));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() == 98; }));
    reception.EndReader();

    QStringList expected;
    for (int k = 0; k < 16; ++k)
        expected << QString::number(k);
    expected << "gap 84"
             << "100";
    for (int k = 101; k <= 116; ++k)
        expected << QString::number(k);
    expected << "gap 14";
    QCOMPARE(events, expected);
    QVERIFY(times.front() >= reception.StartTime());
    QVERIFY(std::is_sorted(times.begin(), times.end()));

    // The history marks each loss among the R-lines it interrupts, and the
    // timing counts them.
    const HistoryModel& history = *session.History();
    QStringList kinds;
    for (int row = 0; row < history.LineCount(); ++row)
        kinds << (history.KindAt(row) == LineKind::Lost ? history.LineText(row)
                                                        : history.LineText(row).left(1));
    QStringList expectedKinds;
    for (const QString& e : expected)
        expectedKinds << (e.startsWith("gap") ? "L" + e.mid(3) : QStringLiteral("R"));
    QCOMPARE(kinds, expectedKinds);
    const ReceptionTiming::Figures timing = reception.Timing().Result();
    QCOMPARE(timing.reports, uint64_t(33));
    QCOMPARE(timing.lost, uint64_t(98));
    QCOMPARE(timing.lossEvents, uint64_t(2));
}

void ReceptionTest::readErrorsAreGapsAndReadingGoesOn() {
    auto dev = Device();
    Session session;
    Reception reception(session.History());
    QStringList events;
    reception.Receivers().Register(
        5, [&](const uint8_t* r, int, ReportTime) { events << QString::number(NumberOf(r)); });
    reception.Receivers().AddGapReceiver(
        [&](uint64_t lost, ReportTime) { events << QStringLiteral("gap %1").arg(lost); });
    reception.SetShowLines(true);
    reception.Start(dev);
    // A failed read costs the report it was to bring, and no more: the
    // reader goes on with the next.
    dev->Feed(Numbered(0));
    dev->FeedReadError();
    dev->FeedReadError();
    dev->Feed(Numbered(1));
    QTRY_COMPARE(events, QStringList({"0", "gap 2", "1"}));
    QCOMPARE(reception.Lost(), uint64_t(2));
    QVERIFY(reception.ReadThread()->isRunning());

    // A device that fails read after read is given up, and its last failures
    // close the stream as a gap like any other loss.
    for (int k = 0; k < TDevThread::MaxReadErrorsInARow; ++k)
        dev->FeedReadError();
    dev->Feed(Numbered(2));
    QVERIFY(reception.ReadThread()->wait(30000));
    QCOMPARE(dev->Pending(), 1);
    reception.EndReader();
    QCOMPARE(events, QStringList({"0", "gap 2", "1", "gap 16"}));
    QCOMPARE(reception.Lost(), uint64_t(18));
    QCOMPARE(session.History()->LineText(1), QStringLiteral("L 2"));
}

void ReceptionTest::csvRowsShowWhereReportsWereLost_data() {
    QTest::addColumn<int>("ringSlots");
    QTest::addColumn<int>("firstBurst"); // frames falling due at once
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("lost");
    // The device's input queue holds 64 and loses the rest.
    QTest::newRow("device queue") << int(Reception::DefaultRingSlots) << 100 << 64 << 36;
    // The queue holds them all; the ring does not, while the main thread is busy.
    QTest::newRow("ring") << 16 << 30 << 16 << 14;
}

void ReceptionTest::csvRowsShowWhereReportsWereLost() {
    QFETCH(int, ringSlots);
    QFETCH(int, firstBurst);
    QFETCH(int, kept);
    QFETCH(int, lost);
    // The built-in device on a clock the test moves: one frame of five
    // samples every millisecond, each bearing the time it fell due.
    auto micros = std::make_shared<std::atomic<int64_t>>(5000000);
    auto dev = std::make_shared<SimulatedDevice>(
        1000, [micros] { return std::chrono::microseconds(micros->load()); });
    const auto advanceMs = [&](int ms) { *micros += int64_t(ms) * 1000; };

    // Wired as the recording command wires its CSV recorder.
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.csv");
    const std::unique_ptr<Recorder> csv = MakeRecorder("csv");
    RecordingSetup setup;
    setup.path = path;
    QVERIFY(csv->Open(setup));
    Session session;
    Reception& reception = session.reception();
    reception.SetRingSlots(size_t(ringSlots));
    QObject::connect(&session, &Session::Samples,
                     [&](const SamplePack& pack) { csv->Take(pack, PackMaxRows); });
    reception.Start(dev);
    const uint8_t streamOn[] = {
        SimModeReportId, SimRequestStream, SimLayoutWord, 1, 0, 1, 2, 3, 4, 5, 0x55};
    QCOMPARE(dev->WriteReport(streamOn, int(sizeof streamOn)), int(sizeof streamOn));

    advanceMs(firstBurst);
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() == uint64_t(lost); }));
    QTRY_COMPARE(csv->Rows(), uint64_t(kept) * 5);
    advanceMs(1);
    QTRY_COMPARE(csv->Rows(), uint64_t(kept + 1) * 5);
    reception.EndReader();
    QVERIFY(csv->Close());

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + (kept + 1) * 5);
    QCOMPARE(lines[0],
             QStringLiteral("sample,Series1,Series2,Series3,Series4,Series5,Series6,time,lost"));
    const auto tail = [&](int row) { return lines[1 + row].section(',', 7); };
    // Frame k (from 1) fell due k ms after the start, and its rows say so
    // from the first row's frame on; the gap shows as the jump in time and
    // as its exact count.
    QCOMPARE(tail(0), QStringLiteral("0.000000,0"));
    QCOMPARE(tail(kept * 5 - 1),
             QStringLiteral("0.%1,0").arg((kept - 1) * 1000, 6, 10, QChar('0')));
    QCOMPARE(tail(kept * 5),
             QStringLiteral("0.%1,%2").arg(firstBurst * 1000, 6, 10, QChar('0')).arg(lost));
    QCOMPARE(tail(kept * 5 + 4),
             QStringLiteral("0.%1,0").arg(firstBurst * 1000, 6, 10, QChar('0')));
    QCOMPARE(lines.last().section(',', 0, 0), QString::number((kept + 1) * 5 - 1));
}

void ReceptionTest::simulatedStreamLosesNothingSilently() {
    // The built-in device numbers its stream frames, also those its input
    // queue loses: every frame missing from what the decoder got must be
    // counted, and those that came must come in order.
    QTemporaryDir dir;
    const std::unique_ptr<TForm1> window = WindowOn(new SimulatedProvider(20000), dir);
    TForm1& form = *window;
    WindowView f(form);
    QTRY_VERIFY(f.ByteEdits[0] != nullptr);
    QTRY_COMPARE(f.DevListBox->count(), 1);

    QVector<uint32_t> seen;
    Acquisition& acquisition = form.Acquisition().Engine();
    Reception& reception = form.Reception().Engine();
    reception.Receivers().Register(3, [&](const uint8_t* r, int n) {
        seen << SimFrameSequence(r);
        acquisition.StreamRX(r, n);
    });
    // A small ring, so that a main thread held up loses reports for certain.
    reception.SetRingSlots(64);
    f.Read->click();
    f.RDgr->click();
    const auto runUntilSeen = [&](int frames) {
        QElapsedTimer cap;
        cap.start();
        while (seen.size() < frames && cap.elapsed() < 10000)
            RunEventsFor(20);
        return seen.size() >= frames;
    };
    QVERIFY(runUntilSeen(100));
    QVERIFY(WaitWithoutEvents([&] { return reception.Lost() > 0; }));
    QVERIFY(runUntilSeen(int(seen.size()) + 100));
    f.Read->click();

    uint64_t missing = seen.front();
    bool ordered = true;
    for (int i = 1; i < seen.size(); ++i) {
        ordered = ordered && seen[i] > seen[i - 1];
        missing += seen[i] - seen[i - 1] - 1;
    }
    QVERIFY(ordered);
    const uint64_t lost = reception.Lost();
    QVERIFY2(missing > 0 && missing <= lost,
             qPrintable(QString("%1 missing, %2 counted").arg(missing).arg(lost)));
    // Without losses the panel says the transport and a normal priority of
    // the reader; its tool tip why.
    const std::optional<ThreadPriority>& priority = reception.ReaderPriority();
    QVERIFY(priority);
    QCOMPARE(f.StatusBar1->PanelText(3), lost ? QStringLiteral("Потеряно: %1").arg(lost)
                                         : priority->realtime
                                             ? QStringLiteral("Приём: hidraw")
                                             : PriorityStatusText(*priority) + ", hidraw");
    // The tool tip holds the counts the panel may cut, then the priority and
    // the transport.
    QCOMPARE(f.StatusBar1->Panel(3)->toolTip(),
             (lost ? QStringLiteral("Потеряно: %1\n").arg(lost) : QString()) +
                 PriorityToolTip(*priority) +
                 QStringLiteral("\nПриём через hidraw: simulated, 64 reports queued."));
    // The chart shows the stream.
    QVERIFY(f.V.acq.StoreCount >= 5 * uint32_t(seen.size()) || f.V.acq.StoreCount >= StoreLimit);
}

void ReceptionTest::stopHandlesReceivedReportsFirst() {
    auto dev = Device<ProbeDevice>();
    FormFixture fx({dev});
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    f.Read->click();
    constexpr uint32_t N = 500, Tail = 50;
    for (uint32_t k = 0; k < N; ++k)
        dev->Feed(Numbered(k));
    // Reports still on their way when the device is told to stop.
    dev->onWrite = [&] {
        for (uint32_t k = N; k < N + Tail; ++k)
            dev->Feed(Numbered(k));
    };
    // All of them received before the release, none handled yet.
    QVERIFY(WaitWithoutEvents([&] { return f.ReadThread()->Ring().Published() == N; }));
    QCOMPARE(RLines(fx.HistoryLines()).size(), 0);

    f.Read->click();
    dev->onWrite = nullptr;
    QVERIFY(!f.ReadThread());
    const QStringList lines = fx.HistoryLines();
    // The start, every report received before the release, the stop, then
    // what the reader took until it ended.
    const int stop = 1 + int(N);
    QVERIFY(IsStopCommand(lines.value(stop)));
    QCOMPARE(LastWLine(lines), stop);
    QVERIFY(Consecutive(RNumbers(lines.mid(0, stop)), 0));
    const QVector<uint32_t> after = RNumbers(lines.mid(stop));
    QVERIFY(after.size() <= int(Tail));
    QVERIFY(Consecutive(after, N));
    // Nothing is left to come in later: the reader is gone, and what it
    // posted before it went finds nothing.
    QCoreApplication::processEvents();
    QCOMPARE(fx.HistoryLines(), lines);
}

void ReceptionTest::startStopUnderFlood() {
    FormFixture fx;
    WindowView f(*fx.form);
    Reception& reception = f->Reception().Engine();
    // Numbers checked as they are dispatched, so that the history holds only
    // the commands however long the run.
    std::atomic<uint32_t> next{0};
    fx.dev().SetGenerator([&next] { return Numbered(next++); });
    int64_t last = -1;
    uint64_t received = 0, missing = 0;
    bool ordered = true, cycleStart = true;
    reception.Receivers().Register(5, [&](const uint8_t* r, int) {
        const uint32_t n = NumberOf(r);
        ordered = ordered && int64_t(n) > last;
        // Between cycles the report read as a stop was seen is dropped on
        // purpose; within one, a gap must be a counted loss.
        if (!cycleStart) missing += uint64_t(int64_t(n) - last - 1);
        cycleStart = false;
        last = n;
        ++received;
    });
    for (int cycle = 0; cycle < KORVALEN_FLOOD_CYCLES; ++cycle) {
        const int linesBefore = fx.form->session().History()->LineCount();
        cycleStart = true;
        f.Read->click();
        QVERIFY(f.ReadThread());
        // Each cycle hands some reports off before its stop, however slowly
        // the reader gets going.
        const uint64_t receivedBefore = received;
        RunEventsFor(2 + cycle % 7);
        for (int i = 0; i < 1000 && received == receivedBefore; ++i)
            RunEventsFor(10);
        QVERIFY2(received > receivedBefore,
                 qPrintable(QString("cycle %1: nothing came").arg(cycle)));
        // Every other stop begins with thousands of reports in the ring.
        if (cycle % 2) {
            ReportRing& ring = f.ReadThread()->Ring();
            QVERIFY(WaitWithoutEvents([&] { return ring.Published() - ring.Taken() >= 2000; }));
        }
        f.Read->click();
        QVERIFY(!f.ReadThread());
        QVERIFY(f.DevListBox->isEnabled());
        QVERIFY2(ordered, qPrintable(QString("cycle %1: out of order").arg(cycle)));
        // Start and stop command, and nothing comes in after the stop.
        HistoryModel& history = *fx.form->session().History();
        QCOMPARE(history.LineCount(), linesBefore + 2);
        QVERIFY(IsStopCommand(history.LineText(history.LineCount() - 1)));
        QVERIFY2(missing <= reception.Lost(), qPrintable(QString("cycle %1: %2 missing, %3 counted")
                                                             .arg(cycle)
                                                             .arg(missing)
                                                             .arg(reception.Lost())));
        if (history.LineCount() > 100000) history.Clear();
    }
    fx.dev().SetGenerator(nullptr);
}

void ReceptionTest::deviceChangeEndsReader() {
    auto a = Device();
    FormFixture fx({a});
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    a->SetGenerator([] { return WordFrame(); });
    f.Read->click();
    QTRY_VERIFY(RLines(fx.HistoryLines()).size() > 3);
    const QPointer<TDevThread> reader = f.ReadThread();

    auto b = Device(11, "fake:1");
    fx.SetDevices({b});
    QTRY_COMPARE(f.DevListBox->count(), 1);
    QVERIFY(!f.ReadThread());
    // Freed, and a running thread cannot be: nothing reads the old device.
    QVERIFY(reader.isNull());
    QVERIFY(!f.Read->Down());
    QVERIFY(f.DevListBox->isEnabled());
    // The old device may be gone: it gets no stop command.
    QCOMPARE(a->Written().size(), 1);
    a->SetGenerator(nullptr);

    f.Read->click();
    QVERIFY(f.ReadThread());
    QCOMPARE(b->Written().size(), 1);
    f.Read->click();
}

void ReceptionTest::deviceChangeInsideStop() {
    // A device change that arrives while a stop waits for the reader ends
    // the same reader; it must be freed once, by the stop that began first.
    auto a = Device();
    FormFixture fx({a});
    WindowView f(*fx.form);
    a->SetGenerator([] {
        QThread::msleep(40);
        return WordFrame();
    });
    f.Read->click();
    // The reader is inside a read of the old device when the stop begins.
    QTRY_VERIFY(a->reads >= 2);
    auto b = Device(11, "fake:1");
    fx.provider->SetDevices({b}); // the rescan is queued, not yet run
    fx.devices = {b};
    f.Read->click();
    QVERIFY(!f.ReadThread());
    QTRY_COMPARE(f.DevListBox->count(), 1);
    QCOMPARE(f.DevListBox->item(0)->text(), b->product);
    QVERIFY(!f.Read->Down());
    QVERIFY(f.DevListBox->isEnabled());
    a->SetGenerator(nullptr);
    f.Read->click();
    QVERIFY(f.ReadThread());
    f.Read->click();
    QVERIFY(!f.ReadThread());
}

void ReceptionTest::closeSendsStopAndEndsReader() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    fx.dev().SetGenerator([] { return WordFrame(); });
    f.Read->click();
    f.RDgr->click();
    QTRY_VERIFY(RLines(fx.HistoryLines()).size() > 3);
    f.form.close();
    QVERIFY(!f.ReadThread());
    QVERIFY(!f.Read->Down());
    QVERIFY(!f.RDgr->Down());
    QCOMPARE(fx.dev().Written().last().at(1), char(0));
    QVERIFY(IsStopCommand(fx.HistoryLines().at(LastWLine(fx.HistoryLines()))));
    // Whatever the reader took before it ended is in; nothing follows.
    const QStringList lines = fx.HistoryLines();
    QCoreApplication::processEvents();
    QCOMPARE(fx.HistoryLines(), lines);
    fx.dev().SetGenerator(nullptr);
}

void ReceptionTest::destroyEndsReader() {
    FormFixture fx;
    WindowView(*fx.form).OutListBoxEn->setChecked(true);
    fx.dev().SetGenerator([] { return WordFrame(); });
    WindowView(*fx.form).Read->click();
    QTRY_VERIFY(WindowView(*fx.form).History->LineCount() > 3);
    const QPointer<TDevThread> reader = WindowView(*fx.form).ReadThread();
    QVERIFY(reader);
    fx.form.reset();
    // Freed, and a running thread cannot be: nothing reads the device.
    QVERIFY(reader.isNull());
    // Only the start command: destruction does not talk to the device.
    QCOMPARE(fx.dev().Written().size(), 1);
    fx.dev().SetGenerator(nullptr);
}

void ReceptionTest::replayedHistoryShowsItsReports() {
    QStringList messages;
    MessageTestHook = [&](const QString& text) { messages << text; };
    QTemporaryDir dir;
    auto* replay = new ReplayProvider(KORVALEN_FIXTURES "/replay_bad_line.txt", 1000);
    {
        const std::unique_ptr<TForm1> window = WindowOn(replay, dir);
        WindowView f(*window);
        QTRY_VERIFY(f.ByteEdits[0] != nullptr);
        QTRY_COMPARE(f.DevListBox->count(), 1);
        f.OutListBoxEn->setChecked(true);
        f.Read->click();
        auto rLines = [&] {
            QStringList out;
            for (int i = 0; i < f.History->LineCount(); ++i)
                if (f.History->KindAt(i) == LineKind::Read) out << f.History->LineText(i);
            return out;
        };
        QTRY_COMPARE(rLines().size(), 4);
        f.Read->click();
        QCOMPARE(rLines(),
                 QStringList({"R 04  01 00 E6 ", "R 03  00 07 D0 ", "R 05  ", "R 03  0A FF "}));
        QCOMPARE(replay->Device()->InvalidLineCount(), 1);
    }
    MessageTestHook = nullptr;
}

QTEST_MAIN(ReceptionTest)
void ReceptionTest::transportFromTheListMenuReachesTheDevice() {
    // The device list's menu chooses how reports come in: the device keeps
    // that many for a held reader, and the status panel names the way.
    QTemporaryDir dir;
    auto* sim = new SimulatedProvider(8000);
    const std::unique_ptr<TForm1> window = WindowOn(sim, dir);
    WindowView f(*window);
    QTRY_VERIFY(f.ByteEdits[0] != nullptr);
    QTRY_COMPARE(f.DevListBox->count(), 1);
    const struct {
        const char* action;
        int depth;
        QString shown;
    } cases[] = {
        {"Transportusb", 1024, "usb"},
        {"Transporthidraw", HidrawQueueDepth, "hidraw"},
    };
    for (const auto& c : cases) {
        auto* action = window->findChild<QAction*>(c.action);
        QVERIFY(action && f.DevListBox->actions().contains(action));
        action->trigger();
        QVERIFY(action->isChecked());
        QCOMPARE(sim->Device()->QueueDepth(), c.depth);
        f.Read->click();
        QVERIFY(f.StatusBar1->PanelText(3).endsWith(c.shown));
        QVERIFY(f.StatusBar1->Panel(3)->toolTip().contains("Приём через " + c.shown));
        f.Read->click();
    }
}

#include "test_reception.moc"
