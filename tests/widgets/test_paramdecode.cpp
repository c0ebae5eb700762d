// Parameter reports shown in the panel: the report counter, the decoded
// values in the rows of the expanded bands, and collapsed bands left alone.

#include "FormFixture.h"
#include "WindowView.h"
#include "param_support.h"

#include <QLocale>
#include <QTest>

using namespace korvalen;
using namespace korvalen::paramtest;

namespace {

// Band indices run from 1 to 6. Rows are written only while their band is open, so a test that
// reads row text has to call this before it delivers a report.
void ExpandAll(WindowView& f, bool expanded = true) {
    for (int i = 1; i <= 6; ++i)
        f.SMB[i]->SetExpanded(expanded);
}

// A coefficient as the rows show it: three decimals in the user's format.
QString Coef(double v) {
    // The decimal separator follows the default locale, so expected values are formatted here
    // instead of being spelled out as "1.000", which would fail under a locale with a decimal
    // comma.
    return QLocale().toString(v, 'f', 3);
}

} // namespace

using Reports = QList<QByteArray>;

// Each test builds its own FormFixture, so the report counter and the catalogue start afresh and
// no test depends on the order of the others.
class ParamDecodeTest : public QObject {
    Q_OBJECT
private slots:
    void examples_data();
    void examples();
    void counterWrapsAt16Bits();
    void collapsedBandsKeepTheirText();
    void noCatalogueDecodesModeOnly();
    void newLoadDecodesWithNewRows();
    void receivedReportsReachThePanel();
    void panelShowsTheNewestOfABurst();
};

