// Series files through the dialogs, and the whole-store replot.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"
#include "acquisition/core/SeriesFile.h"
#include "common/core/TextCodec.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

using namespace korvalen;

namespace {

// Clicks the main window's save, open and redraw buttons and compares what reaches the series
// file, the sample store and the chart. Helpers fill the store from a formula that can be
// recomputed, answer the file dialogs through a hook and start reception. Samples travel from
// ChData into a text file, back into ChData and from there onto the chart. StoreCount ties these
// steps together: it holds the last index in use, and a completed save or load sets it to 0. The
// last tests repeat the replot while a reader thread runs.
uint16_t Sample(int c, uint32_t i) {
    // Stays within 0..4095. Channel 1 at index 777 gives (10101 + 321) % 4096 = 2230, which the
    // chart shows as 2230 - 2048 = 182.
    return uint16_t((i * 13 + c * 321) % 4096);
}

// Fills n + 1 samples per channel, because n is the last index and not a number of samples:
// FillStore(f, 1000) leaves 1001 rows.
void FillStore(WindowView& f, uint32_t n) {
    for (int c = 1; c <= 6; ++c)
        for (uint32_t i = 0; i <= n; ++i)
            f.V.acq.ChData.at(c, i) = Sample(c, i);
    f.V.acq.StoreCount = n;
}

// Every file dialog answers with `path` (or is cancelled when it is empty)
// and is remembered with the settings it was opened with.
struct DialogAnswer {
    // An answer built without a path cancels each dialog until path is set.
    explicit DialogAnswer(QString answer = {}) : path(std::move(answer)) {}
    QString path;
    QStringList seen; // "name|title|ext|filter"
    // The hook keeps a pointer to this object and reads path when a dialog runs, so a test can
    // change path between clicks without installing again. The object must stay alive and in place
    // while dialogs can still open.
    void Install() {
        TFileDialog::TestHook = [this](TFileDialog& d) {
            // Recorded before the cancel check, so a cancelled dialog leaves an entry too, and an
            // empty list proves that no dialog was asked for.
            seen << QStringList{d.name, d.Title, d.DefaultExt, d.Filter}.join('|');
            if (path.isEmpty()) return false;
            d.FileName = path;
            return true;
        };
    }
};

// The file is closed, and so flushed, when this returns, which lets the window open it at once. A
// failed QVERIFY leaves only this helper; the calling test runs on but is marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Puts something on the chart that a failed load has to leave alone: openReadingRules finds 501
// points in series 1 after this call.
void DrawOneBlock(WindowView& f) {
    QByteArray r(68, '\0');
    r[0] = 3;
    f.InjectReport(r);
    for (int k = 0; k < 101; ++k)
        f.WordFrameRX();
}

// Presses Read; true when a reader now runs.
bool StartReception(FormFixture& fx) {
    WindowView(*fx.form).Read->click();
    // Read straight after the click with no turn of the event loop between, so the reader must
    // exist by the time click() returns.
    return fx.form->Reception().Engine().ReadThread() != nullptr;
}

} // namespace

class SeriesTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripThroughTheDialogs();
    void saveErrorKeepsTheCount();
    // Qt Test pairs this with openReadingRules by the _data suffix and runs that test once for
    // each row added here.
    void openReadingRules_data();
    void openReadingRules();
    void cancelledOpenStillReplots();
    void replotPointsAndValues();
    void replotProgress_data();
    void replotProgress();
    void replotEndsReceptionFirst();
    void loadedStoreTakesNoFrameDuringTheStop();
};

