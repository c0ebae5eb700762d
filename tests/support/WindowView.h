#pragma once
// The window as a test sees it: every control found by its objectName, the
// parts' state through their interfaces, and a way to hand a decoder one
// report without a reader thread. The names are the controls' own, so a
// test reads like the operator's description of the window.

#include "TryWaits.h"
#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/ColorButton.h"
#include "acquisition/core/SampleStore.h"
#include "acquisition/engine/Acquisition.h"
#include "app/TForm1.h"
#include "control/ClickEdit.h"
#include "control/ControlPart.h"
#include "control/ParamPanel.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "control/core/ControlVars.h"
#include "control/engine/DeviceControl.h"
#include "device/DevicePart.h"
#include "device/backend/HidController.h"
#include "reception/ReceptionPart.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"
#include "reception/engine/TDevThread.h"
#include "widgets/HistoryView.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/StatusBar.h"

#include <QByteArray>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace korvalen {

class HistoryModel;
class TDevThread;

class WindowView {
public:
    explicit WindowView(TForm1& form);

    TForm1& form;
    TForm1* operator->() { return &form; }

    // ---- frame
    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5;
    TStatusBar* StatusBar1;
    QProgressBar* ProgressBar1;
    QTabWidget* JvPageControl1;
    // ---- toolbar and "Прием"
    TListBox* DevListBox;
    TSpeedButton *Read, *RDgr, *RDpar, *SpeedButton2, *SpeedButton1, *OpenSeries, *SaveSeries, *Esc,
        *Info;
    TChart* Chart1;
    QLabel* Label6;
    // ---- parameter panel
    TListBox* ListBox1;
    std::array<TScrollMaxBand*, 7> SMB{};
    TClickEdit* Edit2;
    QLabel* Lp1;
    TValidateEdit* VEdit1;
    QLineEdit* StEdit;
    QFrame* JvPanel2;
    TValidateEdit* JvValidateEdit1;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    // ---- chart settings
    QGroupBox *GroupKy, *GroupColor, *GroupView, *GroupBox1;
    std::array<QSpinBox*, 7> SpinEdit{};
    std::array<QCheckBox*, 7> JvCheckBox{};
    std::array<QRadioButton*, 7> ChannelRadio{};
    std::array<TColorButton*, 7> JvColorButton{};
    std::array<QCheckBox*, 7> CheckBox{};
    QRadioButton *RadioButton6, *RadioButton7, *RadioButton8, *RadioButton9, *RadioButton10,
        *RadioButton11, *RadioButton12, *RadioButton13, *RadioButton14, *RadioButton15,
        *RadioButton16, *RadioButton18, *RadioButton19, *RadioButton20;
    // ---- "Передача"
    THistoryView* HistoryListBox;
    HistoryModel* History;
    QLineEdit *ReportID, *Edit1;
    QLabel* Label1;
    QPushButton *Write, *Save;
    QGroupBox* JvGroupBox9;
    QCheckBox* OutListBoxEn;
    const std::array<QLineEdit*, 64>& ByteEdits;

    // ---- "О программе"
    QLabel *Label7, *lblVersion, *Label10, *lblBugs, *Label8, *Label9, *Image1, *AboutPicture;

    // ---- state of the parts
    struct Vars {
        AcquisitionVars& acq;
        ControlVars& ctl;
    } V;
    QString& CatalogPath;
    const std::vector<HidDevicePtr>& DevList;
    const HidDevicePtr& CurDevice;
    TDevThread* ReadThread() const;
    const std::array<TValidateEdit*, RowSlots>& ViewEdits;
    const std::array<QLineEdit*, RowSlots>& SignalEdits;
    const std::array<QLineEdit*, RowSlots>& AlarmEdits;
    const std::array<TValidateEdit*, RowSlots>& CoefEdits;
    const std::array<TValidateEdit*, RowSlots>& SettingEdits;

    // ---- handlers a test calls by name
    void DevListBoxClick();
    void InfoClick();
    void ListBox1Click();
    void AppendWLine(const uint8_t* report, int written);

    // ---- one report without a reader: InjectReport(bytes), then a decoder.
    // What the report changes is drawn at once rather than at the next
    // screen frame, so a test can look right after.
    QByteArray InjectedReport;
    int InjectedBytesRead = 0;
    void InjectReport(const QByteArray& bytes);
    void WordFrameRX();
    void ByteFrameRX();
    void ParseParamRX();
    void SortingDataRX();
    void ShowReadLB();
    // Draws what waits for the next screen frame (chart, parameter panel).
    void ShowNow();

private:
    const uint8_t* Injected() const;
};

} // namespace korvalen
