/*
 * Gives tests a direct hold on a TForm1: the constructor finds its controls by object name, and
 * the methods pass calls on to the form's parts and engines. InjectReport stores a report, then a
 * receive method such as WordFrameRX or ParseParamRX hands it to an engine on the calling thread
 * and ShowNow flushes the display. The stored report stays until the next InjectReport, so it can
 * be delivered more than once.
 */
#include "WindowView.h"

#include "acquisition/AcquisitionPart.h"
#include "acquisition/engine/Acquisition.h"
#include "control/ControlPart.h"
#include "control/ParamPanel.h"
#include "control/engine/DeviceControl.h"
#include "device/DevicePart.h"
#include "device/core/HistoryModel.h"
#include "reception/ReceptionPart.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <stdexcept>

namespace korvalen {

namespace {
// Both the object name and the type must match, so a control that was renamed or changed class in
// the form fails here just like a removed one. The exception names the control, where a null
// pointer would only crash at its first use.
template <class T> T* Find(const TForm1& form, const QString& name) {
    T* w = form.findChild<T*>(name);
    if (!w) throw std::runtime_error("no control " + name.toStdString());
    return w;
}
} // namespace

// The widgets are looked up once, so the form must be fully built before the view and outlive it.
// A single missing name throws, even for a test that never touches that control.
WindowView::WindowView(TForm1& f)
    : form(f), V{f.Acquisition().Engine().Vars(), f.Control().Engine().Vars()},
      CatalogPath(f.Control().CatalogPath), DevList(f.Devices().DevList()),
      ViewEdits(f.Control().Panel().ViewRows()), SignalEdits(f.Control().Panel().SignalRows()),
      AlarmEdits(f.Control().Panel().AlarmRows()), CoefEdits(f.Control().Panel().CoefRows()),
      SettingEdits(f.Control().Panel().SettingRows()), ByteEdits(f.Reception().ByteBoxes()),
      CurDevice(f.Devices().CurDevice()) {
    auto w = [&f](const char* name) { return Find<QWidget>(f, QLatin1String(name)); };
    PageControl1 = Find<QTabWidget>(f, "PageControl1");
    TabSheet1 = w("TabSheet1");
    TabSheet2 = w("TabSheet2");
    TabSheet3 = w("TabSheet3");
    TabSheet4 = w("TabSheet4");
    TabSheet5 = w("TabSheet5");
    StatusBar1 = Find<TStatusBar>(f, "StatusBar1");
    ProgressBar1 = Find<QProgressBar>(f, "ProgressBar1");
    JvPageControl1 = Find<QTabWidget>(f, "JvPageControl1");
    DevListBox = Find<TListBox>(f, "DevListBox");
    Read = Find<TSpeedButton>(f, "Read");
    RDgr = Find<TSpeedButton>(f, "RDgr");
    RDpar = Find<TSpeedButton>(f, "RDpar");
    SpeedButton2 = Find<TSpeedButton>(f, "SpeedButton2");
    SpeedButton1 = Find<TSpeedButton>(f, "SpeedButton1");
    OpenSeries = Find<TSpeedButton>(f, "OpenSeries");
    SaveSeries = Find<TSpeedButton>(f, "SaveSeries");
    Esc = Find<TSpeedButton>(f, "Esc");
    Info = Find<TSpeedButton>(f, "Info");
    Chart1 = f.Acquisition().Chart();
    Label6 = Find<QLabel>(f, "Label6");
    ListBox1 = Find<TListBox>(f, "ListBox1");
    // Counted from 1 like the object names, so SMB[1] is "SMB1" and this loop leaves index 0
    // alone.
    for (int i = 1; i <= 6; ++i)
        SMB[i] = Find<TScrollMaxBand>(f, QStringLiteral("SMB%1").arg(i));
    Edit2 = Find<TClickEdit>(f, "Edit2");
    Lp1 = Find<QLabel>(f, "Lp1");
    VEdit1 = Find<TValidateEdit>(f, "VEdit1");
    StEdit = Find<QLineEdit>(f, "StEdit");
    JvPanel2 = Find<QFrame>(f, "JvPanel2");
    JvValidateEdit1 = Find<TValidateEdit>(f, "JvValidateEdit1");
    ComboBox1 = Find<QComboBox>(f, "ComboBox1");
    Button1 = Find<QPushButton>(f, "Button1");
    GroupKy = Find<QGroupBox>(f, "GroupKy");
    GroupColor = Find<QGroupBox>(f, "GroupColor");
    GroupView = Find<QGroupBox>(f, "GroupView");
    GroupBox1 = Find<QGroupBox>(f, "GroupBox1");
    for (int c = 1; c <= ChannelCount; ++c) {
        SpinEdit[c] = Find<QSpinBox>(f, QStringLiteral("SpinEdit%1").arg(c));
        JvCheckBox[c] = Find<QCheckBox>(f, QStringLiteral("JvCheckBox%1").arg(c));
        // The channel buttons are not numbered in one run: channels 1 to 5 take RadioButton1 to
        // RadioButton5, but channel 6 takes RadioButton17. That is why the radio lookups below
        // skip 17.
        ChannelRadio[c] = Find<QRadioButton>(f, c <= 5 ? QStringLiteral("RadioButton%1").arg(c)
                                                       : QStringLiteral("RadioButton17"));
        JvColorButton[c] = Find<TColorButton>(f, QStringLiteral("JvColorButton%1").arg(c));
        CheckBox[c] = Find<QCheckBox>(f, QStringLiteral("CheckBox%1").arg(c));
    }
    auto radio = [&f](int n) {
        return Find<QRadioButton>(f, QStringLiteral("RadioButton%1").arg(n));
    };
    RadioButton6 = radio(6);
    RadioButton7 = radio(7);
    RadioButton8 = radio(8);
    RadioButton9 = radio(9);
    RadioButton10 = radio(10);
    RadioButton11 = radio(11);
    RadioButton12 = radio(12);
    RadioButton13 = radio(13);
    RadioButton14 = radio(14);
    RadioButton15 = radio(15);
    RadioButton16 = radio(16);
    RadioButton18 = radio(18);
    RadioButton19 = radio(19);
    RadioButton20 = radio(20);
    HistoryListBox = Find<THistoryView>(f, "HistoryListBox");
    History = f.session().History();
    ReportID = Find<QLineEdit>(f, "ReportID");
    Edit1 = Find<QLineEdit>(f, "Edit1");
    Label1 = Find<QLabel>(f, "Label1");
    Write = Find<QPushButton>(f, "Write");
    Save = Find<QPushButton>(f, "Save");
    JvGroupBox9 = Find<QGroupBox>(f, "JvGroupBox9");
    OutListBoxEn = Find<QCheckBox>(f, "OutListBoxEn");
    Label7 = Find<QLabel>(f, "Label7");
    lblVersion = Find<QLabel>(f, "lblVersion");
    Label10 = Find<QLabel>(f, "Label10");
    lblBugs = Find<QLabel>(f, "lblBugs");
    Label8 = Find<QLabel>(f, "Label8");
    Label9 = Find<QLabel>(f, "Label9");
    Image1 = Find<QLabel>(f, "Image1");
    AboutPicture = Find<QLabel>(f, "AboutPicture");
}

// Asked of the engine on each call, not kept like the widget pointers.
TDevThread* WindowView::ReadThread() const {
    return form.Reception().Engine().ReadThread();
}

void WindowView::DevListBoxClick() {
    form.Devices().DevListBoxClick();
}

void WindowView::InfoClick() {
    form.Devices().InfoClick();
}

void WindowView::ListBox1Click() {
    form.Control().ListBox1Click();
}

// A negative result, such as -1 from a failed write, goes into the history as 0 bytes.
void WindowView::AppendWLine(const uint8_t* report, int written) {
    form.session().History()->AppendW(report, std::max(written, 0));
}

// Pads the report with zeros to at least 68 bytes but keeps its real length as the count: 20 bytes
// give a 68-byte buffer and a count of 20. A receiver can thus be shown a short report without
// reading past the buffer's end. Longer reports are not cut.
void WindowView::InjectReport(const QByteArray& bytes) {
    InjectedReport = bytes.leftJustified(std::max<qsizetype>(68, bytes.size()), '\0');
    InjectedBytesRead = int(bytes.size());
}

// The buffer is empty only before the first InjectReport, since even an empty report is padded.
// The pointer holds until the next InjectReport.
const uint8_t* WindowView::Injected() const {
    static const uint8_t none[68] = {};
    return InjectedReport.isEmpty() ? none
                                    : reinterpret_cast<const uint8_t*>(InjectedReport.constData());
}

void WindowView::ShowNow() {
    form.Acquisition().FlushFrame();
    form.Control().Panel().FlushFrame();
}

void WindowView::WordFrameRX() {
    form.Acquisition().Engine().WordFrameRX(Injected(), InjectedBytesRead);
    ShowNow();
}

void WindowView::ByteFrameRX() {
    form.Acquisition().Engine().ByteFrameRX(Injected(), InjectedBytesRead);
    ShowNow();
}

void WindowView::ParseParamRX() {
    form.Control().Engine().ParseParamRX(Injected(), InjectedBytesRead);
    ShowNow();
}

// Enters through the reception engine's receivers, while the three methods above call one engine's
// receiver directly.
void WindowView::SortingDataRX() {
    form.Reception().Engine().Receivers().SortingDataRX(Injected(), InjectedBytesRead);
    ShowNow();
}

void WindowView::ShowReadLB() {
    History->AppendR(Injected(), InjectedBytesRead);
}

} // namespace korvalen
