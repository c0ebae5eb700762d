#pragma once
// Reception in the window: the Read and Esc buttons, the reader's start and
// stop, and the "Передача" page with the report history, the raw report
// entry and its Write and Save buttons.

#include "common/core/ReportTime.h"
#include "control/engine/DeviceControl.h"
#include "device/backend/HidController.h"
#include "widgets/Dialogs.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace korvalen {

class FrameGate;
class HistoryModel;
class Reception;
class Session;
class THistoryView;
class TSpeedButton;

class ReceptionPart : public QObject {
    Q_OBJECT
public:
    ReceptionPart(Session* session, QWidget* dialogParent);

    Reception& Engine() { return *engine_; }
    HistoryModel* History() const;
    QWidget* TransferPage() const { return page_; }
    TSpeedButton* ReadButton() const { return Read; }
    TSpeedButton* EscButton() const { return Esc; }
    bool Receiving() const;

    // The 64 byte boxes are made once, when the window is first shown.
    void BuildByteGrid();
    bool GridBuilt() const { return ByteEdits[0] != nullptr; }
    const std::array<QLineEdit*, 64>& ByteBoxes() const { return ByteEdits; }

    // Handlers.
    void ReadClick();
    void RunReadUSB();
    void EscClick();
    void WriteClick();
    void SaveClick();
    // Ends reception for good before devices or the window go away; no stop
    // command, as the device may be gone already.
    void EndReception();
    // Selection steps of the device part.
    void SelectionStarting();
    void DeviceSelected(const HidDevicePtr& dev);
    // The acquisition counters were reset: the loss count starts again too.
    void Cleared();

    // Text of status panel 3: the counts of reports reception could not use.
    QString CountersText();
    // Panel 3 as the counts and the notices now stand.
    void ShowCounters();
    // The mode command a start sends, as the control part's switches stand.
    void SetCommandSource(std::function<ModeSwitches()> source) {
        commandSource_ = std::move(source);
    }
    // A message of another part for panel 3, shown before the counts while
    // it is not empty (the sample store is full, say).
    void AddNotice(std::function<QString()> text);
    // "Приём: статистика…" on the chart's menu.
    void ExtendChartMenu(QMenu* menu);
    // A mode command went out: pauses are measured against the pace it
    // asked for.
    void FollowSampleClock();
    // The interval between stream reports at that pace, when known.
    std::optional<ReportTime> ExpectedInterval() const;
    void ShowTiming();

signals:
    // Read was released: the device is to be told to stop while the reader
    // still takes what is on its way.
    void Stopping();
    // A reader was started on the selected device.
    void Started();
    // The device list may (not) be used: a reader holds one of its devices.
    void ListEnabled(bool on);
    void StatusText(int panel, const QString& text);
    // The whole story behind a panel's short text.
    void StatusToolTip(int panel, const QString& text);

private:
    void BuildPage();
    // Panel 3's tool tip: everything the panel says, one item a line (a
    // narrow panel cuts its text), and the reader's priority.
    void ShowCountersToolTip();
    // The reader's scheduling class, for the operator.
    void ShowPriority();
    // Widens the history's column to the longest of the lines first..last.
    void FitHistoryWidth(int first, int last);

    Session* session_;
    Reception* engine_;
    QWidget* dialogParent_;
    FrameGate* countersGate_;
    std::function<ModeSwitches()> commandSource_;
    std::vector<std::function<QString()>> notices_;
    QString countersShown_;
    QString priorityShown_;
    QString priorityToolTip_;
    QWidget* page_ = nullptr;
    TSpeedButton* Read;
    TSpeedButton* Esc;
    THistoryView* HistoryListBox = nullptr;
    int widestLine_ = 0; // characters of the longest history line
    QLineEdit* ReportID = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Write = nullptr;
    QPushButton* Save = nullptr;
    QGroupBox* JvGroupBox9 = nullptr;
    QCheckBox* OutListBoxEn = nullptr;
    std::array<QLineEdit*, 64> ByteEdits{};
    TFileDialog SaveDialog1{TFileDialog::Save, QStringLiteral("SaveDialog1")};
};

} // namespace korvalen
