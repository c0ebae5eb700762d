/*
 * Turns the operator's choices into output reports and decodes incoming parameter reports, with
 * vars_ as the state they share. Both sending paths take the selected device afresh, size the
 * report by that device's output length and hand it to output_. The mode command stays in
 * vars_.ModeCmd between calls, so a stop works on the last one built. The Choose methods only note
 * what is pending, and WriteParamReport sends it.
 */
#include "control/engine/DeviceControl.h"

#include "control/core/ModeCommand.h"
#include "control/core/ParamDecode.h"

namespace korvalen {

DeviceControl::DeviceControl(ControlOutput* output, QObject* parent)
    : QObject(parent), output_(output) {}

int DeviceControl::SendModeCommand(const ModeSwitches& s) {
    if (!output_->Receiving()) return 0;
    BuildModeCommand(vars_.ModeCmd, s.rdgr, s.rdpar, s.byteLayout, !s.byteLayout, s.clock200us,
                     s.clock400us, s.clock1ms, vars_.ChVar);
    return WriteModeReport();
}

int DeviceControl::WriteModeReport() {
    const HidDevicePtr dev = output_->TakeSelectedDevice();
    if (!dev) return 0;
    const std::vector<uint8_t> report =
        ModeCommandReport(vars_.ModeCmd, dev->GetCaps().OutputReportByteLength);
    // The line shows the report ID even when nothing goes out.
    return output_->WriteAndLog(report.empty() ? vars_.ModeCmd.data() : report.data(),
                                int(report.size()));
}

// Unlike SendModeCommand this does not ask Receiving(), so the stop goes out even when reception
// is already off.
void DeviceControl::SendStopCommand() {
    BuildStopCommand(vars_.ModeCmd);
    WriteModeReport();
}

void DeviceControl::SetChannelVariable(int channel, int item) {
    korvalen::SetChannelVariable(vars_.ChVar, channel, item);
}

void DeviceControl::ParseParamRX(const uint8_t* report, int bytes) {
    // A report too short for the catalogue's positions is counted, and the
    // panel keeps showing what the device last said in full.
    if (DecodeParamReport(report, bytes, vars_)) emit ParamsDecoded();
}

void DeviceControl::ApplyCatalogue(const Catalogue& catalogue) {
    korvalen::ApplyCatalogue(catalogue, vars_);
}

// Choosing row 3 leaves Setting 3 and Coefficient 0. The zero replaces the NothingPending that the
// last write left there.
void DeviceControl::ChooseSetting(int row) {
    vars_.ParSetIdx = uint8_t(row);
    vars_.ParCoefIdx = 0;
}

void DeviceControl::ChooseCoefficient(int row) {
    vars_.ParCoefIdx = uint8_t(row);
    vars_.ParSetIdx = 0;
}

bool DeviceControl::WriteParamReport(const EditorValue& value) {
    const HidDevicePtr dev = output_->TakeSelectedDevice();
    if (!dev) return false;
    const ParamWriteBytes frame =
        BuildParamWrite(vars_.ParModeSel, vars_.ParSetIdx, vars_.ParCoefIdx, value);
    const std::vector<uint8_t> report =
        ParamWriteReport(frame, dev->GetCaps().OutputReportByteLength);
    output_->WriteAndLog(report.empty() ? frame.data() : report.data(), int(report.size()));
    // Reached whatever count WriteAndLog returned: true means a device was selected, not that it
    // took the bytes.
    vars_.ParCoefIdx = NothingPending;
    vars_.ParSetIdx = NothingPending;
    vars_.ParModeSel = NothingPending;
    return true;
}

} // namespace korvalen
