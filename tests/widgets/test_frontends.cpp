// The window and korvalen-cli over the same input: both stand on one
// session, so what the window shows the tool says.

#include "FormFixture.h"
#include "WindowView.h"

#include "acquisition/core/SampleStore.h"
#include "control/ControlPart.h"
#include "device/backend/HidController.h"
#include "device/core/HistoryLines.h"
#include "device/core/HistoryModel.h"
#include "param_support.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalen;

namespace {

struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun RunCli(const QStringList& args, const QProcessEnvironment& env = {},
              const QString& program = QStringLiteral(KORVALEN_CLI)) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.start(program, args);
    // A safety net only; the runs end on their own.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A 16-bit stream frame whose every sample differs from every other frame's.
QByteArray WordFrame(int k) {
    QByteArray r(65, '\0');
    r[0] = 3;
    for (int c = 1; c <= ChannelCount; ++c)
        for (int s = 0; s < 5; ++s) {
            const int v = 1000 * k + 100 * c + s;
            r[2 + 10 * (c - 1) + 2 * s] = char(v >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = char(v & 0xFF);
        }
    return r;
}

QString RLine(const QByteArray& r) {
    return FormatRLine(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
}

// A saved history the replay device plays back.
QString WriteReplay(const QString& path, const QList<QByteArray>& reports) {
    QByteArray text;
    for (const QByteArray& r : reports)
        text += RLine(r).toLatin1() + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return QString();
    return QStringLiteral("replay:") + path;
}

QStringList WLines(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("W "))) out << l.trimmed();
    return out;
}

// A catalogue of its own, so that finding it cannot be confused with
// finding the packaged one.
void WriteCatalogue(const QString& path, const QString& viewLabel) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[VarSTM]\r\nАльфа=\r\n[ModeList]\r\n1=Рабочий\r\n[View]\r\n1=%1\r\n"
                           "[Position]\r\npVi=1\r\npSi=3\r\npAl=3\r\npKo=3\r\npZa=3\r\n")
                .arg(viewLabel)
                .toUtf8());
}

} // namespace

class FrontEndsTest : public QObject {
    Q_OBJECT
private slots:
    void shortReportIsCountedAndNeverDecoded();
    void catalogueIsFoundInTheSamePlace();
    void stopCommandGoesOutInTheSameOrder();
    void layoutAndClockAreOneForBoth();
    void valuesFollowTheSameRule_data();
    void valuesFollowTheSameRule();
};

void FrontEndsTest::shortReportIsCountedAndNeverDecoded() {
    const QByteArray shortFrame = Bytes({3, 0x00, 0x07, 0xD0});
    const QList<QByteArray> reports{WordFrame(1), shortFrame, WordFrame(2)};

    FormFixture fx;
    WindowView f(*fx.form);
    f.Read->click();
    for (const QByteArray& r : reports)
        fx.dev().Feed(r);
    QTRY_COMPARE(f.V.acq.StoreCount, 10u);
    QTRY_COMPARE(f.StatusBar1->PanelText(3), QStringLiteral("Коротких: 1"));
    f.Read->click();
    QStringList windowRows;
    for (uint32_t s = 0; s < 10; ++s) {
        QStringList row{QString::number(s)};
        for (int c = 1; c <= ChannelCount; ++c)
            row << QString::number(f.V.acq.ChData.at(c, s));
        windowRows << row.join(QLatin1Char(','));
    }

    QTemporaryDir dir;
    const QString replay = WriteReplay(dir.filePath("short.txt"), reports);
    for (const QString format : {"csv", "series"}) {
        const QString out = dir.filePath("out." + format);
        const CliRun r = RunCli({"record", replay, "-o", out, "--format", format, "--samples", "10",
                                 "--timeout", "30"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("record: 10 samples"), qPrintable(r.err));
        QVERIFY2(r.err.contains("1 too short"), qPrintable(r.err));
        if (format == QLatin1String("csv")) {
            QFile csv(out);
            QVERIFY(csv.open(QIODevice::ReadOnly));
            QStringList rows = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
            rows.removeFirst(); // the header
            // The stored values; the time and loss columns are the tool's.
            for (QString& row : rows)
                row = row.section(QLatin1Char(','), 0, ChannelCount);
            QCOMPARE(rows, windowRows);
        }
    }
}

void FrontEndsTest::catalogueIsFoundInTheSamePlace() {
    // Neither program has a catalogue beside it here: the window runs as the
    // test binary, the tool as a copy in a folder of its own.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/Korvalen.ini"));
    QTemporaryDir dir;
    const QString tool = dir.filePath("bin/korvalen-cli");
    QVERIFY(QDir().mkpath(dir.filePath("bin")));
    QVERIFY(QFile::copy(QStringLiteral(KORVALEN_CLI), tool));
    const QString config = dir.filePath("config");
    const QString data = dir.filePath("data");
    const QString own = config + "/korvalen/Korvalen.ini";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_DIRS", data);
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"), oldData = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_DIRS", data.toUtf8());

    // Nowhere: the tool says where it looked.
    const CliRun none = RunCli({"params", "sim"}, env, tool);
    QCOMPARE(none.code, 2);
    QVERIFY2(none.err.contains("no catalogue") && none.err.contains(own), qPrintable(none.err));

    // Only the installed example, then the user's own copy made from it:
    // both programs read the same file.
    WriteCatalogue(data + "/korvalen/Korvalen.ini", QStringLiteral("Давление"));
    for (const QString label : {QStringLiteral("Давление"), QStringLiteral("Напор")}) {
        if (label != QLatin1String("Давление")) WriteCatalogue(own, label);
        TForm1 window(new HidController);
        QCOMPARE(window.Control().CatalogPath, own);
        // As a device selection loads it.
        window.Control().LoadCatalogue();
        bool shown = false;
        for (const QLabel* l : window.findChildren<QLabel*>())
            shown = shown || l->text() == label;
        QVERIFY2(shown, qPrintable(label));

        const CliRun r = RunCli({"params", "sim", "--timeout", "30"}, env, tool);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("[View]\n" + label + "="), qPrintable(r.out));
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("XDG_DATA_DIRS", oldData);
}

