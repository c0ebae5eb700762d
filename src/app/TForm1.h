#pragma once
// The main window: every control of the console, the shared working state,
// and the handlers. Handlers of each subsystem are defined in that
// subsystem's folder (device/, acquisition/, control/); this file only
// declares them so they can call one another by name.

#include "app/Controls.h"
#include "app/Dialogs.h"
#include "app/core/Varunit.h"
#include "device/backend/HidController.h"

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;

namespace korvalen {

class TChart;
class TDevThread;
struct Catalogue;
class HistoryModel;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the controller, whose first scan runs once the
    // event loop does.
    explicit TForm1(HidController* hidCtl, QWidget* parent = nullptr);
    ~TForm1() override;

    // Where the catalogue is read and dated; beside the program by default.
    QString CatalogPath;
    // Set while the window is being destroyed: the last selection step runs
    // then, and nothing may start reception or open dialogs any more.
    bool Destroying = false;

    // ---- shared working state
    Varunit V;

    // ---- controls: window frame
    QTabWidget* PageControl1;
    QWidget* TabSheet1; // "Прием"
    QWidget* TabSheet2; // "Передача"
    QWidget* TabSheet3; // "О программе"
    TStatusBar* StatusBar1;
    QProgressBar* ProgressBar1;
    HidController* HidCtl;

    // ---- "Прием"
    TListBox* DevListBox;
    QFrame* Panel1;
    TSpeedButton* Read;
    TSpeedButton* RDgr;
    TSpeedButton* RDpar;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton1;
    TSpeedButton* OpenSeries;
    TSpeedButton* SaveSeries;
    TSpeedButton* Esc;
    TSpeedButton* Info;
    TChart* Chart1;
    QLabel* Label6;
    QTabWidget* JvPageControl1;
    QWidget* TabSheet4; // "Параметры"
    QWidget* TabSheet5; // "Настройки"

    // parameter panel
    QFrame* JvPanel1;
    TListBox* ListBox1;
    QSplitter* JvNetscapeSplitter1;
    TScrollMax* JvScrollMax2;
    std::array<TScrollMaxBand*, 7> SMB{}; // SMB[1]..SMB[6]
    TClickEdit* Edit2;
    QLabel* Lp1;
    TValidateEdit* VEdit1;
    QLineEdit* StEdit;
    QFrame* JvPanel2;
    TValidateEdit* JvValidateEdit1;
    QComboBox* ComboBox1;
    QPushButton* Button1;

    // chart settings on "Параметры"
    QGroupBox* GroupKy;    // "  Ky    Вкл/Откл"
    QGroupBox* GroupColor; // "Цвет вкл/откл"
    QGroupBox* GroupView;  // "Вид"
    QGroupBox* GroupBox1;  // marker boxes
    std::array<QSpinBox*, 7> SpinEdit{};
    std::array<QCheckBox*, 7> JvCheckBox{};
    std::array<QRadioButton*, 7> ChannelRadio{}; // RadioButton1..5, RadioButton17
    std::array<TColorButton*, 7> JvColorButton{};
    std::array<QCheckBox*, 7> CheckBox{};
    QRadioButton* RadioButton18; // "Линия"
    QRadioButton* RadioButton20; // "   3D"
    QRadioButton* RadioButton19; // "Точки"

    // "Настройки"
    QRadioButton* RadioButton6;  // " 0...500n"
    QRadioButton* RadioButton7;  // " 0...Т"
    QRadioButton* RadioButton8;  // "1"
    QRadioButton* RadioButton9;  // "0,5"
    QRadioButton* RadioButton10; // "0...4096"
    QRadioButton* RadioButton11; // "+/- 2048"
    QRadioButton* RadioButton12; // " 200мкс"
    QRadioButton* RadioButton13; // "400мкс"
    QRadioButton* RadioButton14; // "1мс"
    QRadioButton* RadioButton15; // " 1-переменная (8бит)"
    QRadioButton* RadioButton16; // " 6 переменных (16 бит)"

    // ---- "Передача"
    QListView* HistoryListBox;
    HistoryModel* History = nullptr;
    QLineEdit* ReportID;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Write;
    QPushButton* Save;
    QGroupBox* JvGroupBox9;
    QCheckBox* OutListBoxEn;

    // ---- "О программе"
    QLabel* Label7;
    QLabel* lblVersion;
    QLabel* Label10;
    QLabel* lblBugs;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Image1;
    QLabel* AboutPicture;

