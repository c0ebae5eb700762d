/*
 * Swaps channel gains for the 8-bit presets, gives back the saved ones, and reads a gain from
 * text.
 */
#include "acquisition/core/ChartSettingsCore.h"

#include <limits>

namespace korvalen {

// Call it once per switch: a second call would save the presets over the gains put aside.
ChannelGains ApplyBytePreset(AcquisitionVars& acq) {
    for (int c = 1; c <= ChannelCount; ++c) {
        acq.KySaved[c] = acq.Ky[c];
        acq.Ky[c] = BytePresetGains[c];
    }
    return BytePresetGains;
}

ChannelGains SavedGains(const AcquisitionVars& acq) {
    ChannelGains gains{};
    for (int c = 1; c <= ChannelCount; ++c)
        gains[c] = acq.KySaved[c];
    return gains;
}

uint16_t SpinTextToGain(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    // A spin edit's value is a 32-bit integer; a longer number is no number.
    if (!ok || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return 0;
    // Keeps the low 16 bits: 65537 gives 1 and -1 gives 65535.
    return static_cast<uint16_t>(static_cast<uint64_t>(value));
}

} // namespace korvalen