void FrontEndsTest::stopCommandGoesOutInTheSameOrder() {
    QTemporaryDir dir;
    const QString replay = WriteReplay(dir.filePath("one.txt"), {WordFrame(1)});
    const CliRun r = RunCli({"listen", replay, "--request", "data", "--count", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList cliW = WLines(r.err.split('\n'));
    QCOMPARE(cliW.size(), 2);

    // The same request in the window: data asked for, Read pressed, one
    // report, Read released. The device's reports are as long as the
    // replay's.
    auto dev = Device(65);
    FormFixture fx({dev});
    WindowView f(*fx.form);
    f.OutListBoxEn->setChecked(true);
    f.RDgr->click();
    f.Read->click();
    dev->Feed(WordFrame(1));
    QTRY_COMPARE(f.V.acq.StoreCount, 5u);
    f.Read->click();
    const QStringList lines = fx.HistoryLines();
    QCOMPARE(WLines(lines), cliW);
    // The report came before the stop command, as the tool prints it first.
    QVERIFY(lines.indexOf(QRegularExpression("^R 03.*")) <
            lines.lastIndexOf(QRegularExpression("^W .*")));

    // A device that refuses the start still hears the stop in both: the
    // stop path does not ask whether the start went out.
    auto deaf = Device(65);
    deaf->writeLimit = 0;
    FormFixture refused({deaf});
    WindowView g(*refused.form);
    g.Read->click();
    g.Read->click();
    QCOMPARE(WLines(refused.HistoryLines()), (QStringList{"W 01", "W 01"}));
    QCOMPARE(deaf->Written().size(), 2);
}

void FrontEndsTest::layoutAndClockAreOneForBoth() {
    auto dev = Device(65);
    FormFixture fx({dev});
    WindowView f(*fx.form);
    Session& session = fx.form->session();

    // The operator's choice is the session's, where the tool reads it.
    f.RadioButton15->click();
    QVERIFY(session.ByteLayout());
    QVERIFY(session.Command(true, false).byteLayout);
    QCOMPARE(session.ClockCode(), Clock1ms);
    QCOMPARE(session.Rate().clockHz, 1000.0);

    // A change made on the session, as the tool makes it, shows on the
    // window's buttons and goes into the command the window sends.
    session.SetByteLayout(false);
    QVERIFY(f.RadioButton16->isChecked());
    session.SetByteLayout(true);
    QVERIFY(f.RadioButton15->isChecked());
    session.SetClockCode(Clock400us);
    QVERIFY(f.RadioButton13->isChecked());
    f.OutListBoxEn->setChecked(true);
    f.RDgr->click();
    f.Read->click();
    // ID, requests, layout (1: 8-bit), clock (4: 400 µs).
    QCOMPARE(WLines(fx.HistoryLines()).value(0).split(' ', Qt::SkipEmptyParts).mid(1, 4),
             (QStringList{"01", "01", "01", "04"}));
    f.Read->click();
    f.RadioButton14->click();
    QCOMPARE(session.ClockCode(), Clock1ms);

    f.RDgr->click(); // a stop lets the requests go
    f.Read->click();
    const QString windowStart = WLines(fx.HistoryLines()).value(2);
    f.Read->click();

    // The tool's command for the same layout on the same clock.
    QTemporaryDir dir;
    const QString replay = WriteReplay(dir.filePath("one.txt"), {WordFrame(1)});
    const CliRun r =
        RunCli({"listen", replay, "--request", "data", "--layout", "8", "--count", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(WLines(r.err.split('\n')).value(0), windowStart);

    // Titles: a variable chosen in the window's list names its channel in
    // the session, and a title the session is given shows in the legend.
    f.ListBox1->addItems({"Альфа", "Бета"});
    f.ListBox1->setCurrentRow(1);
    f.ListBox1Click();
    QCOMPARE(session.Titles()[1], QStringLiteral("Бета"));
    session.SetChannelTitle(2, QStringLiteral("Ток"));
    QCOMPARE(f.Chart1->SeriesTitle(2), QStringLiteral("Ток"));
}

void FrontEndsTest::valuesFollowTheSameRule_data() {
    QTest::addColumn<bool>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Either decimal mark, no exponent, 16 bits for a Setting, no more
    // decimals than the panel shows for a Coefficient, blanks around only.
    QTest::newRow("coefficient 1,5") << false << "1,5" << true;
    QTest::newRow("coefficient 1.5") << false << "1.5" << true;
    QTest::newRow("coefficient -1") << false << "-1" << true;
    QTest::newRow("coefficient 1e3") << false << "1e3" << false;
    QTest::newRow("coefficient 1e-50") << false << "1e-50" << false;
    QTest::newRow("coefficient 0.0625") << false << "0.0625" << false;
    QTest::newRow("coefficient 1e39 written out") << false << "1" + QString(39, '0') << false;
    QTest::newRow("setting 65535") << true << "65535" << true;
    QTest::newRow("setting blanks around") << true << " 300 " << true;
    QTest::newRow("setting 70000") << true << "70000" << false;
    QTest::newRow("setting -1") << true << "-1" << false;
    QTest::newRow("setting 1,5") << true << "1,5" << false;
    QTest::newRow("setting 1e3") << true << "1e3" << false;
    QTest::newRow("setting blank inside") << true << "3 00" << false;
    QTest::newRow("setting emptied") << true << "" << false;
}

void FrontEndsTest::valuesFollowTheSameRule() {
    QFETCH(bool, setting);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    using namespace korvalen::paramtest;
    // The installed example serves both, as the simulator's reports are laid out by it.
    const QString catalogue =
        QDir::cleanPath(QStringLiteral(KORVALEN_FIXTURES "/../../packaging/Korvalen.ini"));
    const QString label = setting ? QStringLiteral("Уставка T") : QStringLiteral("Kp");
    const QString range = setting ? QStringLiteral("65535") : QStringLiteral("3.4028235e38");

    const CliRun r = RunCli({"set", "sim", "--catalogue", catalogue, label + "=" + value});
    QCOMPARE(r.code, accepted ? 0 : 2);
    if (!accepted) QVERIFY2(r.err.contains(range), qPrintable(r.err));

    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QVERIFY(QFile::copy(catalogue, f.CatalogPath));
    fx.SetDevices({Device(65)});
    QTRY_COMPARE(f.V.ctl.SettingCount, 3);
    QCOMPARE(f.V.ctl.CoefCount, 3);
    for (int i = 1; i <= 6; ++i)
        f.SMB[i]->SetExpanded(true);
    QVERIFY(Activate(f));
    QWidget* row = setting ? static_cast<QWidget*>(f.SettingEdits[1]) : f.CoefEdits[1];
    QCOMPARE(row->accessibleName(), label);

    // What the operator is told when a key is refused, as it is shown.
    QStringList told;
    const auto* note = f->findChild<QLabel*>("EntryNote");
    QVERIFY(note);
    connect(f.JvValidateEdit1, &QLineEdit::inputRejected, this,
            [&] { told << (note->isVisible() ? note->text() : QString()); });
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QVERIFY(f.JvValidateEdit1->isVisible());
    QTest::keyClick(f.JvValidateEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.JvValidateEdit1, Qt::Key_Delete);
    QTest::keyClicks(f.JvValidateEdit1, value);

    const int before = fx.dev().Written().size();
    if (!accepted) {
        // Refused as typed (a key did not go in) or, with every key taken,
        // at the write; the message names the range either way.
        if (told.isEmpty()) {
            QCOMPARE(f.JvValidateEdit1->text(), value);
            QTest::keyClick(f.JvValidateEdit1, Qt::Key_Return);
            QCOMPARE(fx.dev().Written().size(), before);
            told << (note->isVisible() ? note->text() : QString());
        }
        for (const QString& message : told)
            QVERIFY2(message.contains(range), qPrintable(message));
        return;
    }
    QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
    QCOMPARE(f.JvValidateEdit1->text(), value);
    QTest::keyClick(f.JvValidateEdit1, Qt::Key_Return);
    const auto written = fx.dev().Written();
    QCOMPARE(written.size(), before + 1);
    // The same bytes of the write, as the tool logs them.
    QString wline = QString::asprintf("W %.2X  ", uint8_t(written.last().at(0)));
    for (int i = 1; i < 11; ++i)
        wline += QString::asprintf("%.2X ", uint8_t(written.last().at(i)));
    QVERIFY2(r.err.contains(wline), qPrintable(wline + "\n" + r.err));
}

QTEST_MAIN(FrontEndsTest)
#include "test_frontends.moc"
