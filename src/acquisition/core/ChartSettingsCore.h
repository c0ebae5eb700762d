#pragma once
// Gain rules of the chart settings: the 8-bit packet presets and the gains put
// aside while they are in force, and the reading of a gain spin edit.

#include "acquisition/core/SampleStore.h"

#include <QString>
#include <array>
#include <cstdint>

namespace korvalen {

using ChannelGains = std::array<uint16_t, ChannelCount + 1>; // index 1..6

// Gains of the 8-bit packet layout, channels 1..6.
constexpr ChannelGains BytePresetGains{0, 64, 60, 56, 52, 48, 44};

// Switch to the 8-bit layout: put each gain aside in KySaved, then take the
// preset. Returns the values to show in the six spin edits.
ChannelGains ApplyBytePreset(AcquisitionVars& acq);

// Switch back to the 16-bit layout: the values to show in the six spin edits.
// Ky follows through the spin edits' change handler.
ChannelGains SavedGains(const AcquisitionVars& acq);

// The gain a spin edit's text stands for: a decimal integer (surrounding blanks
// and a sign allowed) taken modulo 65536; any other text counts as 0.
uint16_t SpinTextToGain(const QString& text);

} // namespace korvalen
