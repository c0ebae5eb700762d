#pragma once
// The chart settings: gains and channel switches, colours, the drawing
// style, the Y range, the time axis, and the packet layout with its gain
// presets.

#include "acquisition/core/BlockPlot.h"

#include <QObject>
#include <QVector>
#include <array>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace korvalen {

class Acquisition;
class Session;
class TChart;
class TColorButton;

class ChartSettings : public QObject {
    Q_OBJECT
public:
    // The packet buttons show the session's layout and change it.
    ChartSettings(Session* session, TChart* chart, QObject* parent);

    // The groups under the parameter panel and on the settings page.
    void BuildParameterGroups(QWidget* page);
    void BuildSettingsGroups(QWidget* page);

    // Channels whose colour selector is on: the ones a chosen variable goes to.
    QVector<int> ChosenChannels() const;
    // Channels switched on.
    ChannelFlags ChannelsOn() const;
    bool ByteLayout() const;
    // Checks the packet button of that layout, which runs its handler at
    // once (clear, gains, mode command); checking the one already checked
    // does nothing.
    void ChooseLayout(bool byteLayout);

    // Handlers.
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

signals:
    // A change of the packet layout starts on a cleared chart and store.
    void ClearNeeded();
    // The packet layout changed: the device must be told.
    void LayoutChanged();

private:
    Session* session_;
    Acquisition* engine_;
    TChart* Chart1;

    QGroupBox* GroupKy = nullptr;
    QGroupBox* GroupColor = nullptr;
    QGroupBox* GroupView = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    std::array<QSpinBox*, ChannelCount + 1> SpinEdit{};
    std::array<QCheckBox*, ChannelCount + 1> JvCheckBox{};
    std::array<QRadioButton*, ChannelCount + 1> ChannelRadio{}; // RadioButton1..5, RadioButton17
    std::array<TColorButton*, ChannelCount + 1> JvColorButton{};
    std::array<QCheckBox*, ChannelCount + 1> CheckBox{};
    QRadioButton* RadioButton18 = nullptr; // "Линия"
    QRadioButton* RadioButton20 = nullptr; // "   3D"
    QRadioButton* RadioButton19 = nullptr; // "Точки"
    QRadioButton* RadioButton6 = nullptr;  // " 0...500n"
    QRadioButton* RadioButton7 = nullptr;  // " 0...Т"
    QRadioButton* RadioButton8 = nullptr;  // "1"
    QRadioButton* RadioButton9 = nullptr;  // "0,5"
    QRadioButton* RadioButton10 = nullptr; // "0...4096"
    QRadioButton* RadioButton11 = nullptr; // "+/- 2048"
    QRadioButton* RadioButton15 = nullptr; // " 1-переменная (8бит)"
    QRadioButton* RadioButton16 = nullptr; // " 6 переменных (16 бит)"
};

} // namespace korvalen
