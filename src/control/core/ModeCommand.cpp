#include "control/core/ModeCommand.h"

#include "analysis/core/SampleRate.h"

#include <cmath>

namespace korvalen {

void BuildModeCommand(ModeCmdBytes& ModeCmd, bool rdgr, bool rdpar, bool radio15, bool radio16,
                      bool radio12, bool radio13, bool radio14, const ChVarArray& ChVar) {
    ModeCmd[0] = ModeCommandId;
    ModeCmd[1] = uint8_t((rdgr ? 1 : 0) | (rdpar ? 2 : 0));
    ModeCmd[2] = 0;
    if (radio15) ModeCmd[2] = 1;
    if (radio16) ModeCmd[2] = 6;
    // The clock byte is not cleared first: with no clock button checked the
    // device keeps getting the clock it had.
    if (radio12) ModeCmd[3] = Clock200us;
    if (radio13) ModeCmd[3] = Clock400us;
    if (radio14) ModeCmd[3] = Clock1ms;
    for (int k = 1; k <= 6; ++k)
        ModeCmd[3 + k] = ChVar[k];
    ModeCmd[10] = CommandEndMarker;
}

std::optional<std::chrono::nanoseconds> SampleClock(const ModeCmdBytes& ModeCmd) {
    // One table of clock codes for the spectrum and for this.
    const double hz = ClockSampleRateHz(ModeCmd[3]);
    if (hz <= 0) return std::nullopt;
    return std::chrono::nanoseconds(std::llround(1e9 / hz));
}

std::optional<std::chrono::nanoseconds> ExpectedReportInterval(const ModeCmdBytes& ModeCmd) {
    const std::optional<std::chrono::nanoseconds> clock = SampleClock(ModeCmd);
    if (!clock) return std::nullopt;
    switch (ModeCmd[2]) {
    case 1:
        return 64 * *clock;
    case 6:
        return 5 * *clock;
    default:
        return std::nullopt;
    }
}

} // namespace korvalen
