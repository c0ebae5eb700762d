#pragma once
// Device control and parameter state: the mode command, the pending
// parameter write, and the decoded parameter report with its catalogue
// positions.

#include "common/core/Channels.h"

#include <QString>
#include <array>
#include <cstdint>

namespace korvalen {

constexpr int RowSlots = 20; // slot 0 is the design-time template

struct ControlVars {
    std::array<uint8_t, ChannelCount + 1> ChVar{0, 0, 1, 2, 3, 4, 5};
    std::array<uint8_t, 11> ModeCmd{0, 0, 5, 2, 0, 0, 0, 0, 0, 0, 85};
    uint8_t ParSetIdx = 170;
    uint8_t ParCoefIdx = 170;
    uint8_t ParModeSel = 170;
    uint16_t ParamRxCount = 0;
    // Parameter reports too short for the catalogue's layout, not decoded.
    uint32_t ShortParamReports = 0;

    int32_t ViewCount = 0, SignalCount = 0, AlarmCount = 0, CoefCount = 0, SettingCount = 0;
    int32_t PosView = 0, PosSignal = 0, PosAlarm = 0, PosCoef = 0, PosSetting = 0;

    QString ModeText;
    std::array<QString, 21> SignalText;
    std::array<QString, 21> AlarmText;
    std::array<uint16_t, 22> ViewValue{};
    std::array<uint16_t, 22> SettingValue{};
    std::array<float, 21> CoefValue{};
};

} // namespace korvalen
