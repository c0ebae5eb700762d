// The main window as the operator first meets it: controls, byte grid,
// device list and selection, information dialog.

#include "FormFixture.h"
#include "WindowView.h"
#include "acquisition/Chart.h"
#include "app/Translations.h"
#include "device/DescriptorForm.h"
#include "device/InfoForm.h"
#include "device/core/HistoryModel.h"
#include "param_support.h"
#include "widgets/Anchors.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace korvalen;

namespace {
// Checks the main window before and after a device is chosen: its controls and starting values,
// the grid of 64 byte boxes, the device list and the device information dialog. Scripted devices
// with a chosen report length, names and strings stand behind the list, and WindowView gives the
// tests the form's widgets and state. Selecting a device is the central step: it sets the visible
// boxes, the Read and Write buttons and the status text, and clears the history. The last tests
// cover the language of Qt's own texts, the keyboard and the smallest window size.
std::shared_ptr<ScriptedDevice> Device(int outLen, const QString& product = "Fake Device",
                                       const QString& path = "fake:0") {
    auto d = std::make_shared<ScriptedDevice>(path);
    d->product = product;
    // The length includes the report ID byte, so a device made with 9 offers 8 data bytes, and the
    // grid shows 8 boxes.
    d->caps.OutputReportByteLength = uint16_t(outLen);
    return d;
}

// Visibility is asked relative to the page. Plain isVisible() would report no box at all whenever
// another tab is in front.
int VisibleBoxes(WindowView& f) {
    int n = 0;
    for (auto* b : f.ByteEdits)
        n += b->isVisibleTo(f.TabSheet2) ? 1 : 0;
    return n;
}
} // namespace

// Each test builds its own fixture and window, so no selection or history carries over from one to
// the next.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void initialControls();
    void initialState();
    void byteGridBuiltOnce();
    void selectionFollowsOutputLength_data();
    void selectionFollowsOutputLength();
    void lengthZeroKeepsBoxes();
    void deviceWithoutProductName();
    void deviceChangeRebuildsList();
    void noDeviceLeavesDesignState();
    void infoDialogLines();
    void infoDescriptor();
    void infoNeedsSelection();
    void qtOwnTextsInRussian();
    void keyboardReachesEveryAction();
    void fitsAScreen700PixelsHigh();
};

