#pragma once
// The main window. It builds the pages, creates the parts of the console and
// connects them; every control and every handler belongs to a part.

#include <QWidget>

class QFrame;
class QTabWidget;

namespace korvalen {

class AcquisitionPart;
class ChartTrigger;
class ControlPart;
class DevicePart;
class HidController;
class ReceptionPart;
class Session;
class SpectrumView;
class TStatusBar;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the controller, whose first scan runs once the
    // event loop does.
    explicit TForm1(HidController* hidCtl, QWidget* parent = nullptr);
    ~TForm1() override;

    Session& session() const { return *session_; }
    DevicePart& Devices() const { return *device_; }
    ReceptionPart& Reception() const { return *reception_; }
    AcquisitionPart& Acquisition() const { return *acquisition_; }
    SpectrumView& Spectrum() const { return *spectrum_; }
    ChartTrigger& Trigger() const { return *trigger_; }
    ControlPart& Control() const { return *control_; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormActivate();
    void BuildFrame();
    void BuildReceivePage();
    void ConnectParts();

    Session* session_;
    DevicePart* device_;
    ReceptionPart* reception_;
    AcquisitionPart* acquisition_;
    SpectrumView* spectrum_ = nullptr;
    ChartTrigger* trigger_ = nullptr;
    ControlPart* control_;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "Прием"
    TStatusBar* StatusBar1 = nullptr;
    QFrame* Panel1 = nullptr;
    QTabWidget* JvPageControl1 = nullptr;
    bool activated_ = false;
};

} // namespace korvalen
