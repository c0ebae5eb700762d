// Editing a Setting, a Coefficient or the mode through the panel and the
// parameter write it sends: the operator clicks, types and presses Enter,
// and the bytes are read back from the device and the history.

#include "FormFixture.h"
#include "WindowView.h"
#include "param_support.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace korvalen;
using namespace korvalen::paramtest;

namespace {

// Two coefficients from data byte 1, three settings from data byte 9.
QByteArray Catalogue() {
    // The coefficients fill bytes 1 to 4 and 5 to 8, the settings 9 to 14 in pairs, and the view
    // sits apart at 20. DeviceState relies on these positions, so the two must be changed
    // together.
    return Section("ModeList", {"1=Рабочий", "2=Наладочный"}) + Section("View", NumberedKeys(1)) +
           Section("Coefficient", NumberedKeys(2, "K")) +
           Section("Setting", NumberedKeys(3, "Уставка")) +
           Section("Position", {"pVi=20", "pKo=1", "pZa=9"});
}

// Mode byte as given; coefficients 1.5 and 0.25; settings 250, 1000 and 60.
QByteArray DeviceState(int mode) {
    // Coefficient 1 ends in C0 3F (0x3FC00000 = 1.5) and coefficient 2 in 80 3E (0x3E800000 =
    // 0.25). Settings are high byte first: 0x00FA, 0x03E8 and 0x003C.
    return ParamReport({{0, mode},
                        {3, 0xC0},
                        {4, 0x3F},
                        {7, 0x80},
                        {8, 0x3E},
                        {9, 0x00},
                        {10, 0xFA},
                        {11, 0x03},
                        {12, 0xE8},
                        {13, 0x00},
                        {14, 0x3C}});
}

// The window with the catalogue loaded at its first load (so the mode list
// is filled from it), every band open, the device's state shown and the
// window active so that clicks move the keyboard focus.
struct Panel {
    // The fixture starts without a device so that the catalogue can be written before anything
    // loads it; adding the device then brings on the first load.
    explicit Panel(int outputLength = 65, int mode = 0) : fx(Devices{}) {
        WindowView f(*fx.form);
        WriteFile(f.CatalogPath, Catalogue());
        auto dev = std::make_shared<ScriptedDevice>();
        dev->caps.OutputReportByteLength = uint16_t(outputLength);
        fx.SetDevices({dev});
        // The load finishes later, so wait for its counts. On a timeout this macro returns from
        // the constructor and leaves the panel half prepared, which Ready() then reports.
        QTRY_COMPARE(f.V.ctl.SettingCount, 3);
        for (int i = 1; i <= 6; ++i)
            f.SMB[i]->SetExpanded(true);
        Receive(f, DeviceState(mode));
        QCoreApplication::processEvents();
    }
    // A constructor cannot hand back a result, so tests check this first. The window is activated
    // only if the mode list, settings and coefficients were loaded as expected.
    bool Ready() {
        WindowView f(*fx.form);
        return f.ComboBox1->count() == 2 && f.V.ctl.SettingCount == 3 && f.V.ctl.CoefCount == 2 &&
               Activate(f);
    }
    // The view is made on first use and then kept, so references taken from it stay good for the
    // life of the Panel.
    WindowView& f() {
        if (!view) view = std::make_unique<WindowView>(*fx.form);
        return *view;
    }
    // Declared before the view so that it is destroyed after it: the view refers to the form that
    // the fixture owns.
    FormFixture fx;
    std::unique_ptr<WindowView> view;
};

// A real mouse event in the middle of the widget moves the focus and runs the same handlers as the
// operator's click.
void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// Replaces the text of an edit the way the operator does it.
void Type(QLineEdit* edit, const QString& text) {
    // The click gives the edit the focus and Ctrl+A selects the old text, so the first key
    // replaces it. Empty text needs an explicit Delete, since typing no keys would leave the old
    // value in place.
    Click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

void PressEnter(WindowView& f) {
    // Enter goes to whatever has the focus, as on a real keyboard, and to the form itself when
    // nothing has it.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&f.form), Qt::Key_Return);
}

// Moves through the mode list from the keyboard, as a pick of an item.
void PickModeDown(WindowView& f, int steps) {
    // With nothing selected, the first Down lands on item 0 and the second on item 1.
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(f.ComboBox1, Qt::Key_Down);
}

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The history line of a written report: ID, then every further byte written.
QString WLine(const QByteArray& written) {
    // The cast keeps bytes from 0x80 up from being sign-extended: 0xC0 must print as C0, not
    // FFFFFFC0. The report must hold at least its ID.
    QString line = QString::asprintf("W %.2X  ", uint8_t(written.at(0)));
    for (int i = 1; i < written.size(); ++i)
        line += QString::asprintf("%.2X ", uint8_t(written[i]));
    return line;
}

// 170 (0xAA) marks "nothing chosen" in all three selections and is the AA seen in the sent bytes.
// isHidden() asks about the widget's own state, so a hidden parent cannot make this pass.
bool Idle(WindowView& f) {
    const ControlVars& v = f.V.ctl;
    return v.ParModeSel == 170 && v.ParSetIdx == 170 && v.ParCoefIdx == 170 &&
           f.Button1->isHidden() && f.JvValidateEdit1->isHidden() && f.ComboBox1->isHidden();
}

// The steps choose and type but leave the final Enter to writes(), which then compares exactly one
// new report.
struct WriteCase {
    const char* name;
    std::function<void(Panel&)> steps;
    // In order: ID 02, mode, setting index, the value as a 16-bit integer with the high byte
    // first, coefficient index, the value as a float with the low byte first, and the end marker
    // 55.
    const char* bytes; // the first 11 bytes of the last report written
};

const WriteCase writeCases[] = {
    {"setting 3 = 1000",
     [](Panel& p) {
         // 1000 goes out twice, as 03 E8 and as the float 0x447A0000. Mode stays AA because none
         // was chosen, and the coefficient index is 0 because a setting is being edited.
         Click(p.f().SettingEdits[3]);
         Type(p.f().JvValidateEdit1, "1000");
     },
     "02 AA 03 03 E8 00 00 00 7A 44 55"},
    {"coefficient 2 = 1.5",
     [](Panel& p) {
         // The integer half is rounded, so 1.5 gives 00 02, while the float half keeps the exact
         // 0x3FC00000.
         Click(p.f().CoefEdits[2]);
         Type(p.f().JvValidateEdit1, "1.5");
     },
     "02 AA 00 00 02 02 00 00 C0 3F 55"},
    {"coefficient 1 = 2.5, the integer rounded to even",
     [](Panel& p) {
         // Rounding half up would give 3 here; half to even gives 2.
         Click(p.f().CoefEdits[1]);
         Type(p.f().JvValidateEdit1, "2.5");
     },
     "02 AA 00 00 02 01 00 00 20 40 55"},
    {"coefficient 1 = -1.5, low 16 bits of -2",
     [](Panel& p) {
         // -1.5 rounds to -2, whose low 16 bits are FF FE.
         Click(p.f().CoefEdits[1]);
         Type(p.f().JvValidateEdit1, "-1.5");
     },
     "02 AA 00 FF FE 01 00 00 C0 BF 55"},
    {"row loaded unchanged: the load counts as a change",
     [](Panel& p) {
         // The second click replaces the first choice, so only setting 3 is sent, with its loaded
         // value 60: 00 3C and 0x42700000.
         Click(p.f().CoefEdits[1]);
         Click(p.f().SettingEdits[3]);
     },
     "02 AA 03 00 3C 00 00 00 70 42 55"},
    {"mode list item 0 after start",
     [](Panel& p) {
         // Item 0 is Наладочный with code 2: the list runs opposite to the catalogue's order.
         // Setting and coefficient stay AA as neither was ever chosen.
         Click(p.f().Edit2);
         PickModeDown(p.f(), 1);
     },
     "02 02 AA 00 00 AA 00 00 00 00 55"},
    {"mode list item 1",
     [](Panel& p) {
         Click(p.f().Edit2);
         PickModeDown(p.f(), 2);
     },
     "02 01 AA 00 00 AA 00 00 00 00 55"},
    {"after a send, unknown mode, typed text",
     [](Panel& p) {
         // The first send returns the mode selection to AA. With the mode unknown, the click on
         // Edit2 preselects nothing, and typed text is no pick from the list, so AA is what goes
         // out.
         Click(p.f().Edit2);
         PickModeDown(p.f(), 1);
         PressEnter(p.f());
         Receive(p.f(), DeviceState(0));
         QCOMPARE(p.f().Edit2->text(), QStringLiteral("Неопределен"));
         Click(p.f().Edit2);
         Type(p.f().ComboBox1->lineEdit(), "xyz");
     },
     "02 AA AA 00 00 AA 00 00 00 00 55"},
    {"setting chosen, then Edit2 shows Рабочий",
     [](Panel& p) {
         // The click on Edit2 preselects code 1 and keeps the pending setting, so one report
         // carries both: mode 01 and setting 2 = 5 (00 05, 0x40A00000).
         Receive(p.f(), DeviceState(1));
         Click(p.f().SettingEdits[2]);
         Type(p.f().JvValidateEdit1, "5");
         Click(p.f().Edit2);
     },
     "02 01 02 00 05 00 00 00 A0 40 55"},
    {"Edit2 shows Наладочный, then a coefficient",
     [](Panel& p) {
         // The mode chosen first survives the click on the row. The loaded 0.25 rounds to the
         // integer 0, and only the float half carries it.
         Receive(p.f(), DeviceState(2));
         Click(p.f().Edit2);
         Click(p.f().CoefEdits[2]);
     },
     "02 02 00 00 00 02 00 00 80 3E 55"},
};

} // namespace

class ParamWriteTest : public QObject {
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void unfinishedEntrySendsNothing();
    void rowClickLoadsTheEditor();
    void edit2PreselectsWithoutChange();
    void typedModeKeepsTheMarker();
    void enterWithoutSendButtonSendsNothing();
    void noSelectedDeviceSendsNothing();
    void failedWriteLogsTheHeadAlone();
    void outputReportLengths_data();
    void outputReportLengths();
};

void ParamWriteTest::writes_data() {
    QTest::addColumn<int>("index");
    // The rows carry just an index, so the step functions need not be a type that QTest columns
    // can store.
    for (int i = 0; i < int(std::size(writeCases)); ++i)
        QTest::newRow(writeCases[i].name) << i;
}

void ParamWriteTest::writes() {
    QFETCH(int, index);
    const WriteCase& c = writeCases[index];
    Panel p;
    QVERIFY(p.Ready());
    c.steps(p);
    // A failed QCOMPARE inside the steps returns only from that lambda, so the test has to stop
    // here itself.
    if (QTest::currentTestFailed()) return;
    QVERIFY(p.f().Button1->isVisible());
    // One case has already sent a report during its steps, so the count is taken relative to this
    // point.
    const int before = p.fx.dev().Written().size();
    PressEnter(p.f());

    const auto written = p.fx.dev().Written();
    QCOMPARE(written.size(), before + 1);
    const QByteArray sent = written.last();
    QCOMPARE(sent.size(), 65);
    QCOMPARE(sent.left(11).toHex(' ').toUpper(), QByteArray(c.bytes));
    // The command is 11 bytes long; the other 54 of the 65-byte output report are zeros.
    QCOMPARE(sent.mid(11), QByteArray(54, '\0'));
    QCOMPARE(p.fx.HistoryLines().last(), WLine(sent));
    QVERIFY(Idle(p.f()));
    // The focus stays where it was, or in the strip when the editor had it,
    // rather than moving on to a gain box.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && focus->isVisible() && !p.f().GroupKy->isAncestorOf(focus));
}

void ParamWriteTest::unfinishedEntrySendsNothing() {
    // Emptied, or a sign alone: what the value rule cannot read is never sent
    // as 0; the operator is told the range and the row stays chosen.
    const struct {
        bool coefficient;
        const char* typed;
        const char* range;
    } cases[] = {{false, "", "65535"},
                 {true, "-", "3.4028235e38"},
                 // A refused key would leave another number (7000, 1.234)
                 // than the one typed: nothing of it is sent.
                 {false, "70000", "65535"},
                 {true, "1.2345", "3.4028235e38"}};
    for (const auto& c : cases) {
        Panel p;
        QVERIFY(p.Ready());
        WindowView& f = p.f();
        const auto* note = f->findChild<QLabel*>("EntryNote");
        QVERIFY(note);
        // Row 1 is used for both kinds, so the index expected in the sent report is 1 either way.
        Click(c.coefficient ? static_cast<QWidget*>(f.CoefEdits[1]) : f.SettingEdits[1]);
        Type(f.JvValidateEdit1, c.typed);
        const int before = p.fx.dev().Written().size();
        PressEnter(f);
        QCOMPARE(p.fx.dev().Written().size(), before);
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains(c.range), qPrintable(note->text()));
        QVERIFY(f.JvValidateEdit1->isVisible() && f.Button1->isVisible());

        // Finished, it goes out for the row chosen before.
        QTest::keyClick(f.JvValidateEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.JvValidateEdit1, "5");
        // Typing a readable value takes the note away at once, before anything is sent.
        QVERIFY(!note->isVisible());
        PressEnter(f);
        QCOMPARE(p.fx.dev().Written().size(), before + 1);
        const QByteArray sent = p.fx.dev().Written().last();
        // Byte 5 holds the coefficient index and byte 2 the setting index.
        QCOMPARE(uint8_t(sent.at(c.coefficient ? 5 : 2)), uint8_t(1));
        QVERIFY(Idle(f));
    }
}

