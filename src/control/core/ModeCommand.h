#pragma once
// Output report ID 1, the mode command: what the device is to send while
// reception is on.

#include "control/core/ReportFrame.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {

using ModeCmdBytes = std::array<uint8_t, CommandBytes>;
using ChVarArray = std::array<uint8_t, 7>; // channels 1..6, slot 0 unused

constexpr uint8_t ModeCommandId = 1;

// The clock codes of byte 3: the time between samples asked of the device.
constexpr uint8_t Clock1ms = 1;
constexpr uint8_t Clock200us = 2;
constexpr uint8_t Clock400us = 4;

// Rebuilds the command from the window's choices: the request buttons RDgr and
// RDpar, the packet radio buttons 15 (8-bit) and 16 (16-bit), the clock radio
// buttons 12 (200 us), 13 (400 us) and 14 (1 ms), and the channel variables.
// The clock byte keeps its value when no clock button is checked.
void BuildModeCommand(ModeCmdBytes& ModeCmd, bool rdgr, bool rdpar, bool radio15, bool radio16,
                      bool radio12, bool radio13, bool radio14, const ChVarArray& ChVar);

// The variable at list index itemIndex goes to channel 1..6; the device takes
// one byte, so the index is sent as its low 8 bits. Other channels: no effect.
inline void SetChannelVariable(ChVarArray& ChVar, int channel, int itemIndex) {
    if (channel >= 1 && channel <= 6) ChVar[channel] = uint8_t(itemIndex);
}

// The sample clock this command asks for: 200 us, 400 us or 1 ms; unset for
// a clock byte this program never sends.
std::optional<std::chrono::nanoseconds> SampleClock(const ModeCmdBytes& ModeCmd);

// How often the device sends a stream report under this command: the
// samples one report carries (64 in the 8-bit layout, 5 per channel in the
// 16-bit one) times the sample clock. Unset when the command names no layout
// or no clock this program knows.
std::optional<std::chrono::nanoseconds> ExpectedReportInterval(const ModeCmdBytes& ModeCmd);

// The last command with both requests cleared.
inline void BuildStopCommand(ModeCmdBytes& ModeCmd) {
    ModeCmd[1] = 0;
}

// The bytes sent for an output report length L.
inline std::vector<uint8_t> ModeCommandReport(const ModeCmdBytes& ModeCmd, int outputLength) {
    return PadReport(ModeCmd.data(), CommandBytes, outputLength);
}

} // namespace korvalen
