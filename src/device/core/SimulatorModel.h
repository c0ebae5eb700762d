#pragma once
// What the built-in simulator sends and how it takes what it is sent: the
// waveforms of its variables, its stream and parameter reports, and its
// working parameters. Pure functions of their arguments, so the same sample
// number always gives the same value and tests need no device or clock.

#include <array>
#include <cstdint>

namespace korvalen {

// Every report of the simulator: report ID and 64 data bytes.
constexpr int SimReportLength = 65;
using SimReport = std::array<uint8_t, SimReportLength>;

constexpr uint8_t SimModeReportId = 1;
constexpr uint8_t SimParamWriteReportId = 2;
constexpr uint8_t SimStreamReportId = 3;
constexpr uint8_t SimParamReportId = 4;

// Mode command fields.
constexpr uint8_t SimRequestStream = 0x01;
constexpr uint8_t SimRequestParams = 0x02;
constexpr uint8_t SimLayoutByte = 1; // one variable, 64 eight-bit samples
constexpr uint8_t SimLayoutWord = 6; // six variables, five 16-bit samples each
constexpr int SimWordSamples = 5;
constexpr int SimByteSamples = 64;
constexpr int SimChannels = 6;

// A parameter write field holding this carries nothing.
constexpr uint8_t SimNoValue = 170;

// Where the simulator puts its parameters in report ID 4, counted in data
// bytes (data byte d is report byte d + 1). The example catalogue
// packaging/Korvalen.ini names the same positions and row counts
// (pVi, pSi, pAl, pKo, pZa); change both together.
namespace SimParamLayout {
constexpr int ModeByte = 0;
constexpr int PosView = 1;
constexpr int ViewRows = 4; // unsigned 16-bit, high byte first
constexpr int PosSignal = 9;
constexpr int SignalRows = 4; // 4-bit codes 1..5, high nibble first
constexpr int PosAlarm = 11;
constexpr int AlarmRows = 3; // 4-bit codes 1..3, high nibble first
constexpr int PosCoef = 13;
constexpr int CoefRows = 3; // IEEE single, low byte first
constexpr int PosSetting = 25;
constexpr int SettingRows = 3; // unsigned 16-bit, high byte first

static_assert(PosView + 2 * ViewRows <= PosSignal);
static_assert(PosSignal + (SignalRows + 1) / 2 <= PosAlarm);
static_assert(PosAlarm + (AlarmRows + 1) / 2 <= PosCoef);
static_assert(PosCoef + 4 * CoefRows <= PosSetting);
static_assert(PosSetting + 2 * SettingRows <= SimReportLength - 1);
} // namespace SimParamLayout

// The parameters the operator can change with a parameter write.
struct SimParameters {
    uint8_t mode = 1; // 1 working, 2 setup
    std::array<float, SimParamLayout::CoefRows> coef{1.5f, 0.25f, 10.0f};
    std::array<uint16_t, SimParamLayout::SettingRows> setting{250, 1000, 60};
};

// Sample n (counted from the start of the stream) of variable `variable` on
// channel `channel` (1..6), in 0..4095. Variables 0..5 are sine, triangle,
// square, sawtooth, noise and slow drift; higher numbers mix two of them. The
// channel shifts the phase so equal variables on two channels stay apart.
uint16_t SimSample(int variable, int channel, uint64_t n);

// A 16-bit stream frame: channel c carries variables[c - 1], samples
// firstSample .. firstSample + 4. `sequence` numbers the frame: its low byte
// goes to byte 1, the rest to bytes 62..64 (high byte first), which the
// decoder does not read, so a test can tell a lost or misplaced frame.
void BuildSimWordFrame(SimReport& report, const std::array<uint8_t, SimChannels>& variables,
                       uint64_t firstSample, uint32_t sequence);
// The sequence number of a 16-bit stream frame of at least SimReportLength bytes.
uint32_t SimFrameSequence(const uint8_t* report);
// An 8-bit stream frame: 64 samples of `variable` on channel 1, scaled to 0..255.
void BuildSimByteFrame(SimReport& report, uint8_t variable, uint64_t firstSample);

// A parameter report for the moment `seconds` after the simulator was made:
// the View values drift slowly, the signalling and alarm states change now
// and then; mode, coefficients and settings come from `params`.
void BuildSimParamReport(SimReport& report, const SimParameters& params, double seconds);

// Takes a parameter write report (buf[0] = 2) of `count` bytes into `params`.
// Fields the report does not reach, index bytes of 170 and rows the
// simulator does not have are left alone.
void ApplySimParamWrite(SimParameters& params, const uint8_t* buf, int count);

} // namespace korvalen
