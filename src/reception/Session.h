#pragma once
// The device the operator means and the one road by which output reports go
// to it. Every write, whichever part makes it, goes through WriteAndLog so
// that the history shows each report exactly as the device took it.

#include "device/backend/HidController.h"

#include <QObject>
#include <functional>

namespace korvalen {

class HistoryModel;

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);

    // Says which device is selected now: the device list in the window, a
    // fixed device in the command-line tool.
    void SetSelector(std::function<HidDevicePtr()> selector) { selector_ = std::move(selector); }
    // CurDevice taken afresh from the selector; null when nothing is selected.
    HidDevicePtr TakeSelectedDevice();
    HidDevicePtr CurDevice() const { return current_; }
    void ForgetDevice() { current_.reset(); }

    // Whether the operator's reception switch is on.
    void SetReceivingProbe(std::function<bool()> probe) { receiving_ = std::move(probe); }
    bool Receiving() const { return receiving_ && receiving_(); }

    HistoryModel* History() const { return history_; }

    // Writes count bytes of report (byte 0 the report ID) to the selected
    // device and logs the W-line of what the device took. A count of 0
    // writes nothing and logs the report ID alone, as a failed write does.
    void WriteAndLog(const uint8_t* report, int count);
    void AppendWLine(const uint8_t* report, int written);

signals:
    // A report went out (or was refused) and its line is in the history.
    void Written(int bytesTaken);

private:
    std::function<HidDevicePtr()> selector_;
    std::function<bool()> receiving_;
    HidDevicePtr current_;
    HistoryModel* history_;
};

} // namespace korvalen