// Compares the controls with tables of expected values while no device is listed, so that no
// selection step has changed them yet.
void WindowTest::initialControls() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    struct Row {
        const char* name;
        const char* kind;
        QString caption;
        bool checked;
        bool enabled;
    };
    // Captions are compared exactly, so the leading blanks are part of the expected text.
    const Row rows[] = {
        {"JvCheckBox1", "QCheckBox", "  1", true, true},
        {"JvCheckBox6", "QCheckBox", "  6", true, true},
        {"CheckBox1", "QCheckBox", "1", false, true},
        {"CheckBox6", "QCheckBox", "6", false, true},
        {"RadioButton1", "QRadioButton", "1", true, true},
        {"RadioButton5", "QRadioButton", "5", false, true},
        {"RadioButton17", "QRadioButton", "6", false, true},
        {"RadioButton18", "QRadioButton", "Линия", true, true},
        {"RadioButton20", "QRadioButton", "   3D", false, true},
        {"RadioButton19", "QRadioButton", "Точки", false, true},
        {"RadioButton6", "QRadioButton", " 0...500n", true, true},
        {"RadioButton7", "QRadioButton", " 0...Т", false, false},
        {"RadioButton8", "QRadioButton", "1", true, true},
        {"RadioButton9", "QRadioButton", "0,5", false, true},
        {"RadioButton10", "QRadioButton", "0...4096", false, true},
        {"RadioButton11", "QRadioButton", "+/- 2048", true, true},
        {"RadioButton12", "QRadioButton", " 200мкс", false, false},
        {"RadioButton13", "QRadioButton", "400мкс", false, false},
        {"RadioButton14", "QRadioButton", "1мс", true, true},
        {"RadioButton15", "QRadioButton", " 1-переменная (8бит)", false, true},
        {"RadioButton16", "QRadioButton", " 6 переменных (16 бит)", true, true},
        {"OutListBoxEn", "QCheckBox", "Показывать принятые данные", false, true},
        {"Write", "QPushButton", "Передать", false, true},
        {"Save", "QPushButton", "Сохранить", false, true},
    };
    for (const Row& r : rows) {
        // QAbstractButton is the common base of check boxes, radio buttons and push buttons, so
        // one lookup by object name serves the whole table; the kind is checked separately.
        auto* w = f.form.findChild<QAbstractButton*>(QLatin1String(r.name));
        // Ends the test before a null pointer is used and names the control that was not found.
        QVERIFY2(w, r.name);
        QVERIFY2(w->inherits(r.kind), r.name);
        QCOMPARE(w->text(), r.caption);
        QCOMPARE(w->isChecked(), r.checked);
        QCOMPARE(w->isEnabled(), r.enabled);
    }
    const struct {
        const char* name;
        QRect rect;
        unsigned anchors;
    } placed[] = {
        {"DevListBox", {0, 0, 194, 41}, akLeftTop},
        {"Panel1", {194, 0, 361, 41}, akLeft | akTop | akRight},
        {"Chart1", {0, 41, 553, 514}, akAll},
        {"JvPageControl1", {563, 0, 302, 561}, akTop | akRight | akBottom},
        {"ReportID", {16, 349, 25, 24}, akLeft | akBottom},
        {"Edit1", {16, 381, 25, 24}, akLeft | akBottom},
        {"Write", {24, 547, 81, 22}, akLeft | akBottom},
        {"Save", {144, 547, 81, 22}, akLeft | akBottom},
        {"PageControl1", {0, 0, 873, 634}, akAll},
        {"ProgressBar1", {512, 644, 273, 16}, akLeft | akBottom},
    };
    // Geometry as designed, at the design size of each parent.
    for (const auto& p : placed) {
        auto* w = f.form.findChild<QWidget*>(QLatin1String(p.name));
        QVERIFY2(w, p.name);
        // Anchors are kept by the layout of the direct parent, so the lookup starts from
        // parentWidget() and not from the form.
        QCOMPARE(AnchorLayout::Of(w->parentWidget())->AnchorsOf(w), p.anchors);
    }
    for (auto* b : {f.Read, f.RDgr, f.RDpar, f.SpeedButton2, f.SpeedButton1, f.OpenSeries,
                    f.SaveSeries, f.Esc, f.Info}) {
        QCOMPARE(b->size(), QSize(38, 38));
        // A button may carry a text as long as its style keeps it from being drawn; the accessible
        // name checked next speaks for the icon.
        QVERIFY(b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly);
        QVERIFY(!b->accessibleName().isEmpty());
        // The tool tip names the button (and its key, where it has one).
        QVERIFY(b->toolTip().startsWith(b->accessibleName()));
        QVERIFY(!b->icon().isNull());
    }
    // These three stay down while they are on, which later tests read through Down(). Esc acts
    // once per press and so must not be checkable.
    QVERIFY(f.Read->isCheckable() && f.RDgr->isCheckable() && f.RDpar->isCheckable());
    QVERIFY(!f.Esc->isCheckable());
    QCOMPARE(f.Read->accessibleName(), QStringLiteral("Прием"));
    QCOMPARE(f.Info->accessibleName(), QStringLiteral("Информация об устройстве"));

    QCOMPARE(f.form.windowTitle(), QStringLiteral("Korvalen"));
    QCOMPARE(f.form.minimumSize(), QSize(872, 600));
    QCOMPARE(f.PageControl1->count(), 4);
    QCOMPARE(f.PageControl1->tabText(0), QStringLiteral("Прием"));
    QCOMPARE(f.PageControl1->tabText(1), QStringLiteral("Спектр"));
    QCOMPARE(f.PageControl1->tabText(2), QStringLiteral("Передача"));
    QCOMPARE(f.PageControl1->tabText(3), QStringLiteral("О программе"));
    QCOMPARE(f.PageControl1->currentIndex(), 0);
    QCOMPARE(f.JvPageControl1->tabText(0), QStringLiteral("Параметры"));
    QCOMPARE(f.JvPageControl1->tabText(1), QStringLiteral("Настройки"));
    QCOMPARE(f.JvPageControl1->tabText(2), QStringLiteral("Синхронизация"));
    QCOMPARE(f.JvPageControl1->currentIndex(), 0);
    const char* bands[] = {"Режим", "Просмотр", "Сигнализация", "Аварии", "Козф-ты", "Задание"};
    for (int i = 1; i <= 6; ++i) {
        // The array counts from 0 and SMB from 1, hence i - 1.
        QCOMPARE(f.SMB[i]->Header()->text(), QString::fromUtf8(bands[i - 1]));
        QVERIFY(!f.SMB[i]->Expanded());
    }
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(f.SpinEdit[c]->value(), 1);
        QCOMPARE(f.SpinEdit[c]->minimum(), 0);
        // The upper limit has to leave room for 64, the factor that loading an 8-bit series file
        // sets.
        QCOMPARE(f.SpinEdit[c]->maximum(), 100);
    }
    // The casts give the list one element type, without which the loop could not deduce it.
    // isHidden() is true only for widgets hidden in their own right, while isVisible() would be
    // false for each of them until the form is shown.
    for (QWidget* hidden :
         {(QWidget*)f.ProgressBar1, (QWidget*)f.Label6, (QWidget*)f.Edit1,
          (QWidget*)f.JvValidateEdit1, (QWidget*)f.ComboBox1, (QWidget*)f.Button1,
          (QWidget*)f.VEdit1, (QWidget*)f.StEdit, (QWidget*)f.Lp1, (QWidget*)f.Image1})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    // The button is hidden at the start, as checked above, but is already the dialog default.
    QVERIFY(f.Button1->isDefault());
    QCOMPARE(f.ProgressBar1->minimum(), 0);
    QCOMPARE(f.ProgressBar1->maximum(), 100);
    QCOMPARE(f.Label7->text(), QStringLiteral("Korvalen  Demo"));
    QCOMPARE(f.lblVersion->text(), QStringLiteral("Version: 1.00"));
    QCOMPARE(f.Label10->text(), QStringLiteral("13.07.14"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.StatusBar1->Panel(i)->width(), QVector<int>({180, 100, 100})[i]);
    // The last panel takes the room the bar has left, 300 pixels at least.
    QVERIFY(f.StatusBar1->Panel(3)->width() >= 300);
    // Compared with the contents rectangle, so the frame of the bar is not counted as room for the
    // panel.
    QCOMPARE(f.StatusBar1->Panel(3)->geometry().right(), f.StatusBar1->contentsRect().right());
}