void ParamWriteTest::rowClickLoadsTheEditor() {
    Panel p;
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    const ControlVars& v = f.V.ctl;
    // A View row is no editing row.
    Click(f.ViewEdits[1]);
    QVERIFY(f.JvValidateEdit1->isHidden());
    QCOMPARE(v.ParSetIdx, uint8_t(170));

    Click(f.CoefEdits[1]);
    QVERIFY(f.JvValidateEdit1->isVisible());
    QCOMPARE(f.JvValidateEdit1->Format(), TValidateEdit::Float);
    QCOMPARE(f.JvValidateEdit1->text(), QLocale().toString(1.5, 'f', 3));
    QCOMPARE(v.ParCoefIdx, uint8_t(1));
    // Choosing a row of one kind sets the other index to 0, not back to 170; 170 is kept for when
    // nothing has been chosen.
    QCOMPARE(v.ParSetIdx, uint8_t(0));
    // Loading the value is a change of the editor's text.
    QVERIFY(f.Button1->isVisible());

    Click(f.SettingEdits[2]);
    QCOMPARE(f.JvValidateEdit1->Format(), TValidateEdit::Whole);
    QCOMPARE(f.JvValidateEdit1->text(), QStringLiteral("1000"));
    QCOMPARE(v.ParSetIdx, uint8_t(2));
    QCOMPARE(v.ParCoefIdx, uint8_t(0));
    QCOMPARE(v.ParModeSel, uint8_t(170));
    QVERIFY(p.fx.dev().Written().isEmpty());
}