// Saves 1001 rows, checks the file line by line, wipes store and titles, and loads the file again.
// The end covers saving while the count is 0.
void SeriesTest::roundTripThroughTheDialogs() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    DialogAnswer answer{fx.dir.filePath(QStringLiteral("run1.txt"))};
    answer.Install();
    FillStore(f, 1000);
    f.Chart1->SetSeriesTitle(1, QStringLiteral("Напряжение"));
    f.Chart1->SetSeriesTitle(4, QStringLiteral("Ток 2"));

    // Cleared first, so that the check after the click proves the save itself turned it on.
    TFileDialog::StartInCurrentDir = false;
    f.SaveSeries->click();
    QVERIFY(TFileDialog::StartInCurrentDir);
    QCOMPARE(answer.seen.value(0), QStringLiteral("SaveDialog2|Save History|txt|Text Files "
                                                  "*.txt|*.txt|All Files *.*|*.*"));
    // A completed save empties the store by its count alone; saveErrorKeepsTheCount covers the
    // saves that must not do this.
    QCOMPARE(f.V.acq.StoreCount, 0u);
    QVERIFY(fx.messages.isEmpty());

    QFile file(answer.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Dropping the final line feed keeps split() from returning an empty last element. What
    // remains is 9 header lines (time, six titles, mode, count) and 1001 sample rows.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    QCOMPARE(lines.size(), 9 + 1001);
    for (const QByteArray& l : lines)
        QVERIFY(l.endsWith('\r'));
    // The time of saving changes with each run, so only its shape is checked: two fields parted by
    // exactly two spaces.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S.*\\S  \\S.*\\S\r$"))
                 .match(QString::fromUtf8(lines[0]))
                 .hasMatch(),
             lines[0].constData());
    QCOMPARE(DecodeText(lines[1].chopped(1)), QStringLiteral("Напряжение"));
    // Ten letters and the carriage return make 11 bytes; in UTF-8 the same title would take 21.
    QCOMPARE(lines[1].size(), 11); // one byte per letter: Windows-1251
    // Series 2 was given no title. Its line is still written, blank, so that the later titles keep
    // their places.
    QCOMPARE(lines[2], QByteArray("\r"));
    QCOMPARE(DecodeText(lines[4].chopped(1)), QStringLiteral("Ток 2"));
    QCOMPARE(lines[7], QByteArray("Mode=6\r"));
    // The count line carries the last index, 1000, although 1001 rows follow. The reader relies on
    // the same rule.
    QCOMPARE(lines[8], QByteArray("1000\r"));
    // A row lists channels 1 to 6 in order with single blanks between; row 0 is "321 642 963 1284
    // 1605 1926".
    QCOMPARE(lines[9], QString("%1 %2 %3 %4 %5 %6\r")
                           .arg(Sample(1, 0))
                           .arg(Sample(2, 0))
                           .arg(Sample(3, 0))
                           .arg(Sample(4, 0))
                           .arg(Sample(5, 0))
                           .arg(Sample(6, 0))
                           .toLatin1());

    // Back in: a wiped store and other titles give way to the file's.
    for (int c = 1; c <= 6; ++c) {
        // Zeros make sure that the samples compared after the load came from the file and were not
        // left over from FillStore.
        for (uint32_t i = 0; i <= 1000; ++i)
            f.V.acq.ChData.at(c, i) = 0;
        f.Chart1->SetSeriesTitle(c, QStringLiteral("x"));
    }
    answer.seen.clear();
    f.OpenSeries->click();
    QCOMPARE(answer.seen.value(0), QStringLiteral("OpenDialog1|||Text Files *.txt|*.txt"));
    QVERIFY(fx.messages.isEmpty());
    QCOMPARE(f.Chart1->SeriesTitle(1), QStringLiteral("Напряжение"));
    // A blank title line replaces the "x" set above; it does not mean that the old title stays.
    QCOMPARE(f.Chart1->SeriesTitle(2), QString());
    QCOMPARE(f.Chart1->SeriesTitle(4), QStringLiteral("Ток 2"));
    QCOMPARE(f.V.acq.StoreCount, 0u);
    // isVisibleTo() asks whether the label would show if the form did, so the result does not
    // depend on the form being on screen.
    QVERIFY(f.Label6->isVisibleTo(&f.form));
    QCOMPARE(f.Label6->text(), QStringLiteral("run1.txt"));
    QVERIFY(f.Chart1->BottomAutomatic());
    // Chart keys are index + 1, so indices 0..1000 span 1..1001.
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(1, 1001));
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(f.Chart1->PointCount(c), 1001);
        for (int i : {0, 777, 1000}) {
            QCOMPARE(f.V.acq.ChData.at(c, i), Sample(c, i));
            const QCPGraphData p = *f.Chart1->Series[c]->data()->at(i);
            QCOMPARE(p.key, double(i + 1));
            QCOMPARE(p.value, double(Sample(c, i)) - 2048);
        }
    }

    // Right after a load the count is 0 while the chart shows the file: a
    // save would write no sample, so it asks first, and a "no" leaves the
    // operator's file as it was.
    QVERIFY(fx.questions.isEmpty());
    answer.path = fx.dir.filePath(QStringLiteral("run2.txt"));
    WriteFile(answer.path, "kept");
    answer.seen.clear();
    fx.answer = false;
    f.SaveSeries->click();
    QCOMPARE(fx.questions.size(), 1);
    QVERIFY(fx.questions[0].contains(QStringLiteral("без отсчётов")));
    // The question comes before the file dialog; after a "no" no dialog may have been opened.
    QVERIFY(answer.seen.isEmpty());
    QFile kept(answer.path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // A "yes" writes the single row.
    fx.answer = true;
    f.SaveSeries->click();
    QCOMPARE(fx.questions.size(), 2);
    QFile again(answer.path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // Nine header lines and one row: with a count of 0, index 0 is still written.
    QCOMPARE(again.readAll().count('\n'), 10);
}

// A failed or cancelled save must keep StoreCount, since setting it to 0 would lose the samples
// for the next attempt.
void SeriesTest::saveErrorKeepsTheCount() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    FillStore(f, 20);
    DialogAnswer answer{fx.dir.filePath(QStringLiteral("no/such/dir/s.txt"))};
    answer.Install();
    f.SaveSeries->click();
    // A missing folder on the way to the file gives the same message as a missing file.
    QCOMPARE(fx.messages, QStringList{QStringLiteral("File not found")});
    QCOMPARE(f.V.acq.StoreCount, 20u);

    fx.messages.clear();
    // A folder cannot be written as a file.
    QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("folder.txt")));
    answer.path = fx.dir.filePath(QStringLiteral("folder.txt"));
    f.SaveSeries->click();
    QCOMPARE(fx.messages, QStringList{QStringLiteral("File access denied")});
    QCOMPARE(f.V.acq.StoreCount, 20u);

    answer.path.clear(); // cancelled: nothing happens
    fx.messages.clear();
    f.SaveSeries->click();
    QVERIFY(fx.messages.isEmpty());
    QCOMPARE(f.V.acq.StoreCount, 20u);
}