// Checks the values behind the controls, which have to agree with what initialControls reads from
// the widgets: factor 1 here, for example, and 1 in each SpinEdit.
void WindowTest::initialState() {
    FormFixture fx(Devices{});
    WindowView view(*fx.form);
    const auto& v = view.V;
    for (int c = 1; c <= 6; ++c) {
        QCOMPARE(v.acq.Ky[c], uint16_t(1));
        QCOMPARE(v.acq.KySaved[c], uint16_t(1));
        // Channels count from 1 and the variables assigned to them from 0, so channel 6 starts
        // with variable 5.
        QCOMPARE(v.ctl.ChVar[c], uint8_t(c - 1));
    }
    // The same 2048 that is taken off each sample when it is drawn with the +/- 2048 range.
    QCOMPARE(v.acq.YShift, uint16_t(2048));
    QCOMPARE(v.ctl.ParSetIdx, uint8_t(170));
    QCOMPARE(v.ctl.ParCoefIdx, uint8_t(170));
    QCOMPARE(v.ctl.ParModeSel, uint8_t(170));
    const std::array<uint8_t, 11> mode{0, 0, 5, 2, 0, 0, 0, 0, 0, 0, 85};
    QCOMPARE(v.ctl.ModeCmd, mode);
    QCOMPARE(v.acq.StoreCount, 0u);
    // Reads the very last slot of the last channel, which shows that the store is there in full
    // length and starts at zero.
    QCOMPARE(v.acq.ChData.at(6, StoreSlots - 1), uint16_t(0));
}