void ParamWriteTest::edit2PreselectsWithoutChange() {
    Panel p(65, 2);
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    QCOMPARE(f.Edit2->text(), QStringLiteral("Наладочный"));
    Click(f.Edit2);
    QVERIFY(f.ComboBox1->isVisible());
    // Mode 2 is item 0 and mode 1 is item 1, so list index and mode code must not be taken for
    // each other.
    QCOMPARE(f.ComboBox1->currentIndex(), 0);
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("Наладочный"));
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(2));
    // Preselecting the device's own mode is not an edit, so there is nothing to send yet.
    QVERIFY(f.Button1->isHidden());

    Receive(f, DeviceState(1));
    Click(f.Edit2);
    QCOMPARE(f.ComboBox1->currentIndex(), 1);
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
    QVERIFY(f.Button1->isHidden());

    // An unknown mode shows the list and changes nothing else.
    Receive(f, DeviceState(0));
    Click(f.Edit2);
    // Item 1 and code 1 are left over from the previous click, not derived from the unknown mode.
    QCOMPARE(f.ComboBox1->currentIndex(), 1);
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
    QVERIFY(f.Button1->isHidden());
}

void ParamWriteTest::typedModeKeepsTheMarker() {
    Panel p(65, 1);
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    Click(f.Edit2);
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
    Type(f.ComboBox1->lineEdit(), "abc");
    QVERIFY(f.Button1->isVisible());
    // The text counts as a change, but the code is still the 1 that the click on Edit2
    // preselected.
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
    // Typed text stops at 10 characters.
    Type(f.ComboBox1->lineEdit(), "abcdefghijklm");
    QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("abcdefghij"));
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
}

