#pragma once
// Working state shared by the window's subsystems. One instance lives as long
// as the main window; every handler reads and writes it on the main thread.
//
// Channel-indexed arrays are indexed 1..6 like the channel numbers the
// operator sees (slot 0 unused), so code reads as Ky[c] for channel c.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace korvalen {

constexpr int ChannelCount = 6;
constexpr uint32_t StoreSlots = 900002; // indices 0..900001 per channel
constexpr uint32_t StoreLimit = 900000; // a frame is admitted below this count
constexpr int RowSlots = 20;            // slot 0 is the design-time template

// The sample store: six channels of 900002 samples, one block allocated once.
class SampleStore {
public:
    SampleStore() : block_(new uint16_t[ChannelCount * StoreSlots]()) {}
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    // c = 1..6
    uint16_t* channel(int c) { return block_.get() + (c - 1) * StoreSlots; }
    const uint16_t* channel(int c) const { return block_.get() + (c - 1) * StoreSlots; }
    uint16_t& at(int c, uint32_t i) { return channel(c)[i]; }
    uint16_t at(int c, uint32_t i) const { return channel(c)[i]; }

private:
    std::unique_ptr<uint16_t[]> block_;
};

// Acquisition state.
struct AcquisitionVars {
    SampleStore ChData;
    uint32_t StoreCount = 0;
    uint32_t FrameCount = 0;
    // Stream reports too short for their layout, received and not decoded.
    uint32_t ShortFrames = 0;
    uint32_t PlotX = 0;
    uint16_t PlotPage = 0;
    std::array<uint16_t, ChannelCount + 1> Ky{0, 1, 1, 1, 1, 1, 1};
    std::array<uint16_t, ChannelCount + 1> KySaved{0, 1, 1, 1, 1, 1, 1};
    uint16_t YShift = 2048;
};

// Device control and parameter state.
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

struct Varunit {
    AcquisitionVars acq;
    ControlVars ctl;
};

// Reports received but not decoded because they were shorter than their
// layout: shown beside the reception's loss count.
inline uint32_t ShortReportCount(const Varunit& v) {
    return v.acq.ShortFrames + v.ctl.ShortParamReports;
}

} // namespace korvalen
