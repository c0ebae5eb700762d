/*
 * Checks how the channel gains are swapped for a fixed preset and brought back, and how typed text
 * becomes a gain. Applying the preset first keeps the gains in force in KySaved, and the way back
 * reads that copy instead of Ky, so Ky must be set before the switch.
 */
#include "acquisition/core/ChartSettingsCore.h"

#include <gtest/gtest.h>
#include <memory>

using namespace korvalen;

namespace {

TEST(GainPresets, ByteLayoutPresetAndBack) {
    auto acq = std::make_unique<AcquisitionVars>();
    const ChannelGains shown = ApplyBytePreset(*acq);
    const ChannelGains preset{0, 64, 60, 56, 52, 48, 44};
    for (int c = 1; c <= ChannelCount; ++c) {
        EXPECT_EQ(shown[c], preset[c]);
        EXPECT_EQ(acq->Ky[c], preset[c]);
        EXPECT_EQ(acq->KySaved[c], 1);
    }
    const ChannelGains back = SavedGains(*acq);
    for (int c = 1; c <= ChannelCount; ++c)
        EXPECT_EQ(back[c], 1);
}

TEST(GainPresets, RestoresGainsInForceBeforeTheSwitchNotLaterEdits) {
    auto acq = std::make_unique<AcquisitionVars>();
    acq->Ky = {0, 3, 4, 5, 6, 7, 8};
    ApplyBytePreset(*acq);
    acq->Ky[1] = 10; // edited while the 8-bit layout is on
    const ChannelGains back = SavedGains(*acq);
    EXPECT_EQ(back, (ChannelGains{0, 3, 4, 5, 6, 7, 8}));
}

// The text is read as a signed 32-bit whole number and cut to 16 bits: 70000 gives 70000 - 65536 =
// 4464. Text outside that range gives 0, so -2147483649 does not become 65535.
TEST(SpinText, GainFromText) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"1", 1},
        {"100", 100},
        {" 7 ", 7},
        {"+5", 5},
        {"-1", 65535},
        {"65536", 0},
        {"70000", 4464},
        {"", 0},
        {"abc", 0},
        {"1.5", 0},
        {"0x10", 0},
        {"12a", 0},
        {"2147483647", 65535},
        {"2147483648", 0},
        {"-2147483648", 0},
        {"-2147483649", 0},
    };
    for (const auto& [text, gain] : cases)
        EXPECT_EQ(SpinTextToGain(QString::fromLatin1(text)), gain) << '"' << text << '"';
}

} // namespace
