#pragma once
// Device control without a screen: the mode command, the parameter reports
// decoded into the parameter state, and the parameter write. The window's
// control part and the command-line tool both drive it; every report goes
// out through its output (the session), so the history shows it.

#include "control/core/Catalogue.h"
#include "control/core/ControlVars.h"
#include "control/core/ParamWrite.h"
#include "control/engine/ControlOutput.h"

#include <QObject>

namespace korvalen {

// The operator's choices the mode command is built from.
struct ModeSwitches {
    bool rdgr = false;       // stream data requested
    bool rdpar = false;      // parameter reports requested
    bool byteLayout = false; // 8-bit single variable, else six 16-bit ones
    bool clock200us = false, clock400us = false, clock1ms = true;
};

class DeviceControl : public QObject {
    Q_OBJECT
public:
    // Every report goes out through `output`, which outlives this object.
    explicit DeviceControl(ControlOutput* output, QObject* parent = nullptr);

    ControlVars& Vars() { return vars_; }
    const ControlVars& Vars() const { return vars_; }

    // Rebuilds the mode command and sends it, only while reception is on.
    // Returns the bytes the device took (0 when nothing went out).
    int SendModeCommand(const ModeSwitches& switches);
    // Sends the command as it stands; returns the bytes the device took.
    int WriteModeReport();
    // The last command with its requests cleared: the device stops sending.
    void SendStopCommand();

    // Variable at list index `item` goes to channel 1..6.
    void SetChannelVariable(int channel, int item);

    // The receiver of parameter reports (ID 4).
    void ParseParamRX(const uint8_t* report, int bytes);
    void ResetParamCount() { vars_.ParamRxCount = 0; }

    // Row counts and report positions from a loaded catalogue.
    void ApplyCatalogue(const Catalogue& catalogue);

    // What the next parameter write carries: Setting row `row` (the
    // Coefficient field then names none), Coefficient row `row` (the Setting
    // field names none), or mode 1 (working) or 2 (setup).
    void ChooseSetting(int row);
    void ChooseCoefficient(int row);
    void ChooseMode(uint8_t mode) { vars_.ParModeSel = mode; }

    // Sends the pending Setting, Coefficient or mode with the editor's value,
    // then forgets what was pending.
    // False when no device is selected: nothing is sent and nothing forgotten.
    bool WriteParamReport(const EditorValue& value);

signals:
    // A parameter report has been decoded into Vars().
    void ParamsDecoded();

private:
    ControlOutput* output_;
    ControlVars vars_;
};

} // namespace korvalen
