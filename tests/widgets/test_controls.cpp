// The shared control classes on their own, without the window: the numeric
// editor against the parameter write, the list box's selection rules, the
// toolbar buttons and status bar through accessibility.

#include "control/ValidateEdit.h"
#include "control/core/ParamWrite.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/StatusBar.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace korvalen;

namespace {

// Sets the default locale for the life of the object, as the system's
// locale is set before the window is made.
struct DefaultLocale {
    // Has to be made before the editor under test. The destructor sets the C locale rather than
    // the previous one, and it runs also when a failed check returns early, so the next data row
    // starts from a known locale.
    explicit DefaultLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

// The point is in viewport coordinates, so mouse events aimed with it must go to the viewport and
// not to the list itself.
QPoint CentreOf(TListBox& list, int row) {
    return list.visualItemRect(list.item(row)).center();
}

} // namespace

// Controls are made on the stack without a parent and driven as a user or a screen reader would
// drive them. The two editor tests take their rows from the function of the same name ending in
// _data, which Qt Test runs first.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void editorTakesOnlyWhatTheWriteReads_data();
    void editorTakesOnlyWhatTheWriteReads();
    void editorShowsWhatItSends_data();
    void editorShowsWhatItSends();
    void speedButtonActionsAreClicks();
    void statusPanelIsNamedByItsText();
    void listBoxCutsLongEntries();
    void listBoxMovesOnlyWhatItReports();
};

// Columns are matched by position in the rows and by name and exact type in QFETCH, so a change
// here must be made in both places. Rows marked not acceptable carry 0.0, which is not compared.
void ControlsTest::editorTakesOnlyWhatTheWriteReads_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<double>("value");

    // Group separators are never taken: the write would read them as
    // something else than the operator sees. The decimal point is '.' or ','
    // whatever the locale, as korvalen-cli's set reads it.
    QTest::newRow("C whole grouped") << "C" << false << "1,234" << false << 0.0;
    QTest::newRow("C whole") << "C" << false << "1234" << true << 1234.0;
    QTest::newRow("C whole negative") << "C" << false << "-5" << true << -5.0;
    // One more than 2147483647, the largest signed 32-bit number.
    QTest::newRow("C whole beyond 32 bits") << "C" << false << "2147483648" << false << 0.0;
    QTest::newRow("en_US whole grouped") << "en_US" << false << "1,234" << false << 0.0;
    QTest::newRow("ru_RU whole space") << "ru_RU" << false << "1 500" << false << 0.0;
    // The no-break space looks like a plain one on the screen but is another character, so it
    // needs a row of its own.
    QTest::newRow("ru_RU whole nbsp") << "ru_RU" << false << "1\u00A0500" << false << 0.0;
    QTest::newRow("ru_RU whole") << "ru_RU" << false << "1500" << true << 1500.0;
    QTest::newRow("de_DE whole dot") << "de_DE" << false << "1.000" << false << 0.0;
    QTest::newRow("de_DE whole") << "de_DE" << false << "1000" << true << 1000.0;

    QTest::newRow("C float comma") << "C" << true << "1,5" << true << 1.5;
    QTest::newRow("C float") << "C" << true << "1.5" << true << 1.5;
    // One decimal more than the three the test asks the editor for.
    QTest::newRow("C float four decimals") << "C" << true << "1.2345" << false << 0.0;
    QTest::newRow("C float exponent") << "C" << true << "1e3" << false << 0.0;
    // The comma groups thousands in this locale, yet it is read as the decimal point: 1.5, not 15.
    QTest::newRow("en_US float comma") << "en_US" << true << "1,5" << true << 1.5;
    QTest::newRow("en_US float grouped") << "en_US" << true << "1,234.5" << false << 0.0;
    QTest::newRow("en_US float") << "en_US" << true << "-0.25" << true << -0.25;
    QTest::newRow("ru_RU float") << "ru_RU" << true << "1,5" << true << 1.5;
    QTest::newRow("ru_RU float dot") << "ru_RU" << true << "1.5" << true << 1.5;
    QTest::newRow("ru_RU float grouped") << "ru_RU" << true << "1 234,5" << false << 0.0;
    QTest::newRow("de_DE float") << "de_DE" << true << "1,5" << true << 1.5;
    // A German reader could take this for one thousand; by the common rule it is 1.
    QTest::newRow("de_DE float dot") << "de_DE" << true << "1.000" << true << 1.0;
    QTest::newRow("de_DE float grouped") << "de_DE" << true << "1.000,5" << false << 0.0;
}