// Each row holds a catalogue text, the reports to deliver in order, and the field texts expected
// after the last one. Bytes in a ParamReport are keyed by data position, the same numbering the
// Position entries use.
void ParamDecodeTest::examples_data() {
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<Reports>("reports");
    // "objectName=text" of each field after the last report.
    QTest::addColumn<QStringList>("shown");

    // It lists no entries of the decoded kinds, so only the mode in data byte 0 matters in the
    // rows that use it.
    const QByteArray none = Section("VarSTM", {});
    // Code 7 has no text, so the field still shows what code 1 put there.
    QTest::newRow("mode 1, then an unlisted code keeps it")
        << none << Reports{ParamReport({{0, 1}}), ParamReport({{0, 7}})}
        << QStringList{"Edit2=Рабочий"};
    QTest::newRow("mode 2") << none << Reports{ParamReport({{0, 2}})}
                            << QStringList{"Edit2=Наладочный"};
    // Mode 1 goes first to show that 0 is a listed code: it replaces the earlier text, where an
    // unlisted code would leave it.
    QTest::newRow("mode 0") << none << Reports{ParamReport({{0, 1}}), ParamReport({{0, 0}})}
                            << QStringList{"Edit2=Неопределен"};

    // From byte 5, 0x12 gives entry 1 the code 1 and entry 2 the code 2. Entry 3 takes the high
    // nibble of 0x3F, which is 3, and the low nibble F belongs to no entry.
    QTest::newRow("signalling, two a byte, high nibble first")
        << Section("Signalling", NumberedKeys(3)) + Section("Position", {"pSi=5"})
        << Reports{ParamReport({{5, 0x12}, {6, 0x3F}})}
        << QStringList{"SignalEdits1=Вкл", "SignalEdits2=Откл", "SignalEdits3=Норма"};
    // The first report sets codes 4, 5, 1 and 2. The second carries 0, 6, F and 0, none of which
    // has a text, so the four fields stay as they were.
    QTest::newRow("signalling 4 and 5, unlisted codes keep the text")
        << Section("Signalling", NumberedKeys(4)) + Section("Position", {"pSi=2"})
        << Reports{ParamReport({{2, 0x45}, {3, 0x12}}), ParamReport({{2, 0x06}, {3, 0xF0}})}
        << QStringList{"SignalEdits1=НижеН", "SignalEdits2=ВышеН", "SignalEdits3=Вкл",
                       "SignalEdits4=Откл"};
    // Alarms are also packed two a byte. The second report moves entry 1 from code 1 to 2, while
    // entry 2 gets the unlisted 4 and keeps the text of code 3.
    QTest::newRow("alarm, unlisted code keeps the earlier text")
        << Section("Alarm", NumberedKeys(2)) + Section("Position", {"pAl=3"})
        << Reports{ParamReport({{3, 0x13}}), ParamReport({{3, 0x24}})}
        << QStringList{"AlarmEdits1=Нет", "AlarmEdits2=Норма"};

    // 0x12 * 256 + 0x34 = 4608 + 52 = 4660. Swapped bytes would give 13330.
    QTest::newRow("view, most significant byte first")
        << Section("View", NumberedKeys(1)) + Section("Position", {"pVi=1"})
        << Reports{ParamReport({{1, 0x12}, {2, 0x34}})} << QStringList{"ViewEdits1=4660"};
    // Read as a signed 16-bit number, the same bytes would show -1.
    QTest::newRow("view is unsigned")
        << Section("View", NumberedKeys(1)) + Section("Position", {"pVi=1"})
        << Reports{ParamReport({{1, 0xFF}, {2, 0xFF}})} << QStringList{"ViewEdits1=65535"};
    // A setting takes two bytes, high byte first: 0x00FA is 250 and 0x03E8 is 1000.
    QTest::newRow("settings")
        << Section("Setting", NumberedKeys(2)) + Section("Position", {"pZa=11"})
        << Reports{ParamReport({{11, 0x00}, {12, 0xFA}, {13, 0x03}, {14, 0xE8}})}
        << QStringList{"SettingEdits1=250", "SettingEdits2=1000"};
    // A coefficient is a four-byte float in the opposite byte order to views and settings: 00 00
    // 80 3F is 0x3F800000, or 1.0, and 00 00 20 41 is 0x41200000, or 10.0.
    QTest::newRow("coefficients, least significant byte first")
        << Section("Coefficient", NumberedKeys(2)) + Section("Position", {"pKo=7"})
        << Reports{ParamReport({{7, 0x00},
                                {8, 0x00},
                                {9, 0x80},
                                {10, 0x3F},
                                {11, 0},
                                {12, 0},
                                {13, 0x20},
                                {14, 0x41}})}
        << QStringList{"CoefEdits1=" + Coef(1.0), "CoefEdits2=" + Coef(10.0)};
    // Positions may be written in hex: 0x3B is 59, so the float fills bytes 59 to 62, the last
    // four that may be read. 0xC0200000 is -2.5.
    QTest::newRow("coefficient -2.5")
        << Section("Coefficient", NumberedKeys(1)) + Section("Position", {"pKo=0x3B"})
        << Reports{ParamReport({{59, 0}, {60, 0}, {61, 0x20}, {62, 0xC0}})}
        << QStringList{"CoefEdits1=" + Coef(-2.5)};

    // No Position section: every kind starts at the mode byte.
    QTest::newRow("no positions")
        << Section("View", NumberedKeys(1)) + Section("Signalling", NumberedKeys(2)) +
               Section("Setting", NumberedKeys(1)) + Section("Coefficient", NumberedKeys(1))
        << Reports{ParamReport({{0, 0x01}, {1, 0x02}, {2, 0x00}, {3, 0x00}})}
        << QStringList{"Edit2=Рабочий", "ViewEdits1=258",   "SettingEdits1=258",
                       "SignalEdits1=", "SignalEdits2=Вкл", "CoefEdits1=" + Coef(0.0)};

    // Entries that run past data byte 62 or start before byte 0 are not
    // read: report byte 64 (beyond the data) must never show up.
    QTest::newRow("entries outside the data bytes")
        << Section("View", NumberedKeys(2)) + Section("Alarm", NumberedKeys(1)) +
               Section("Coefficient", NumberedKeys(1)) +
               Section("Position", {"pVi=60", "pAl=-1", "pKo=60"})
        << Reports{[] {
               // View 1 fits in bytes 60 and 61 and reads 0x0102 = 258. View 2 would need byte 63
               // and the coefficient bytes 60 to 63, so both show zero. The nonzero byte 62 would
               // betray a half-read View 2.
               QByteArray r = ParamReport({{60, 0x01}, {61, 0x02}, {62, 0x11}});
               r[64] = char(0x99);
               return r;
           }()}
        << QStringList{"ViewEdits1=258", "ViewEdits2=0", "AlarmEdits1=", "CoefEdits1=" + Coef(0)};
}