// Each row gives a file's content and the state expected after opening it. The markers 42 (count)
// and 777 (channel 1, index 0) are set before the load, so a row that expects them back says that
// the store was not touched.
void SeriesTest::openReadingRules_data() {
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<bool>("start8");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("end8");
    QTest::addColumn<int>("points"); // of Series1 afterwards; 501 is the block drawn before
    QTest::addColumn<uint32_t>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value"); // channel 1 at row
    // Seven lines: the time and six titles, of which the last four are blank. Each row adds its
    // own mode, count and samples.
    const QByteArray head = "12.03.2024  10:11:12\r\nA\r\nB\r\n\r\n\r\n\r\n\r\n";
    const QString bad = QStringLiteral("Invalid numeric input");

    // Count 2 means rows 0, 1 and 2, hence 3 points, and channel 1 holds 13 in the last of them.
    QTest::newRow("Mode=1 switches to 8-bit before the rows")
        << head + "Mode=1\r\n2\r\n1 2 3 4 5 6\r\n7 8 9 10 11 12\r\n13 14 15 16 17 18\r\n"
        << false << QString() << true << 3 << 0u << 2 << 13;
    // The mode line has to match exactly. With a trailing blank it is passed over and the window
    // stays in the 8-bit mode it started in, while the samples still load.
    QTest::newRow("Mode=6 with a blank matches nothing")
        << head + "Mode=6 \r\n0\r\n5 5 5 5 5 5\r\n"
        << true << QString() << true << 1 << 0u << 0 << 5;
    QTest::newRow("Mode=6 switches back to 16-bit")
        << head + "Mode=6\r\n0\r\n5 5 5 5 5 5\r\n"
        << true << QString() << false << 1 << 0u << 0 << 5;
    // The count and the rows before the fault are already in the store: StoreCount is 5 and row 1
    // holds 2. The chart keeps its 501 old points because no replot follows an error.
    QTest::newRow("bad number after two rows")
        << head + "Mode=6\r\n5\r\n1 1 1 1 1 1\r\n2 2 2 2 2 2\r\n3 x 3 3 3 3\r\n"
        << false << bad << false << 501 << 5u << 1 << 2;
    QTest::newRow("bad count") << head + "Mode=6\r\n12a\r\n"
                               << false << bad << false << 501 << 42u << 0 << 777;
    QTest::newRow("missing file") << QByteArray() << false << QStringLiteral("File not found")
                                  << false << 501 << 42u << 0 << 777;
    // The count is checked before a sample is stored, so 777 survives although a valid row
    // follows. The expected text comes from SeriesStatus, so its wording is not pinned here.
    QTest::newRow("count above the store")
        << head + "Mode=6\r\n900002\r\n1 1 1 1 1 1\r\n"
        << false << SeriesStatus{SeriesError::CountOutOfRange, 0, 900002}.message() << false << 501
        << 42u << 0 << 777;
    QTest::newRow("negative count")
        << head + "Mode=6\r\n-3\r\n1 1 1 1 1 1\r\n"
        << false << SeriesStatus{SeriesError::CountOutOfRange, 0, -3}.message() << false << 501
        << 42u << 0 << 777;
    // Count 3 asks for four rows and the file has one; the other three read as 0 and no error is
    // raised.
    QTest::newRow("short file reads zeros") << head + "Mode=6\r\n3\r\n9 9 9 9 9 9\r\n"
                                            << false << QString() << false << 4 << 0u << 3 << 0;
    // 70000 - 65536 = 4464, and -1 becomes 65535, which the test checks on channel 2.
    QTest::newRow("samples keep their low 16 bits")
        << head + "Mode=6\r\n0\r\n70000 -1 0 0 0 0\r\n"
        << false << QString() << false << 1 << 0u << 0 << 4464;
}

