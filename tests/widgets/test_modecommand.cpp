// The mode command as the device receives it: built from the window's
// choices, sent at a start and on every change while reading, cleared of its
// requests at a stop, and logged as one W-line per write.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>

using namespace korvalen;

namespace {

const QByteArray StartCommand =
    Bytes({0x01, 0x00, 0x06, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x55});

} // namespace

class ModeCommandTest : public QObject {
    Q_OBJECT
private slots:
    void startCommand_data();
    void startCommand();
    void requestButtonsWhileReading();
    void requestButtonsWhileIdle();
    void stopCommandClearsRequests();
    void clockButtons();
    void variableChoice();
    void failedWriteShowsWhatWentOut();
};

void ModeCommandTest::startCommand_data() {
    QTest::addColumn<int>("outLen");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("line");
    QTest::newRow("L=11") << 11 << StartCommand << "W 01  00 06 01 00 01 02 03 04 05 55 ";
    QTest::newRow("L=8") << 8 << StartCommand.left(8) << "W 01  00 06 01 00 01 02 03 ";
    QTest::newRow("L=1") << 1 << StartCommand.left(1) << "W 01  ";
    QTest::newRow("L=65") << 65 << StartCommand + QByteArray(54, '\0')
                          << "W 01  00 06 01 00 01 02 03 04 05 55 " + QString("00 ").repeated(54);
}

void ModeCommandTest::startCommand() {
    QFETCH(int, outLen);
    QFETCH(QByteArray, written);
    QFETCH(QString, line);
    FormFixture fx({Device(outLen)});
    WindowView(*fx.form).Read->click();
    QCOMPARE(fx.dev().Written(), QVector<QByteArray>{written});
    QCOMPARE(fx.HistoryLines(), QStringList{line});
    WindowView(*fx.form).Read->click();
}

void ModeCommandTest::requestButtonsWhileReading() {
    FormFixture fx({Device(11)});
    WindowView f(*fx.form);
    f.Read->click();
    // Each toggle sends the whole command with the new request byte.
    const struct {
        TSpeedButton* button;
        char flags;
    } steps[] = {{f.RDgr, 1}, {f.RDpar, 3}, {f.RDgr, 2}, {f.RDpar, 0}};
    int sent = 1;
    for (const auto& s : steps) {
        s.button->click();
        QCOMPARE(fx.dev().Written().size(), ++sent);
        QByteArray expected = StartCommand;
        expected[1] = s.flags;
        QCOMPARE(fx.dev().Written().last(), expected);
    }
    QCOMPARE(fx.HistoryLines().size(), sent);
    QCOMPARE(fx.HistoryLines()[2], "W 01  03 06 01 00 01 02 03 04 05 55 ");
    f.Read->click();
}

void ModeCommandTest::requestButtonsWhileIdle() {
    FormFixture fx({Device(11)});
    WindowView f(*fx.form);
    f.RDgr->click();
    QVERIFY(fx.dev().Written().isEmpty());
    QVERIFY(fx.HistoryLines().isEmpty());
    // The choice goes out with the next start.
    f.Read->click();
    QCOMPARE(fx.dev().Written().size(), 1);
    QCOMPARE(fx.dev().Written().last().at(1), char(1));
    f.Read->click();
}

void ModeCommandTest::stopCommandClearsRequests() {
    FormFixture fx({Device(11)});
    WindowView f(*fx.form);
    f.Read->click();
    f.RDgr->click();
    f.RDpar->click();
    f.ChannelRadio[2]->setChecked(true);
    f.ListBox1->clear();
    for (int i = 0; i < 10; ++i)
        f.ListBox1->addItem(QString("v%1").arg(i));
    f.ListBox1->setCurrentRow(9);
    f.ListBox1Click();
    QCOMPARE(fx.dev().Written().last().at(1), char(3));
    QCOMPARE(fx.dev().Written().last().at(5), char(9));
    // A Ctrl+click that leaves nothing selected assigns nothing.
    const int writes = fx.dev().Written().size();
    f.ListBox1->clearSelection();
    f.ListBox1Click();
    QCOMPARE(fx.dev().Written().size(), writes);

    f.Read->click();
    QVERIFY(!f.RDgr->Down());
    QVERIFY(!f.RDpar->Down());
    // The last command, its requests cleared.
    QByteArray stop = fx.dev().Written().at(fx.dev().Written().size() - 2);
    stop[1] = 0;
    QCOMPARE(fx.dev().Written().last(), stop);
    QCOMPARE(fx.HistoryLines().last(), "W 01  00 06 01 00 09 02 03 04 05 55 ");

    // The next reception starts with both requests off.
    f.Read->click();
    QCOMPARE(fx.dev().Written().last().at(1), char(0));
    f.Read->click();
}