void ControlsTest::editorTakesOnlyWhatTheWriteReads() {
    QFETCH(QString, locale);
    QFETCH(bool, floating);
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    QFETCH(double, value);
    // Declared before the editor, so it also outlives it: locals are destroyed in reverse order.
    const DefaultLocale use(locale);
    TValidateEdit edit;
    edit.SetDisplayFormat(floating ? TValidateEdit::Float : TValidateEdit::Whole, 3);

    // validate() takes its arguments by reference and may change them, so it gets a copy and the
    // row's text stays as it was.
    QString input = text;
    int pos = 0;
    // Intermediate counts as refused just like Invalid, since the row asks whether the text could
    // be sent as it stands.
    QCOMPARE(edit.validator()->validate(input, pos) == QValidator::Acceptable, acceptable);
    if (!acceptable) return;
    // Accepted: the write sends the very number.
    edit.setText(text);
    QCOMPARE(edit.Value(), value);
    // The two kinds travel differently: a floating value goes over as the number already read, a
    // whole one as the text itself, which is then parsed on the write side.
    const EditorValue sent =
        floating ? EditorValue::Floating(edit.Value()) : EditorValue::WholeNumber(edit.text());
    QCOMPARE(EditorFloat(sent), float(value));
    // Going through int32_t first gives negative numbers their 16-bit two's complement form: -5
    // becomes 65531. Converting a negative double straight to an unsigned type is undefined.
    if (!floating) QCOMPARE(EditorInteger16(sent), uint16_t(int32_t(value)));
}