void ParamWriteTest::enterWithoutSendButtonSendsNothing() {
    Panel p(65, 1);
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    Click(f.Edit2);
    QVERIFY(f.Button1->isHidden());
    PressEnter(f);
    // The list gets Enter directly as well, in case the focus was elsewhere for the first key
    // press.
    QTest::keyClick(f.ComboBox1, Qt::Key_Return);
    QVERIFY(p.fx.dev().Written().isEmpty());
    QCOMPARE(f.V.ctl.ParModeSel, uint8_t(1));
}

void ParamWriteTest::noSelectedDeviceSendsNothing() {
    Panel p;
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    Click(f.SettingEdits[3]);
    Type(f.JvValidateEdit1, "12");
    f.DevListBox->clearSelection();
    // Both the selection and the current row are cleared, so no device counts as chosen by either
    // measure.
    f.DevListBox->setCurrentRow(-1);
    PressEnter(f);
    QVERIFY(p.fx.dev().Written().isEmpty());
    QVERIFY(p.fx.HistoryLines().isEmpty());
    // The pending choice outlives the refused send; resetting it would lose the operator's entry.
    QCOMPARE(f.V.ctl.ParSetIdx, uint8_t(3));
    QCOMPARE(f.V.ctl.ParCoefIdx, uint8_t(0));
    QVERIFY(f.Button1->isVisible());

    // Once a device is selected again the pending row goes out.
    f.DevListBox->setCurrentRow(0);
    Click(f.Button1);
    QCOMPARE(p.fx.dev().Written().size(), 1);
    // Setting 3 with the value 12, which is 00 0C.
    QCOMPARE(p.fx.dev().Written().last().left(5), Hex("02 AA 03 00 0C"));
}