// The boxes are made once, with Edit1 as the first of them. Activating the window again must
// neither add boxes nor repeat the selection.
void WindowTest::byteGridBuiltOnce() {
    FormFixture fx;
    WindowView f(*fx.form);
    QCOMPARE(f.ByteEdits[0], f.Edit1);
    for (int k = 0; k < 64; ++k) {
        // Four rows of 16. Box 17 is in row 1, column 1, at x = 16 + 27 = 43 and 26 below Edit1;
        // with boxes of 25 by 24 that leaves gaps of 2 pixels.
        const int r = k / 16, c = k % 16;
        QCOMPARE(f.ByteEdits[k]->pos(), QPoint(16 + 27 * c, f.Edit1->y() + 26 * r));
        QCOMPARE(f.ByteEdits[k]->size(), QSize(25, 24));
        QCOMPARE(f.ByteEdits[k]->parentWidget(), f.TabSheet2);
    }
    QCOMPARE(f.ByteEdits[0]->nextInFocusChain(), f.ByteEdits[1]);
    QCOMPARE(f.ReportID->nextInFocusChain(), static_cast<QWidget*>(f.HistoryListBox));
    // A copy of the pointers, so the later comparison also notices boxes that were replaced by
    // equal new ones.
    const auto before = f.ByteEdits;
    const int lines = f.History->LineCount();
    // A marker line: a repeated selection step would clear the history, and this line would be
    // gone.
    f.History->AppendW(reinterpret_cast<const uint8_t*>("\x01"), 1);
    // Further activations build nothing and run no selection step.
    QEvent activate(QEvent::WindowActivate);
    // sendEvent() delivers at once, so the checks below need no wait.
    QCoreApplication::sendEvent(&f.form, &activate);
    QCOMPARE(f.ByteEdits, before);
    QCOMPARE(f.History->LineCount(), lines + 1);
    // Direct children only, since a spin box or an editable combo box has a line edit of its own
    // inside, which would spoil the count.
    QCOMPARE(f.TabSheet2->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly).size(),
             64 + 1); // the grid and ReportID
}

// The number of boxes is the length less the report ID, up to 64: length 9 gives 8, 65 gives 64,
// and 80 still gives 64. Length 1 leaves no box but keeps the buttons enabled.
void WindowTest::selectionFollowsOutputLength_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("report ID only") << 1 << 0 << true;
    QTest::newRow("8 data bytes") << 9 << 8 << true;
    QTest::newRow("full grid") << 65 << 64 << true;
    QTest::newRow("longer than the grid") << 80 << 64 << true;
}

void WindowTest::selectionFollowsOutputLength() {
    QFETCH(int, length);
    QFETCH(int, visible);
    QFETCH(bool, enabled);
    // No click is needed: the fixture hands over a window that has already selected the first
    // device.
    FormFixture fx({Device(length)});
    WindowView f(*fx.form);
    QCOMPARE(f.DevListBox->currentRow(), 0);
    QCOMPARE(VisibleBoxes(f), visible);
    // For the short report the position matters as well as the number: boxes 0..7 show and the
    // rest do not.
    if (visible == 8)
        for (int k = 0; k < 64; ++k)
            QCOMPARE(f.ByteEdits[k]->isVisibleTo(f.TabSheet2), k < 8);
    QCOMPARE(f.Read->isEnabled(), enabled);
    QCOMPARE(f.Write->isEnabled(), enabled);
    QCOMPARE(f.StatusBar1->PanelText(0), QStringLiteral("  Fake Device"));
    QCOMPARE(f.CurDevice.get(), &fx.dev());
}

