#pragma once
// The parameter panel: the bands of rows built from the catalogue, their
// refresh from the device's parameter reports, and the editor strip that
// writes a Setting, a Coefficient or the mode.

#include "control/core/ControlVars.h"

#include <QObject>
#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QWidget;

namespace korvalen {

class DeviceControl;
class FrameGate;
class TClickEdit;
class TScrollMax;
class TScrollMaxBand;
class TValidateEdit;
struct Catalogue;

class ParamPanel : public QObject {
    Q_OBJECT
public:
    ParamPanel(DeviceControl* engine, QWidget* dialogParent, QObject* parent);

    // The bands go below what the splitter already holds, the editor strip
    // at the foot of the page.
    void Build(QSplitter* splitter, QWidget* page);
    // No message box may open any more.
    void SetClosing() { closing_ = true; }

    // Rows for the catalogue read from path (named when a section is cut).
    void BuildParamPanel(const Catalogue& catalogue, const QString& path);
    // Shows the newest parameter report: the count and the bands that were
    // expanded when reports came. Runs at most once per screen frame.
    void ParseParamRX();
    // Shows the newest parameter report now if it waits for the next screen
    // frame (a test that looks at once).
    void FlushFrame();
    // The count a waiting refresh would show has been reset.
    void Cleared();

    // Handlers.
    void ZCEditClick();
    void Edit2Click();
    void ComboBox1Change();
    void JvValidateEdit1Change();
    // The editor refused a key: the operator sees what the row takes.
    void EntryRefused();
    void Button1Click();
    void WriteParamReport();

    // Rows as built from the last catalogue (slot 0 the template).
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
    // What the value editor takes, for the row it was opened on.
    QString EditorRule() const;

    DeviceControl* engine_;
    QWidget* dialogParent_;
    bool closing_ = false;
    FrameGate* panelGate_;
    // Bands (bit k for SMB[k]) expanded when a report came since the panel
    // was last refreshed.
    unsigned bandsDue_ = 0;
    // Sections already reported as cut to 19 rows, so the operator hears it once a run.
    std::array<bool, 5> CatalogCutReported{};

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
    QLabel* EntryNote = nullptr;
    QTimer* noteTimer_ = nullptr;
    // A key of the entry was refused: what the editor shows is not what was
    // typed, so it is not sent until the operator changes it.
    bool entryRefused_ = false;

    std::array<TValidateEdit*, RowSlots> ViewEdits{};
    std::array<QLineEdit*, RowSlots> SignalEdits{};
    std::array<QLineEdit*, RowSlots> AlarmEdits{};
    std::array<TValidateEdit*, RowSlots> CoefEdits{};
    std::array<TValidateEdit*, RowSlots> SettingEdits{};
};

} // namespace korvalen