void SeriesTest::openReadingRules() {
    QFETCH(QByteArray, content);
    QFETCH(bool, start8);
    QFETCH(QString, message);
    QFETCH(bool, end8);
    QFETCH(int, points);
    QFETCH(uint32_t, count);
    QFETCH(int, row);
    QFETCH(int, value);
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    if (start8) f.RadioButton15->setChecked(true);
    DrawOneBlock(f);
    QCOMPARE(f.Chart1->PointCount(1), 501);
    f.V.acq.StoreCount = 42;
    f.V.acq.ChData.at(1, 0) = 777;
    f.Chart1->SetSeriesTitle(1, QStringLiteral("before"));

    DialogAnswer answer{fx.dir.filePath(QStringLiteral("in.txt"))};
    answer.Install();
    // Only a null array skips writing the file; an empty but non-null one would create an empty
    // file.
    if (!content.isNull()) WriteFile(answer.path, content);
    f.OpenSeries->click();

    QCOMPARE(fx.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.RadioButton15->isChecked(), end8);
    QCOMPARE(f.RadioButton16->isChecked(), !end8);
    QCOMPARE(f.Chart1->PointCount(1), points);
    QCOMPARE(f.V.acq.StoreCount, count);
    QCOMPARE(int(f.V.acq.ChData.at(1, row)), value);
    // Only a complete load names the file and takes the titles.
    QCOMPARE(f.Label6->isVisibleTo(&f.form), message.isEmpty());
    QCOMPARE(f.Chart1->SeriesTitle(1), message.isEmpty() ? QStringLiteral("A") : "before");
    // Switching to 8-bit during the load sets the channel factor to 64 before the replot, so the
    // first sample, 1, is drawn at 1 * 64 - 2048 = -1984. A window already in 8-bit mode is left
    // out, as no switch happens there.
    if (end8 && !start8) {
        QCOMPARE(f.SpinEdit[1]->value(), 64);
        QCOMPARE(f.Chart1->Series[1]->data()->at(0)->value, 1.0 * 64 - 2048);
    }
    // currentDataTag() is a char pointer; comparing it with a QByteArray compares the text and not
    // the addresses.
    if (QTest::currentDataTag() == QByteArray("samples keep their low 16 bits"))
        QCOMPARE(f.V.acq.ChData.at(2, 0), uint16_t(65535));
}

