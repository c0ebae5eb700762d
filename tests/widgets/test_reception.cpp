// Reception through the window: the reader's start and stop, the hand-off of
// each report, the stop under load, and the reader's end when the device list
// changes or the window goes away.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/core/FrameDecode.h"
#include "device/backend/ReplayDevice.h"
#include "device/core/HistoryModel.h"
#include "reception/TDevThread.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace korvalen;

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

int LastWLine(const QStringList& lines) {
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines[i].startsWith("W ")) return i;
    return -1;
}

// Lines after the last W-line of the history.
int RLinesAfterLastWrite(const QStringList& lines) {
    return int(lines.size()) - 1 - LastWLine(lines);
}

} // namespace

class ReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void startAndStopOrder();
    void reportsBecomeRLines();
    void rLinesFollowTheOption();
    void dispatchByReportId();
    void escOnlyWhileReading();
    void escStopsReception();
    void failedReadEndsReaderQuietly();
    void readWithoutDeviceStartsNothing();
    void longInputReportsFitTheBuffer();
    void stopUnderFloodNeverDeadlocks();
    void deviceChangeEndsReader();
    void deviceChangeInsideStop();
    void closeSendsStopAndEndsReader();
    void destroyEndsReader();
    void replayedHistoryShowsItsReports();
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
    QVERIFY(!f.OutListBoxEn->isChecked());
    f.Read->click();
    fx.dev().Feed(Bytes({0x05, 0x01}));
    fx.dev().Feed(Bytes({0x05, 0x02}));
    QTRY_COMPARE(fx.dev().Pending(), 0);
    QTest::qWait(50);
    QCOMPARE(RLines(fx.HistoryLines()).size(), 0);

    // Switching the option on during reception reaches the running reader.
    f.OutListBoxEn->setChecked(true);
    fx.dev().Feed(Bytes({0x05, 0x03}));
    QTRY_COMPARE(RLines(fx.HistoryLines()), QStringList({"R 05  03 "}));
    f.OutListBoxEn->setChecked(false);
    fx.dev().Feed(Bytes({0x05, 0x04}));
    QTRY_COMPARE(fx.dev().Pending(), 0);
    QTest::qWait(50);
    f.Read->click();
    QCOMPARE(RLines(fx.HistoryLines()), QStringList({"R 05  03 "}));
}

void ReceptionTest::dispatchByReportId() {
    FormFixture fx;
    WindowView f(*fx.form);
    // The decoders belong to the stream and parameter parts; this checks only
    // that each report reaches the right one.
    f.InjectReport(WordFrame());
    f.WordFrameRX();
    f.InjectReport(Bytes({0x04}));
    f.ParseParamRX();
    const bool built = f.V.acq.StoreCount == 5 && f.V.ctl.ParamRxCount == 1;
    f.InjectedReport.clear();
    if (!built) QSKIP("stream and parameter decoding are not built yet");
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

void ReceptionTest::stopUnderFloodNeverDeadlocks() {
    FormFixture fx;
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    fx.dev().SetGenerator([] { return WordFrame(); });
    int rLinesSeen = 0;
    for (int cycle = 0; cycle < 50; ++cycle) {
        f.Read->click();
        QVERIFY(f.ReadThread());
        RunEventsFor(2 + cycle % 7);
        // Every other stop begins while a hand-off is surely waiting.
        if (cycle % 2) QThread::msleep(5);
        f.Read->click();
        QVERIFY(!f.ReadThread());
        QVERIFY(f.DevListBox->isEnabled());
        const QStringList lines = fx.HistoryLines();
        QVERIFY(LastWLine(lines) >= 0 && IsStopCommand(lines[LastWLine(lines)]));
        QVERIFY2(RLinesAfterLastWrite(lines) <= 1,
                 qPrintable(QString("cycle %1: %2 R-lines after the stop")
                                .arg(cycle)
                                .arg(RLinesAfterLastWrite(lines))));
        rLinesSeen = RLines(lines).size();
    }
    fx.dev().SetGenerator(nullptr);
    // The flood really flowed (a loaded machine hands off fewer).
    QVERIFY(rLinesSeen > 50);
}

void ReceptionTest::deviceChangeEndsReader() {
    auto a = Device();
    FormFixture fx({a});
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    a->SetGenerator([] { return WordFrame(); });
    f.Read->click();
    QTRY_VERIFY(RLines(fx.HistoryLines()).size() > 3);

    auto b = Device(11, "fake:1");
    fx.SetDevices({b});
    QTRY_COMPARE(f.DevListBox->count(), 1);
    QVERIFY(!f.ReadThread());
    QVERIFY(!f.Read->Down());
    QVERIFY(f.DevListBox->isEnabled());
    // The old device may be gone: it gets no stop command.
    QCOMPARE(a->Written().size(), 1);
    const int reads = a->reads;
    QTest::qWait(TDevThread::WaitSliceMs + 50);
    QCOMPARE(a->reads.load(), reads);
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
    QTest::qWait(100);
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
    QVERIFY(RLinesAfterLastWrite(fx.HistoryLines()) <= 1);
    fx.dev().SetGenerator(nullptr);
}

void ReceptionTest::destroyEndsReader() {
    FormFixture fx;
    WindowView(*fx.form).OutListBoxEn->setChecked(true);
    fx.dev().SetGenerator([] { return WordFrame(); });
    WindowView(*fx.form).Read->click();
    QTRY_VERIFY(WindowView(*fx.form).History->LineCount() > 3);
    fx.form.reset();
    const int reads = fx.dev().reads;
    QTest::qWait(TDevThread::WaitSliceMs + 50);
    QCOMPARE(fx.dev().reads.load(), reads);
    // Only the start command: destruction does not talk to the device.
    QCOMPARE(fx.dev().Written().size(), 1);
    fx.dev().SetGenerator(nullptr);
}

void ReceptionTest::replayedHistoryShowsItsReports() {
    QStringList messages;
    MessageTestHook = [&](const QString& text) { messages << text; };
    QTemporaryDir dir;
    auto* ctl = new HidController;
    auto* replay = new ReplayProvider(KORVALEN_FIXTURES "/replay_bad_line.txt", 1000);
    ctl->AddProvider(replay);
    {
        TForm1 form(ctl);
        WindowView f(form);
        f.CatalogPath = dir.filePath("Korvalen.ini");
        form.show();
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
#include "test_reception.moc"