void ControlsTest::editorShowsWhatItSends_data() {
    QTest::addColumn<QString>("locale");
    for (const char* name : {"C", "en_US", "ru_RU", "de_DE"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void ControlsTest::editorShowsWhatItSends() {
    QFETCH(QString, locale);
    const DefaultLocale use(locale);
    const QLocale shown(locale);
    TValidateEdit edit;
    edit.SetDisplayFormat(TValidateEdit::Float, 3);

    // A loaded value: shown without grouping, read back as itself.
    edit.SetValue(12345.5);
    QString input = edit.text();
    int pos = 0;
    QCOMPARE(edit.validator()->validate(input, pos), QValidator::Acceptable);
    QCOMPARE(edit.Value(), 12345.5);
    // The text must also read correctly in the user's own locale. In de_DE that calls for
    // "12345,5", because a point there is a group separator.
    QCOMPARE(shown.toDouble(edit.text()), 12345.5);

    // Typed with either decimal mark: the keys the editor refuses are not
    // in its text, and the text means what is sent, by the one rule ('.'
    // and ',' both the decimal point) whatever the locale.
    for (const char* typed : {"1,5", "1.5", "2 000"}) {
        edit.clear();
        QTest::keyClicks(&edit, QString::fromLatin1(typed));
        bool ok = false;
        // Works out the meaning apart from the editor: the comma is turned into a point in a copy
        // of the text, which is then read in the C locale.
        const double meant = QLocale::c().toDouble(
            QString(edit.text()).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
        // A failed conversion returns 0 and could match an editor that also gives 0, so success is
        // checked first.
        QVERIFY2(ok, qPrintable(edit.text()));
        QCOMPARE(edit.Value(), meant);
        QCOMPARE(EditorFloat(EditorValue::Floating(edit.Value())), float(meant));
    }
}

void ControlsTest::speedButtonActionsAreClicks() {
    TSpeedButton toggle(QStringLiteral("Read"), QStringLiteral("Прием"), nullptr);
    toggle.SetToggleIcons(QString(), QString(), QString(), QString());
    // Listens to clicked rather than toggled, because toggling a Qt button from code changes its
    // state without emitting clicked, and whatever hangs on the click would not run.
    QSignalSpy clicks(&toggle, &QAbstractButton::clicked);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&toggle);
    QVERIFY(iface && iface->actionInterface());
    // The accessible name is the visible caption, the second argument, and not the first one.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Прием"));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    actions->doAction(QAccessibleActionInterface::toggleAction());
    // Checked with no event loop in between, so the click has to be finished when doAction()
    // returns. A click animated over a timer would fail here.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(toggle.Down());
    QVERIFY(iface->state().checked);
    // Press acts on a toggle button just as toggle does: the second action releases it again.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 2);
    QVERIFY(!toggle.Down());

    // Disabled: nothing to do.
    toggle.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(clicks.count(), 2);

    TSpeedButton push(QStringLiteral("SpeedButton1"), QStringLiteral("Очистить"), nullptr);
    push.SetPushIcon(QString());
    QSignalSpy pushes(&push, &QAbstractButton::clicked);
    QAccessible::queryAccessibleInterface(&push)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCOMPARE(pushes.count(), 1);
}

void ControlsTest::statusPanelIsNamedByItsText() {
    TStatusBar bar({100, 100}, nullptr);
    bar.SetPanelText(0, QStringLiteral("  Fake Device"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar.Panel(0));
    QVERIFY(iface);
    // Leading blanks are only spacing on the panel and are left out of the name.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Fake Device"));
    // With nothing but blanks the name falls back to one made from the panel's index, so that the
    // panel does not go nameless. The interface fetched earlier is reused, which shows that the
    // name is worked out on request.
    bar.SetPanelText(0, QStringLiteral("  "));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Status panel 0"));
}

void ControlsTest::listBoxCutsLongEntries() {
    TListBox list;
    list.resize(194, 41);
    // Eight times 22 characters, far more than a list 194 pixels wide can show.
    const QString longName = QStringLiteral("Very long device name ").repeated(8);
    list.addItem(longName);
    list.addItem(QStringLiteral("Second"));
    list.show();
    // Item rectangles and scroll bars are settled once the list is shown, so the measurements wait
    // for that.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();

    QVERIFY(!list.horizontalScrollBar()->isVisible());
    // The frame takes its width at the top and at the bottom, and nothing else may take height. A
    // horizontal scroll bar would eat into the 41 pixels and could hide the second row.
    QCOMPARE(list.viewport()->height(), list.height() - 2 * list.frameWidth());
    QVERIFY(list.visualItemRect(list.item(0)).width() <= list.viewport()->width());
    QVERIFY(list.viewport()->rect().intersects(list.visualItemRect(list.item(1))));
    // The cut text stays readable in full through the tooltip, which also has to follow later
    // changes of the item's text.
    QCOMPARE(list.item(0)->toolTip(), longName);
    list.item(1)->setText(QStringLiteral("Renamed"));
    QCOMPARE(list.item(1)->toolTip(), QStringLiteral("Renamed"));
}

void ControlsTest::listBoxMovesOnlyWhatItReports() {
    TListBox list;
    list.resize(200, 120);
    list.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setCurrentRow(0); // code: not reported
    QSignalSpy clicked(&list, &TListBox::Clicked);
    QWidget* vp = list.viewport();
    // Qt keeps the current row and the selection apart, so both are compared: a row can stay
    // current after its highlight is gone.
    auto highlight = [&list] { return std::pair(list.currentRow(), list.hasSelection()); };

    // Other buttons than the left one move nothing.
    QTest::mouseClick(vp, Qt::RightButton, {}, CentreOf(list, 2));
    QTest::mouseClick(vp, Qt::MiddleButton, {}, CentreOf(list, 1));
    QTest::mouseDClick(vp, Qt::RightButton, {}, CentreOf(list, 1));
    QCOMPARE(highlight(), std::pair(0, true));
    QCOMPARE(clicked.count(), 0);

    // A left press let go outside the list is called off.
    QTest::mousePress(vp, Qt::LeftButton, {}, CentreOf(list, 2));
    QTest::mouseMove(vp, QPoint(-20, -20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(highlight(), std::pair(0, true));
    QVERIFY(list.item(0)->isSelected());
    QCOMPARE(clicked.count(), 0);

    // Every pick by mouse or keyboard is reported, the entry already
    // highlighted included.
    QTest::mouseClick(vp, Qt::LeftButton, {}, CentreOf(list, 1));
    QCOMPARE(highlight(), std::pair(1, true));
    QCOMPARE(clicked.count(), 1);
    // The row does not change here, so a signal based on row changes would stay silent; the count
    // must still go from 1 to 2.
    QTest::mouseClick(vp, Qt::LeftButton, {}, CentreOf(list, 1));
    QCOMPARE(clicked.count(), 2);
    // Keys go to the list itself, unlike the mouse events, which go to its viewport.
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(highlight(), std::pair(2, true));
    QCOMPARE(clicked.count(), 3);

    // Ctrl+click takes the highlight away, and says so.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, CentreOf(list, 2));
    QVERIFY(!list.hasSelection());
    QCOMPARE(clicked.count(), 4);
    // A key that changes nothing reports nothing.
    QTest::keyClick(&list, Qt::Key_Shift);
    QCOMPARE(clicked.count(), 4);
}

QTEST_MAIN(ControlsTest)
#include "test_controls.moc"