// While nothing is being received, a cancelled open still redraws the store and sets the count to
// 0. During reception it must do neither.
void SeriesTest::cancelledOpenStillReplots() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    DialogAnswer answer; // cancels
    answer.Install();
    FillStore(f, 50);
    f.OpenSeries->click();
    // No file was ever opened: no empty name label.
    QVERIFY(!f.Label6->isVisibleTo(&f.form));
    QCOMPARE(f.Chart1->PointCount(2), 51);
    QCOMPARE(f.V.acq.StoreCount, 0u);

    // After a file was opened, a cancel shows that file's name again.
    answer.path = fx.dir.filePath(QStringLiteral("kept.txt"));
    // The smallest complete file: a time line, six blank titles, the mode, count 0 and the one row
    // that this count calls for.
    WriteFile(answer.path, "d\r\n\r\n\r\n\r\n\r\n\r\n\r\nMode=6\r\n0\r\n1 2 3 4 5 6\r\n");
    f.OpenSeries->click();
    // Hidden by hand, so that only the cancelled open can bring the label back.
    f.Label6->hide();
    answer.path.clear();
    f.OpenSeries->click();
    QVERIFY(f.Label6->isVisibleTo(&f.form));
    QCOMPARE(f.Label6->text(), QStringLiteral("kept.txt"));
    QCOMPARE(f.Chart1->PointCount(2), 1);

    // While receiving, a cancel leaves reception and the store alone.
    fx.SetDevices({std::make_shared<ScriptedDevice>()});
    QVERIFY(StartReception(fx));
    f.V.acq.StoreCount = 20;
    f.OpenSeries->click();
    QVERIFY(fx.form->Reception().Engine().ReadThread() != nullptr);
    QVERIFY(f.Read->Down());
    QCOMPARE(f.V.acq.StoreCount, 20u);
    f.Read->click();
}

// Drawn values are sample * factor - 2048. With factor 2 on channel 1, 1500 gives 952 and 0 gives
// -2048; an unchecked channel gets no points.
void SeriesTest::replotPointsAndValues() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    FillStore(f, 300);
    f.V.acq.ChData.at(1, 5) = 1500;
    f.V.acq.ChData.at(1, 6) = 0;
    f.SpinEdit[1]->setValue(2);
    f.JvCheckBox[5]->setChecked(false);
    // A range set by hand, which the redraw has to replace with the automatic one.
    f.Chart1->SetBottomRange(0, 10);

    f.SpeedButton2->click();
    QVERIFY(f.Chart1->BottomAutomatic());
    QCOMPARE(f.Chart1->BottomRange(), QCPRange(1, 301));
    QCOMPARE(f.Chart1->PointCount(1), 301);
    QCOMPARE(f.Chart1->PointCount(5), 0);
    QCOMPARE(f.Chart1->Series[1]->data()->at(5)->value, 952.0);
    QCOMPARE(f.Chart1->Series[1]->data()->at(6)->value, -2048.0);
    QCOMPARE(f.Chart1->Series[3]->data()->at(300)->value, double(Sample(3, 300)) - 2048);
    QCOMPARE(f.V.acq.StoreCount, 300u); // the redraw button resets nothing

    // An empty store still draws index 0.
    f.V.acq.StoreCount = 0;
    f.SpeedButton2->click();
    QCOMPARE(f.Chart1->PointCount(2), 1);
    QCOMPARE(f.Chart1->Series[2]->data()->at(0)->key, 1.0);
}

// The position ends at 100 in each row; what differs is whether the bar is still shown, which
// holds for 2, 50 and 99 but not for 1, 100 and 200.
void SeriesTest::replotProgress_data() {
    QTest::addColumn<uint32_t>("count");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("visible");
    QTest::newRow("1") << 1u << 100 << false;
    QTest::newRow("2") << 2u << 100 << true;
    QTest::newRow("50") << 50u << 100 << true;
    QTest::newRow("99") << 99u << 100 << true;
    QTest::newRow("100") << 100u << 100 << false;
    QTest::newRow("200") << 200u << 100 << false;
}