// The order matters: the catalogue must be on disk before Reload reads it, and the bands must be
// open before the reports arrive, or the rows would keep their old text.
void ParamDecodeTest::examples() {
    QFETCH(QByteArray, catalogue);
    QFETCH(Reports, reports);
    QFETCH(QStringList, shown);
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath, catalogue));
    Reload(fx);
    ExpandAll(f);
    for (const QByteArray& r : reports)
        Receive(f, r);

    // The text is whatever follows the first '=', so an entry such as "SignalEdits1=" expects an
    // empty field.
    for (const QString& s : shown) {
        const QString name = s.section('=', 0, 0);
        // Looking the field up by object name lets the data rows address any kind of row. A
        // missing row gives null, which the next check reports by name.
        auto* field = f.form.findChild<QLineEdit*>(name);
        QVERIFY2(field, qPrintable(name));
        QCOMPARE(field->text(), s.section('=', 1));
    }
    // Reports whose codes are unlisted count too. The two leading spaces are part of the panel
    // text.
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=%1").arg(reports.size()));
}

void ParamDecodeTest::counterWrapsAt16Bits() {
    FormFixture fx;
    WindowView f(*fx.form);
    // The panel stays empty until the first report; it does not start at a zero count.
    QCOMPARE(f.StatusBar1->PanelText(2), QString());
    Receive(f, ParamReport({}));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=1"));
    // Setting the counter directly avoids delivering 65534 reports. The next report reaches 65535
    // and the one after wraps to 0.
    f.V.ctl.ParamRxCount = 65534;
    Receive(f, ParamReport({}));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=65535"));
    Receive(f, ParamReport({}));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=0"));
    QCOMPARE(f.V.ctl.ParamRxCount, uint16_t(0));
}

void ParamDecodeTest::collapsedBandsKeepTheirText() {
    FormFixture fx;
    WindowView f(*fx.form);
    // The positions do not overlap: view in bytes 1 and 2, signalling in 3, alarm in 4, the
    // coefficient in 5 to 8 and the setting in 9 and 10.
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(1)) + Section("Signalling", NumberedKeys(1)) +
                          Section("Alarm", NumberedKeys(1)) +
                          Section("Coefficient", NumberedKeys(1)) +
                          Section("Setting", NumberedKeys(1)) +
                          Section("Position", {"pVi=1", "pSi=3", "pAl=4", "pKo=5", "pZa=9"})));
    Reload(fx);
    const QByteArray first = ParamReport({{0, 1},
                                          {1, 0x00},
                                          {2, 0x05},
                                          {3, 0x10},
                                          {4, 0x10},
                                          {7, 0x80},
                                          {8, 0x3F},
                                          {9, 0},
                                          {10, 7}});
    // Every value differs from the first report (mode 2, view 256, codes 2, coefficient 2.0,
    // setting 9), so a write to any collapsed row would be noticed.
    const QByteArray second = ParamReport({{0, 2},
                                           {1, 0x01},
                                           {2, 0x00},
                                           {3, 0x20},
                                           {4, 0x20},
                                           {7, 0x00},
                                           {8, 0x40},
                                           {9, 0},
                                           {10, 9}});
    ExpandAll(f);
    Receive(f, first);
    const QStringList before{f.Edit2->text(),          f.ViewEdits[1]->text(),
                             f.SignalEdits[1]->text(), f.AlarmEdits[1]->text(),
                             f.CoefEdits[1]->text(),   f.SettingEdits[1]->text()};
    // This proves the open rows do follow a report; without it, unchanged text later on would
    // prove nothing.
    QCOMPARE(before, (QStringList{"Рабочий", "5", "Вкл", "Есть", Coef(1.0), "7"}));

    // Collapsed: the stores follow the reports, the rows do not.
    ExpandAll(f, false);
    Receive(f, second);
    const QStringList still{f.Edit2->text(),          f.ViewEdits[1]->text(),
                            f.SignalEdits[1]->text(), f.AlarmEdits[1]->text(),
                            f.CoefEdits[1]->text(),   f.SettingEdits[1]->text()};
    QCOMPARE(still, before);
    // Bytes 01 00 are stored as 256 although the row still reads "5".
    QCOMPARE(f.V.ctl.ViewValue[1], uint16_t(256));
    QCOMPARE(f.V.ctl.ModeText, QStringLiteral("Наладочный"));

    // Expanding shows the old text until the next report.
    f.SMB[2]->SetExpanded(true);
    QCOMPARE(f.ViewEdits[1]->text(), QStringLiteral("5"));
    // Only band 2, which holds the view rows, is open now, so the mode and setting fields below
    // keep the text of the first report.
    Receive(f, second);
    QCOMPARE(f.ViewEdits[1]->text(), QStringLiteral("256"));
    QCOMPARE(f.Edit2->text(), QStringLiteral("Рабочий"));
    QCOMPARE(f.SettingEdits[1]->text(), QStringLiteral("7"));
}