// A device with output length 0 disables Read and Write and loses its name in the status bar, but
// leaves the boxes as the device before it had them.
void WindowTest::lengthZeroKeepsBoxes() {
    FormFixture fx({Device(9, "Nine", "fake:9"), Device(0, "Zero", "fake:0")});
    WindowView f(*fx.form);
    QCOMPARE(VisibleBoxes(f), 8);
    // Gives the history a line, so that finding it empty below shows that the selection step ran.
    f.History->AppendR(reinterpret_cast<const uint8_t*>("\x03\x01"), 2);
    f.DevListBox->setCurrentRow(1);
    // setCurrentRow() only moves the selection and is not a mouse click, so the click handler is
    // called here by hand.
    f.DevListBoxClick();
    QCOMPARE(VisibleBoxes(f), 8);
    QVERIFY(!f.Read->isEnabled());
    QVERIFY(!f.Write->isEnabled());
    QCOMPARE(f.StatusBar1->PanelText(0), QStringLiteral("  "));
    QCOMPARE(f.History->LineCount(), 0);
    // Clicking the entry already selected runs the whole step again.
    f.DevListBox->setCurrentRow(0);
    f.DevListBoxClick();
    f.History->AppendR(reinterpret_cast<const uint8_t*>("\x03\x01"), 2);
    const QRect r = f.DevListBox->visualItemRect(f.DevListBox->item(0));
    // A real click, sent to the viewport because that is the widget that receives the mouse in an
    // item view. The row is already current, so a handler tied to row changes alone would miss it.
    QTest::mouseClick(f.DevListBox->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(f.History->LineCount(), 0);
    QVERIFY(f.Read->isEnabled());
}

// Without a product name the list falls back to the IDs in hex with no leading zeros: 0x0A2B reads
// A2B here, whereas the information dialog pads it to 0A2B.
void WindowTest::deviceWithoutProductName() {
    auto d = Device(65, QString());
    d->attributes = {0x0A2B, 0x1F00, 1};
    FormFixture fx({d});
    QCOMPARE(WindowView(*fx.form).DevListBox->item(0)->text(),
             QStringLiteral("Device VID=A2B PID=1F00"));
}

// Three changes in turn: a device arrives, the selected one leaves, and none is left.
void WindowTest::deviceChangeRebuildsList() {
    auto a = Device(65, "Alpha", "fake:a");
    auto b = Device(9, "Beta", "fake:b");
    FormFixture fx({a, b});
    WindowView f(*fx.form);
    f.DevListBox->setCurrentRow(1);
    f.DevListBoxClick();
    QCOMPARE(f.CurDevice.get(), b.get());
    // Set down without starting a reader, to see that the rebuild releases the button.
    f.Read->SetDown(true);
    f.History->AppendR(reinterpret_cast<const uint8_t*>("\x03\x01"), 2);

    // A new device arrives: the list is rebuilt, entry 0 selected, history empty.
    auto c = Device(65, "Gamma", "fake:c");
    fx.SetDevices({a, b, c});
    // The rebuild comes through the event loop some time after SetDevices(), so the count is
    // polled. The checks after it rely on the rebuild being complete.
    QTRY_COMPARE(f.DevListBox->count(), 3);
    QCOMPARE(f.DevListBox->currentRow(), 0);
    // Beta is still connected, yet the selection goes back to the first entry and does not follow
    // the device.
    QCOMPARE(f.CurDevice.get(), a.get());
    QVERIFY(!f.Read->Down());
    QCOMPARE(f.History->LineCount(), 0);
    QCOMPARE(f.StatusBar1->PanelText(0), QStringLiteral("  Alpha"));
    QCOMPARE(f.DevList.size(), size_t(3));

    // The selected device leaves; the first remaining one is taken.
    fx.SetDevices({b});
    QTRY_COMPARE(f.DevListBox->count(), 1);
    QCOMPARE(f.CurDevice.get(), b.get());
    // Beta's length of 9 has been applied, so the selection step ran for it and not just the list
    // update.
    QCOMPARE(VisibleBoxes(f), 8);

    // Nothing left: empty list, nothing selected.
    fx.SetDevices({});
    QTRY_COMPARE(f.DevListBox->count(), 0);
    QVERIFY(f.DevList.empty());
}

// With no device the selection step does not run, so Read and Write stay enabled as designed. This
// differs from a device of length 0, which disables them.
void WindowTest::noDeviceLeavesDesignState() {
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    QCOMPARE(f.DevListBox->count(), 0);
    QCOMPARE(VisibleBoxes(f), 0);
    QVERIFY(f.Read->isEnabled());
    QVERIFY(f.Write->isEnabled());
    QCOMPARE(f.StatusBar1->PanelText(0), QStringLiteral("  "));
}

void WindowTest::infoDialogLines() {
    auto d = Device(65, "Widget");
    d->manufacturer = "Maker";
    d->serial = "S-42";
    d->attributes = {0x0A2B, 0x001F, 0x0100};
    // Input, output and feature lengths. The dialog shows them in hex without the report ID byte:
    // 65 becomes 64, shown as 40. A length of 0 stays 0 and does not drop below it.
    d->caps = {65, 65, 0};
    d->strings = {{1, "one"}, {2, "two"}, {3, "three"}, {10, "ten"}};
    d->languages = {"English (United States)", "Russian (Russia)"};
    FormFixture fx({d});
    // Opens the dialog twice for the same device, so that strings kept from the first opening
    // would show up in the query count at the end.
    for (int pass = 0; pass < 2; ++pass) {
        TInfoForm info(WindowView(*fx.form).CurDevice, fx.form.get());
        QCOMPARE(info.windowTitle(), QStringLiteral("HID Device Info"));
        QCOMPARE(info.VendorName->text(), QStringLiteral("Maker"));
        QCOMPARE(info.ProductName->text(), QStringLiteral("Widget"));
        QCOMPARE(info.SerialNo->text(), QStringLiteral("S-42"));
        QCOMPARE(info.Vid->text(), QStringLiteral("0A2B"));
        QCOMPARE(info.Pid->text(), QStringLiteral("001F"));
        QCOMPARE(info.Vers->text(), QStringLiteral("0100"));
        QCOMPARE(info.InputLen->text(), QStringLiteral("40"));
        QCOMPARE(info.OutputLen->text(), QStringLiteral("40"));
        QCOMPARE(info.FeatureLen->text(), QStringLiteral("0"));
        QCOMPARE(info.DevStrings->pos(), QPoint(232, 24));
        // The strings are gathered while the dialog is already open, so the list is complete only
        // after this wait.
        QTRY_VERIFY(info.ScanDone());
        QStringList lines;
        for (int i = 0; i < info.DevStrings->count(); ++i)
            lines << info.DevStrings->item(i)->text();
        // A line shows the string index plus one, right-aligned to three places: index 1 reads "
        // 2)" and index 10 reads " 11)". Indices without a string give no line.
        QCOMPARE(lines, QStringList({"  2) one", "  3) two", "  4) three", " 11) ten"}));
        QCOMPARE(info.LangStrings->count(), 2);
        QCOMPARE(info.LangStrings->item(1)->text(), QStringLiteral("Russian (Russia)"));
    }
    // Nothing is kept between openings: each asks all 255 indices afresh.
    QCOMPARE(d->stringQueries.load(), 2 * 255);
}

void WindowTest::infoDescriptor() {
    // A sound descriptor, one cut inside an item, and none at all.
    const QByteArray sound = QByteArray::fromHex("0600ff0901a1017508954085039101c0");
    const struct {
        QByteArray bytes;
        QString summary;
        QString listed;
    } cases[] = {
        {sound, "16 bytes in 8 items, as the device declares them.",
         "000D  91 01             Output (Const,Array,Abs)"},
        {sound.left(10),
         "Malformed descriptor (10 bytes): byte 0009: item 0x95 needs 1 data bytes, the "
         "descriptor ends after 0",
         "  byte 0005: the collection opened here is never closed"},
        {QByteArray(), "The device gives no report descriptor.", QString()},
    };
    for (const auto& c : cases) {
        auto d = Device(65);
        d->descriptor = c.bytes;
        FormFixture fx({d});
        TInfoForm info(WindowView(*fx.form).CurDevice, fx.form.get());
        QCOMPARE(info.DescriptorButton->text(), QStringLiteral("Report Descriptor..."));
        // The button sits clear of the dialog's fields and lists.
        QVERIFY(info.DescriptorButton->geometry().top() > info.FeatureLen->geometry().bottom());
        QVERIFY(info.DescriptorButton->geometry().right() < info.DevStrings->x());
        QTest::mouseClick(info.DescriptorButton, Qt::LeftButton);
        // The descriptor window is a child of the information dialog, so it can be found there and
        // is destroyed with it.
        auto* form = info.findChild<TDescriptorForm*>();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->Summary->text(), c.summary);
        const QStringList lines = form->Listing->toPlainText().split('\n');
        // Looks for a whole line and not a part of one. The device without a descriptor has no
        // line to look for.
        if (!c.listed.isEmpty()) QVERIFY2(lines.contains(c.listed), qPrintable(lines.join('\n')));
        // The copied text is the summary, the listing and a closing line feed, so what is pasted
        // makes sense without the window.
        form->CopyButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 c.summary + '\n' + form->Listing->toPlainText() + '\n');
        // Lets the string scan finish before the dialog goes out of scope at the end of the pass.
        QTRY_VERIFY(info.ScanDone());
    }
}