void SeriesTest::replotProgress() {
    QFETCH(uint32_t, count);
    QFETCH(int, position);
    QFETCH(bool, visible);
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    FillStore(f, count);
    f.SpeedButton2->click();
    QCOMPARE(f.ProgressBar1->value(), position);
    QCOMPARE(f.ProgressBar1->isVisibleTo(&f.form), visible);
    QCOMPARE(f.Chart1->PointCount(6), int(count) + 1);

    // An empty store moves nothing; the bar shows by the position it holds.
    f.V.acq.StoreCount = 0;
    f.SpeedButton2->click();
    QCOMPARE(f.ProgressBar1->value(), position);
    QVERIFY(!f.ProgressBar1->isVisibleTo(&f.form));
}

// A replot, by button or after a load, must release Read, RDgr and RDpar and end the reader thread
// before it draws.
void SeriesTest::replotEndsReceptionFirst() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(StartReception(fx));
    f.RDgr->click();
    f.RDpar->click();
    FillStore(f, 10);
    f.SpeedButton2->click();
    QVERIFY(!f.Read->Down() && !f.RDgr->Down() && !f.RDpar->Down());
    QVERIFY(f.ReadThread() == nullptr);
    // Checks byte 1 of the last report sent to the device once the redraw has ended reception.
    QCOMPARE(uint8_t(fx.dev().Written().last()[1]), uint8_t(0));
    QCOMPARE(f.Chart1->PointCount(1), 11);

    // The replot after a load ends reception the same way.
    QVERIFY(StartReception(fx));
    DialogAnswer answer{fx.dir.filePath(QStringLiteral("r.txt"))};
    answer.Install();
    WriteFile(answer.path,
              "d\r\n\r\n\r\n\r\n\r\n\r\n\r\nMode=6\r\n1\r\n1 2 3 4 5 6\r\n1 2 3 4 5 6\r\n");
    f.OpenSeries->click();
    QVERIFY(!f.Read->Down());
    QVERIFY(f.ReadThread() == nullptr);
    QCOMPARE(f.Chart1->PointCount(1), 2);
}

// A frame handed over while the load stops reception must not overwrite the samples just read or
// add points to them.
void SeriesTest::loadedStoreTakesNoFrameDuringTheStop() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(StartReception(fx));
    // A flood of frames: when the replot stops reception, a hand-off is
    // nearly always under way.
    QByteArray frame(65, char(0x0F));
    frame[0] = 3;
    // The lambda holds its own copy of the frame, so the generator does not depend on the local
    // variable.
    fx.dev().SetGenerator([frame] { return frame; });
    // Waits with the event loop running until frames have really been taken in; opening the file
    // sooner could miss the overlap this test is about.
    QTRY_VERIFY(f.V.acq.PlotPage >= 2);

    DialogAnswer answer{fx.dir.filePath(QStringLiteral("f.txt"))};
    answer.Install();
    WriteFile(
        answer.path,
        "d\r\n\r\n\r\n\r\n\r\n\r\n\r\nMode=6\r\n1\r\n10 20 30 40 50 60\r\n11 21 31 41 51 61\r\n");
    f.OpenSeries->click();
    fx.dev().SetGenerator(nullptr);
    QVERIFY(f.ReadThread() == nullptr);
    QVERIFY(fx.messages.isEmpty());
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(f.Chart1->PointCount(c), 2);
        // Row 1 holds 10 * c + 1, so channel 3 is drawn at 31 - 2048 = -2017. A frame that slipped
        // in would change the value or the point count.
        QCOMPARE(f.Chart1->Series[c]->data()->at(1)->value, 1.0 + 10 * c - 2048);
    }
    QCOMPARE(f.V.acq.StoreCount, 0u);
    // The engine must not stay held after the load.
    QVERIFY(!f.form.Acquisition().Engine().Held());
}

// The widgets need an application object, which this macro creates before running the slots. The
// .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SeriesTest)
#include "test_series.moc"