void ParamWriteTest::failedWriteLogsTheHeadAlone() {
    Panel p;
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    p.fx.dev().writeLimit = 0;
    Click(f.CoefEdits[2]);
    Type(f.JvValidateEdit1, "3");
    PressEnter(f);
    // The device records the attempt even though it accepts no bytes, and the history line then
    // shows the ID with no data after it.
    QCOMPARE(p.fx.dev().Written().size(), 1);
    QCOMPARE(p.fx.HistoryLines(), QStringList{"W 02  "});
    // The editor closes after a failed write too, unlike the case without a device, so the value
    // has to be entered again.
    QVERIFY(Idle(f));
}

void ParamWriteTest::outputReportLengths_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("line");
    // Setting 1 = 7 throughout: 00 07 and the float 0x40E00000. Only the output report length
    // varies, and 11 holds the command exactly.
    QTest::newRow("11") << 11 << Hex("02 AA 01 00 07 00 00 00 E0 40 55")
                        << "W 02  AA 01 00 07 00 00 00 E0 40 55 ";
    QTest::newRow("13, zeros after the end marker")
        << 13 << Hex("02 AA 01 00 07 00 00 00 E0 40 55 00 00")
        << "W 02  AA 01 00 07 00 00 00 E0 40 55 00 00 ";
    QTest::newRow("5, cut short") << 5 << Hex("02 AA 01 00 07") << "W 02  AA 01 00 07 ";
    QTest::newRow("1, the ID alone") << 1 << Hex("02") << "W 02  ";
    // With length 0 the device gets no write at all, yet the history still shows a line with the
    // ID.
    QTest::newRow("0, nothing to send") << 0 << QByteArray() << "W 02  ";
}

void ParamWriteTest::outputReportLengths() {
    QFETCH(int, length);
    QFETCH(QByteArray, sent);
    QFETCH(QString, line);
    Panel p(length);
    QVERIFY(p.Ready());
    WindowView& f = p.f();
    Click(f.SettingEdits[1]);
    Type(f.JvValidateEdit1, "7");
    PressEnter(f);
    const auto written = p.fx.dev().Written();
    // An empty expectation means no write took place, which is not the same as one write of zero
    // bytes.
    if (sent.isEmpty())
        QVERIFY(written.isEmpty());
    else
        QCOMPARE(written, QVector<QByteArray>{sent});
    QCOMPARE(p.fx.HistoryLines(), QStringList{line});
    QVERIFY(Idle(f));
}

QTEST_MAIN(ParamWriteTest)
#include "test_paramwrite.moc"