void ModeCommandTest::clockButtons() {
    FormFixture fx({Device(11)});
    WindowView f(*fx.form);
    // The two faster clocks are disabled in the window; enabled here to see
    // that each one sends its code.
    f.RadioButton12->setEnabled(true);
    f.RadioButton13->setEnabled(true);
    f.RadioButton13->setChecked(true);
    QVERIFY(fx.dev().Written().isEmpty());
    f.Read->click();
    QCOMPARE(fx.dev().Written().last().at(3), char(4));
    f.RadioButton12->setChecked(true);
    QCOMPARE(fx.dev().Written().size(), 2);
    QCOMPARE(fx.dev().Written().last().at(3), char(2));
    f.RadioButton14->setChecked(true);
    QCOMPARE(fx.dev().Written().size(), 3);
    QCOMPARE(fx.dev().Written().last().at(3), char(1));
    f.Read->click();
}

void ModeCommandTest::variableChoice() {
    FormFixture fx({Device(11)});
    WindowView f(*fx.form);
    f.ListBox1->clear();
    for (int i = 0; i < 300; ++i)
        f.ListBox1->addItem(QString("var %1").arg(i));
    f.ChannelRadio[3]->setChecked(true);

    // While idle: channel 3 takes the variable, nothing is sent.
    f.ListBox1->setCurrentRow(3);
    emit f.ListBox1->Clicked();
    QCOMPARE(int(f.V.ctl.ChVar[3]), 3);
    QCOMPARE(f.Chart1->SeriesTitle(3), "var 3");
    QVERIFY(fx.dev().Written().isEmpty());

    f.Read->click();
    QCOMPARE(fx.dev().Written().last().at(6), char(3));

    // Indices past one byte go out as their low 8 bits.
    const struct {
        int row;
        int sent;
    } rows[] = {{256, 0}, {299, 43}, {7, 7}};
    for (const auto& r : rows) {
        f.ListBox1->setCurrentRow(r.row);
        emit f.ListBox1->Clicked();
        QCOMPARE(int(f.V.ctl.ChVar[3]), r.sent);
        QCOMPARE(uint8_t(fx.dev().Written().last().at(6)), uint8_t(r.sent));
        QCOMPARE(f.Chart1->SeriesTitle(3), QString("var %1").arg(r.row));
    }
    // Only the checked channel changes.
    QCOMPARE(fx.dev().Written().last().mid(4, 6), Bytes({0, 1, 7, 3, 4, 5}));

    f.ChannelRadio[6]->setChecked(true);
    f.ListBox1->setCurrentRow(42);
    emit f.ListBox1->Clicked();
    QCOMPARE(int(f.V.ctl.ChVar[6]), 42);
    QCOMPARE(f.Chart1->SeriesTitle(6), "var 42");
    QCOMPARE(fx.dev().Written().last().at(9), char(42));
    f.Read->click();
}

void ModeCommandTest::failedWriteShowsWhatWentOut() {
    auto dev = Device(11);
    FormFixture fx({dev});
    dev->writeLimit = 0;
    WindowView(*fx.form).Read->click();
    dev->writeLimit = 5;
    WindowView(*fx.form).RDgr->click();
    WindowView(*fx.form).Read->click();
    // Nothing went out, then five bytes of the RDgr command and of the stop.
    QCOMPARE(fx.HistoryLines(),
             QStringList({"W 01  ", "W 01  01 06 01 00 ", "W 01  00 06 01 00 "}));
}

QTEST_MAIN(ModeCommandTest)
#include "test_modecommand.moc"