void WindowTest::infoNeedsSelection() {
    // With no device, and with the highlight taken away by a Ctrl+click on
    // the selected entry: the dialog must not open for the device before.
    for (bool deviceListed : {false, true}) {
        FormFixture fx(deviceListed ? Devices{Device(9)} : Devices{});
        WindowView f(*fx.form);
        if (deviceListed) {
            QListWidgetItem* item = f.DevListBox->item(0);
            // Ctrl+click takes the highlight away, while CurDevice may still point at the device
            // chosen before.
            QTest::mouseClick(f.DevListBox->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              f.DevListBox->visualItemRect(item).center());
            QVERIFY(!item->isSelected());
        }
        // Opened modally (the click returns once it is closed) or not.
        bool opened = false;
        // Finds the dialog either way it may be opened: as the active modal widget, or as a
        // visible TInfoForm among the top-level windows. Closing it keeps a failing case from
        // blocking the run.
        const auto closeOpened = [&opened] {
            QWidget* w = QApplication::activeModalWidget();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!w && top->isVisible() && qobject_cast<TInfoForm*>(top)) w = top;
            if (!w) return;
            opened = true;
            w->close();
        };
        // Queued before the click, because a modal dialog would hold click() in its own event
        // loop; the timer then fires inside that loop and closes the dialog.
        QTimer::singleShot(0, closeOpened);
        f.Info->click();
        // Runs the timer if the click returned at once, while the variable its lambda refers to
        // still exists.
        QCoreApplication::processEvents();
        // Called once more for a window that came up without blocking and was not yet visible when
        // the timer fired.
        closeOpened();
        QVERIFY2(!opened, deviceListed ? "after Ctrl+click" : "no device");
    }
}