    // ---- dialogs
    TFileDialog SaveDialog1{TFileDialog::Save, QStringLiteral("SaveDialog1")};
    TFileDialog SaveDialog2{TFileDialog::Save, QStringLiteral("SaveDialog2")};
    TFileDialog OpenDialog1{TFileDialog::Open, QStringLiteral("OpenDialog1")};

    // ---- private fields of the window
    std::vector<HidDevicePtr> DevList;
    bool DevListCreated = false;
    std::array<QLineEdit*, 64> ByteEdits{};
    std::array<TValidateEdit*, RowSlots> ViewEdits{};
    std::array<QLineEdit*, RowSlots> SignalEdits{};
    std::array<QLineEdit*, RowSlots> AlarmEdits{};
    std::array<TValidateEdit*, RowSlots> CoefEdits{};
    std::array<TValidateEdit*, RowSlots> SettingEdits{};
    HidDevicePtr CurDevice;
    TDevThread* ReadThread = nullptr;

    // ---- start-up and window (app/)
    void FormActivate();

    // ---- device discovery and selection (device/DeviceSelection.cpp)
    void HidCtlDeviceChange();
    bool HidCtlEnumerate(HidDevice& HidDev, int Idx);
    void DevListBoxClick();
    // CurDevice from the selected entry; false when nothing is selected.
    bool TakeSelectedDevice();

    // ---- information dialog (device/InfoForm.cpp)
    void InfoClick();

    // ---- reception (device/Reception.cpp)
    void ReadClick();
    void RunReadUSB();
    void EscClick();
    void SortingDataRX();
    // Ends reception for good before devices or the window go away.
    void EndReception();

    // ---- history and raw reports (device/History.cpp)
    void ShowReadLB();
    void WriteClick();
    void SaveClick();
    void AppendWLine(const uint8_t* report, int written);
    // Every output report goes out here: count bytes of report (byte 0 the
    // report ID) to CurDevice, then the W-line of what the device took.
    void WriteAndLog(const uint8_t* report, int count);

    // ---- acquisition (acquisition/)
    // Set while a loaded series file goes into the store and onto the chart:
    // a stream frame handed over meanwhile (the replot stops reception and
    // serves the hand-off under way) is dropped instead of mixed into it.
    bool HoldFrames = false;
    void WordFrameRX();
    void ByteFrameRX();
    void PlotWordBlock();
    void PlotByteBlock();
    void ClearSeries();
    void ClearClick();
    void JvCheckBox1Click();
    void JvColorButton1Change();
    void SpinEdit1Change();
    void RadioButton10Click();
    void RadioButton15Click();
    void RadioButton8Click();
    void RadioButton18Click();
    void RadioButton19Click();
    void RadioButton20Click();
    void CheckBox1Click();
    void SaveSeriesClick();
    void OpenSeriesClick();
    void SpeedButton2Click();
    void ReplotStore();

    // ---- device control and parameters (control/)
    void SendModeCommand();
    void WriteModeReport();
    void RDgrClick();
    void RDparClick();
    void RadioButton12Click();
    void ListBox1Click();
    void LoadCatalogue();
    void BuildParamPanel();
    void ParseParamRX();
    void ZCEditClick();
    void Edit2Click();
    void ComboBox1Change();
    void JvValidateEdit1Change();
    void Button1Click();
    void WriteParamReport();
    // ---- catalogue and parameter panel (control/Catalogue.cpp)
    // The catalogue being read; set only while LoadCatalogue runs.
    const Catalogue* CatalogIni = nullptr;
    // Sections already reported as cut to 19 rows, so the operator hears it once a run.
    std::array<bool, 5> CatalogCutReported{};

    // The report buffer of the running reader (valid inside hand-off steps).
    const uint8_t* Report() const;
    int BytesRead() const;
    // TEST SEAM shared by every subsystem's tests: while not empty, Report()
    // and BytesRead() give these bytes (padded to at least 68) instead of the
    // reader's, so decoders can be driven without a reader thread. Use
    // InjectReport(bytes) then call WordFrameRX()/ParseParamRX()/SortingDataRX().
    QByteArray InjectedReport;
    int InjectedBytesRead = 0;
    void InjectReport(const QByteArray& bytes) {
        InjectedReport = bytes.leftJustified(std::max<qsizetype>(68, bytes.size()), '\0');
        InjectedBytesRead = int(bytes.size());
    }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildReceivePage();
    void BuildParametersPage();
    void BuildSettingsPage();
    void BuildTransferPage();
    void BuildAboutPage();
    // Each subsystem binds the events of the controls it owns.
    void ConnectDevice();
    void ConnectReception();
    void ConnectAcquisition();
    void ConnectControl();
};

// The one main window while it exists.
extern TForm1* Form1;

} // namespace korvalen