void ParamDecodeTest::noCatalogueDecodesModeOnly() {
    // No device, so no catalogue was ever loaded: every count is 0.
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    // Band 1 holds the mode field Edit2, which is written only while this band is open.
    f.SMB[1]->SetExpanded(true);
    Receive(f, ParamReport({{0, 2}, {1, 0x12}, {2, 0x34}}));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=1"));
    QCOMPARE(f.Edit2->text(), QStringLiteral("Наладочный"));
    // Bytes 1 and 2 hold 0x1234, but with a view count of 0 the decoder stores nothing from them.
    QCOMPARE(f.V.ctl.ViewValue[1], uint16_t(0));
    QCOMPARE(f.V.ctl.SignalText[1], QString());
}

void ParamDecodeTest::newLoadDecodesWithNewRows() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(3)) + Section("Position", {"pVi=1"})));
    Reload(fx);
    ExpandAll(f);
    // From byte 1 the views read 1, 2 and 3. After the second load the single view starts at byte
    // 3 and reads 2 from the same report.
    const QByteArray report = ParamReport({{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 0}, {6, 3}});
    Receive(f, report);
    QCOMPARE(f.ViewEdits[3]->text(), QStringLiteral("3"));

    // Fewer rows at another place: only the new rows are written.
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(1)) + Section("Position", {"pVi=3"})));
    Reload(fx);
    Receive(f, report);
    QCOMPARE(f.ViewEdits[1]->text(), QStringLiteral("2"));
    // Rows beyond the new count are gone and their slots are null, so code that walks the rows
    // after a load must stop at the count.
    QVERIFY(!f.ViewEdits[2]);
}

void ParamDecodeTest::receivedReportsReachThePanel() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(1)) + Section("Position", {"pVi=1"})));
    Reload(fx);
    ExpandAll(f);
    // This test goes through the real reception path, so reading has to be on before the device is
    // fed.
    f.Read->click();
    QVERIFY(f.Read->Down());
    fx.dev().Feed(ParamReport({{0, 2}, {1, 0x12}, {2, 0x34}}));
    // The report arrives asynchronously, hence the wait. Once the view row shows it, the other
    // fields can be compared directly.
    QTRY_COMPARE(f.ViewEdits[1]->text(), QStringLiteral("4660"));
    QCOMPARE(f.Edit2->text(), QStringLiteral("Наладочный"));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=1"));
    f.Read->click();
    QVERIFY(!f.Read->Down());
}

void ParamDecodeTest::panelShowsTheNewestOfABurst() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(WriteFile(f.CatalogPath,
                      Section("View", NumberedKeys(1)) + Section("Position", {"pVi=1"})));
    Reload(fx);
    f.SMB[2]->SetExpanded(true);
    // Calling the decoder directly keeps the event loop from running between reports, so no panel
    // refresh can slip in.
    DeviceControl& decoder = f->Control().Engine();
    // Three reports between two screen frames: each is counted, the panel
    // shows the last once.
    for (int v : {1, 2, 3}) {
        const QByteArray r = ParamReport({{1, 0}, {2, v}});
        decoder.ParseParamRX(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
    }
    // The count rises within the call, while the panel text follows at a later refresh and has to
    // be waited for.
    QCOMPARE(f.V.ctl.ParamRxCount, uint16_t(3));
    QTRY_COMPARE(f.ViewEdits[1]->text(), QStringLiteral("3"));
    QCOMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=3"));

    // A band collapsed while the reports came is left alone, even when it
    // is expanded before the panel is next refreshed.
    f.SMB[2]->SetExpanded(false);
    const QByteArray r = ParamReport({{1, 0}, {2, 9}});
    decoder.ParseParamRX(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
    f.SMB[2]->SetExpanded(true);
    // The wait is on the counter because the row is expected not to change: "Cpar=4" shows that
    // the refresh has taken place, and only then does the old "3" in the row mean anything.
    QTRY_COMPARE(f.StatusBar1->PanelText(2), QStringLiteral("  Cpar=4"));
    QCOMPARE(f.ViewEdits[1]->text(), QStringLiteral("3"));
}

QTEST_MAIN(ParamDecodeTest)
#include "test_paramdecode.moc"