// Qt's own buttons and dialogs speak the window's language.
void WindowTest::qtOwnTextsInRussian() {
    // Has to come before the boxes are made, because their buttons take their texts on creation.
    QVERIFY(SetUiLanguage(UiLanguage::Russian));
    FormFixture fx(Devices{});
    QMessageBox box(fx.form.get());
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));

    QFileDialog dialog(fx.form.get());
    // A native dialog would have no Qt button box inside to look up.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

// Tab walks the device list, the toolbar in its order and the chart; it
// never stops on a field out of sight (the rows of folded bands), so the
// focus is always where the operator can see it. The standard keys click
// their buttons and are named in the tool tips.
void WindowTest::keyboardReachesEveryAction() {
    using namespace paramtest;
    FormFixture fx(Devices{});
    WindowView f(*fx.form);
    // Written while no device is listed, so the file is in place when the device arrives and its
    // parameters are read.
    QVERIFY(WriteFile(f.CatalogPath, Section("Coefficient", NumberedKeys(5, "K")) +
                                         Section("Setting", NumberedKeys(8, "Уставка")) +
                                         Section("View", NumberedKeys(6))));
    fx.SetDevices({Device(65)});
    QTRY_COMPARE(f.V.ctl.SettingCount, 8);
    // Without an active window focusWidget() returns null and the walk below could not begin.
    QVERIFY(Activate(f));

    f.DevListBox->setFocus();
    QList<QWidget*> walked;
    // The limit ends the walk if Tab never gets back to the device list, for example when two
    // fields pass the focus to each other.
    for (int i = 0; i < 200; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (i > 0 && focus == f.DevListBox) break;
        walked << focus;
        // The visible region is empty for a hidden field and also for one clipped away by its
        // parent, so a folded row counts as out of sight even if it is not hidden.
        QVERIFY2(!focus->visibleRegion().isEmpty(), qPrintable(focus->objectName()));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const QList<QWidget*> toolbar{f.Read,         f.RDgr,       f.RDpar,      f.SpeedButton2,
                                  f.SpeedButton1, f.OpenSeries, f.SaveSeries, f.Esc,
                                  f.Info,         f.Chart1};
    // Skips the device list at position 0; the next ten stops must be the nine buttons and the
    // chart, in this order.
    QCOMPARE(walked.mid(1, toolbar.size()), toolbar);

    // A folded band's header is reached, its rows are not; an opened band's
    // row that has the focus gives it back to the header as the band folds.
    auto* band = qobject_cast<TScrollMaxBand*>(f.SettingEdits[1]->parentWidget());
    QVERIFY(band && !band->Expanded());
    QVERIFY(walked.contains(band->Header()));
    QVERIFY(!walked.contains(f.SettingEdits[1]));
    band->SetExpanded(true);
    // Opening the band has to put its rows back into the Tab order, which folding takes them out
    // of.
    QVERIFY(f.SettingEdits[1]->focusPolicy() & Qt::TabFocus);
    f.SettingEdits[1]->setFocus();
    band->SetExpanded(false);
    QCOMPARE(QApplication::focusWidget(), band->Header());

    // Ctrl+O opens a series, Ctrl+S saves one, F5 redraws; on the history
    // page (where the series buttons are out of sight) Ctrl+S saves the
    // history.
    QCOMPARE(f.OpenSeries->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(f.SaveSeries->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(f.SpeedButton2->shortcut(), QKeySequence(Qt::Key_F5));
    // Looked up within the page, so that this is the history's own button and not SaveSeries,
    // which has the same shortcut.
    auto* saveHistory = f.TabSheet2->findChild<QPushButton*>(QStringLiteral("Save"));
    QVERIFY(saveHistory);
    QCOMPARE(saveHistory->shortcut(), QKeySequence(QKeySequence::Save));
    for (QWidget* w : {static_cast<QWidget*>(f.OpenSeries), static_cast<QWidget*>(f.SaveSeries),
                       static_cast<QWidget*>(f.SpeedButton2)})
        QVERIFY2(QRegularExpression(QStringLiteral("\\((Ctrl\\+[OS]|F5)\\)$"))
                     .match(w->toolTip())
                     .hasMatch(),
                 qPrintable(w->toolTip()));
}

// A screen 700 pixels high leaves about 600 for the window's inside: it can
// be made that short, and the status bar, the chart and the parameter strip
// stay whole inside it.
void WindowTest::fitsAScreen700PixelsHigh() {
    FormFixture fx;
    WindowView f(*fx.form);
    QVERIFY(f.form.minimumHeight() <= 600);
    // The minimum size that initialControls checks.
    f.form.resize(872, 600);
    // Lets the resize reach the layouts before positions are read.
    QCoreApplication::processEvents();
    // Would be larger if the minimum size did not let the form shrink this far.
    QCOMPARE(f.form.height(), 600);
    const QRect bar = f.StatusBar1->geometry();
    QVERIFY2(bar.top() > 500 && bar.bottom() < 600, qPrintable(QString::number(bar.top())));
    QVERIFY(f.Chart1->height() > 300);
    QVERIFY(f.Chart1->geometry().bottom() < bar.top());
    // Measured against its own parent, because geometry() is relative to that and not to the form.
    QWidget* strip = f.JvPanel2->parentWidget();
    QVERIFY(f.JvPanel2->geometry().bottom() < strip->height());
    QVERIFY(f.JvPanel2->geometry().top() > 100);
}

// Creates the application object and runs the private slots in the order in which the class
// declares them.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
