#pragma once
// Device control in the window: the data and parameter request buttons, the
// clock choice, the variable list, the parameter panel built from the
// catalogue with its editor strip, and the reports they send.

#include "control/engine/DeviceControl.h"
#include "control/core/ControlVars.h"
#include "device/backend/HidController.h"

#include <QObject>
#include <QVector>
#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QWidget;

namespace korvalen {

class DeviceControl;
class FrameGate;
class Session;
class TClickEdit;
class TListBox;
class TScrollMax;
class TScrollMaxBand;
class TSpeedButton;
class TValidateEdit;
struct Catalogue;

class ControlPart : public QObject {
    Q_OBJECT
public:
    // What control asks of the chart side: the packet layout in force, the
    // channels a chosen variable goes to, and their series titles.
    struct ChartLinks {
        std::function<bool()> byteLayout;
        std::function<QVector<int>()> chosenChannels;
        std::function<void(int channel, const QString& title)> setSeriesTitle;
    };

    ControlPart(Session* session, QWidget* dialogParent);

    DeviceControl& Engine() { return *engine_; }
    void SetChartLinks(ChartLinks links) { chart_ = std::move(links); }
    // Toolbar buttons in their order: data request, parameter request.
    QVector<TSpeedButton*> ToolButtons() const;
    // The variable list and parameter bands over the chart settings, and the
    // clock group of the settings page.
    void BuildParameterPanel(QWidget* page);
    void BuildClockGroup(QWidget* page);

    // Where the catalogue is read and dated; by default where FindCatalogue
    // finds it, as korvalen-cli does.
    QString CatalogPath;
    // The window is going away: a load only dates the file, and no message
    // box may open any more.
    void SetClosing() { closing_ = true; }

    // The mode command's switches as the controls stand.
    ModeSwitches Switches() const;

    // Handlers.
    void SendModeCommand();
    void WriteModeReport();
    void RDgrClick();
    void RDparClick();
    void RadioButton12Click();
    void ListBox1Click();
    void LoadCatalogue();
    void BuildParamPanel(const Catalogue& catalogue);
    // Shows the newest parameter report: the count and the bands that were
    // expanded when reports came. Runs at most once per screen frame.
    void ParseParamRX();
    // Shows the newest parameter report now if it waits for the next screen
    // frame (a test that looks at once).
    void FlushFrame();
    void ZCEditClick();
    void Edit2Click();
    void ComboBox1Change();
    void JvValidateEdit1Change();
    void Button1Click();
    void WriteParamReport();
    // Read is being released: both requests go up.
    void ReceptionStopping();
    // The acquisition counters were reset.
    void Cleared();

    // Rows of the panel as built from the last catalogue (slot 0 the template).
    const std::array<TValidateEdit*, RowSlots>& ViewRows() const { return ViewEdits; }
    const std::array<QLineEdit*, RowSlots>& SignalRows() const { return SignalEdits; }
    const std::array<QLineEdit*, RowSlots>& AlarmRows() const { return AlarmEdits; }
    const std::array<TValidateEdit*, RowSlots>& CoefRows() const { return CoefEdits; }
    const std::array<TValidateEdit*, RowSlots>& SettingRows() const { return SettingEdits; }

signals:
    void StatusText(int panel, const QString& text);

private:
    void ConnectPanel();
    void ParamsArrived();

    DeviceControl* engine_;
    QWidget* dialogParent_;
    ChartLinks chart_;
    bool closing_ = false;
    FrameGate* panelGate_;
    // Bands (bit k for SMB[k]) expanded when a report came since the panel
    // was last refreshed.
    unsigned bandsDue_ = 0;
    // Sections already reported as cut to 19 rows, so the operator hears it once a run.
    std::array<bool, 5> CatalogCutReported{};

    TSpeedButton* RDgr;
    TSpeedButton* RDpar;
    QRadioButton* RadioButton12 = nullptr; // " 200мкс"
    QRadioButton* RadioButton13 = nullptr; // "400мкс"
    QRadioButton* RadioButton14 = nullptr; // "1мс"

    QFrame* JvPanel1 = nullptr;
    TListBox* ListBox1 = nullptr;
    QSplitter* JvNetscapeSplitter1 = nullptr;
    TScrollMax* JvScrollMax2 = nullptr;
    std::array<TScrollMaxBand*, 7> SMB{}; // SMB[1]..SMB[6]
    TClickEdit* Edit2 = nullptr;
    QLabel* Lp1 = nullptr;
    TValidateEdit* VEdit1 = nullptr;
    QLineEdit* StEdit = nullptr;
    QFrame* JvPanel2 = nullptr;
    TValidateEdit* JvValidateEdit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;

    std::array<TValidateEdit*, RowSlots> ViewEdits{};
    std::array<QLineEdit*, RowSlots> SignalEdits{};
    std::array<QLineEdit*, RowSlots> AlarmEdits{};
    std::array<TValidateEdit*, RowSlots> CoefEdits{};
    std::array<TValidateEdit*, RowSlots> SettingEdits{};
};

} // namespace korvalen
