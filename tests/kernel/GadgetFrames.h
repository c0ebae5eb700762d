#pragma once
// The numbered stream frames of the throughput check, known to the device
// side that sends them and to the check that counts them: frame k is the
// simulator's 16-bit frame of samples 5k .. 5k + 4 with k's low byte in
// byte 1, so each frame is told apart from its neighbours by its content.

#include "device/core/SimulatorModel.h"

namespace korvalen::kernel {

inline SimReport NumberedFrame(uint64_t k) {
    SimReport report;
    BuildSimWordFrame(report, {0, 1, 2, 3, 4, 5}, k * SimWordSamples, uint8_t(k));
    return report;
}

} // namespace korvalen::kernel
