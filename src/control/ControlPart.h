#pragma once
// Device control in the window: the data and parameter request buttons, the
// clock choice, the variable list and the mode command they make; the
// catalogue each device selection loads, for the list and the parameter panel.

#include "control/core/ControlVars.h"
#include "control/engine/DeviceControl.h"

#include <QObject>
#include <QVector>
#include <functional>

class QFrame;
class QRadioButton;
class QSplitter;
class QWidget;

namespace korvalen {

class DeviceControl;
class ParamPanel;
class Session;
class TListBox;
class TSpeedButton;

class ControlPart : public QObject {
    Q_OBJECT
public:
    // What control asks of the chart side: the channels a chosen variable
    // goes to, and their series titles.
    struct ChartLinks {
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
    void SetClosing();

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
    // Read is being released: both requests go up.
    void ReceptionStopping();
    // The acquisition counters were reset.
    void Cleared();

    // The bands of rows and the editor strip under the variable list.
    ParamPanel& Panel() const { return *panel_; }

signals:
    // The device was told (again) what to send and at what pace.
    void ModeCommandSent();
    void StatusText(int panel, const QString& text);

private:
    Session* session_;
    DeviceControl* engine_;
    QWidget* dialogParent_;
    ChartLinks chart_;
    bool closing_ = false;
    ParamPanel* panel_;

    TSpeedButton* RDgr;
    TSpeedButton* RDpar;
    QRadioButton* RadioButton12 = nullptr; // " 200мкс"
    QRadioButton* RadioButton13 = nullptr; // "400мкс"
    QRadioButton* RadioButton14 = nullptr; // "1мс"

    QFrame* JvPanel1 = nullptr;
    TListBox* ListBox1 = nullptr;
    QSplitter* JvNetscapeSplitter1 = nullptr;
};

} // namespace korvalen
