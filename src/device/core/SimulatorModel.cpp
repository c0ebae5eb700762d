/*
 * Produces the reports of a simulated device and applies the parameter writes sent to it. Samples
 * are computed from variable, channel and sample number alone, with noise taken from a seeded
 * hash, so the same arguments give the same frame again. The frame builders pack those samples as
 * 16-bit words or as bytes. The parameter report combines slowly changing readings, derived from
 * the time, with the values in SimParameters, so a write shows up in the next report built.
 * Nothing is stored between calls: sample numbers, sequence and time come from the caller.
 */
#include "device/core/SimulatorModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace korvalen {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr uint64_t NoiseSeed = 0x4b6f7276616c656eull;

// Periods in samples, chosen so one 501-sample block shows between a quarter
// cycle (drift) and four cycles (square) and no two shapes line up.
constexpr uint64_t SinePeriod = 250;
constexpr uint64_t TrianglePeriod = 167;
constexpr uint64_t SquarePeriod = 125;
constexpr uint64_t SawPeriod = 200;
constexpr uint64_t DriftPeriod = 6000;

uint64_t Mix(uint64_t x) {
    // splitmix64 finaliser: cheap, well spread, and the same on every run.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The nesting makes the order of the arguments matter. `a` separates the users from each other: 4
// and 5 for the waves, 10 and 20 for the state codes.
uint64_t Hash(uint64_t a, uint64_t b, uint64_t c) {
    return Mix(NoiseSeed ^ Mix(a ^ Mix(b ^ Mix(c))));
}

// Position within the period as 0 <= x < 1, channel c shifted by c-1 sixths.
double Phase(uint64_t n, int channel, uint64_t period) {
    // Needs channel >= 1, which SimSample ensures by clamping. Multiplying before dividing keeps
    // the fraction: channel 4 of the 250-sample sine is shifted by 750 / 6 = 125, half a period.
    const uint64_t shift = uint64_t(channel - 1) * period / SimChannels;
    // The remainder is taken in integers, so the phase stays exact however large n grows.
    return double((n + shift) % period) / double(period);
}

int BaseWave(int kind, int channel, uint64_t n) {
    switch (kind) {
    case 0:
        return int(std::lround(2048.0 + 1800.0 * std::sin(TwoPi * Phase(n, channel, SinePeriod))));
    case 1: {
        const double x = Phase(n, channel, TrianglePeriod);
        // Rises from -1 to 1 over the first half and falls back over the second; both branches
        // give 1 at x = 0.5, so there is no jump.
        const double tri = x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
        return int(std::lround(2048.0 + 1800.0 * tri));
    }
    case 2:
        return Phase(n, channel, SquarePeriod) < 0.5 ? 3500 : 600;
    case 3:
        return int(std::lround(200.0 + 3700.0 * Phase(n, channel, SawPeriod)));
    case 4:
        // Gives 548 to 3548, centred on 2048.
        return 548 + int(Hash(4, uint64_t(channel), n) % 3001);
    default: {
        const double slow = 1200.0 * std::sin(TwoPi * Phase(n, channel, DriftPeriod));
        // 0..60 less 30 gives a jitter of -30 to 30 around the slow sine.
        const int jitter = int(Hash(5, uint64_t(channel), n) % 61) - 30;
        return int(std::lround(2048.0 + slow)) + jitter;
    }
    }
}

void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutFloatLE(uint8_t* p, float f) {
    const uint32_t w = std::bit_cast<uint32_t>(f);
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(w >> (8 * k));
}

// Sine around `centre`, limited to what a 16-bit field can hold. 2300 with a swing of 20 and a
// period of 11 moves between 2280 and 2320 every 11 seconds.
uint16_t Slow(double seconds, double centre, double swing, double period, double phase) {
    const double v = centre + swing * std::sin(TwoPi * seconds / period + phase);
    return uint16_t(std::clamp(std::lround(v), 0L, 65535L));
}

// A state code 1..codes that holds for `hold` seconds and then may change.
uint8_t Occasional(uint64_t kind, int row, double seconds, double hold, int codes) {
    // Within one epoch the hash input doesn't change, so the code holds: with a hold of 5, seconds
    // 10 up to 15 are all epoch 2. Negative times count as 0, since they can't be converted to an
    // unsigned number.
    const uint64_t epoch = uint64_t(std::max(0.0, seconds) / hold);
    return uint8_t(1 + Hash(kind, uint64_t(row), epoch) % uint64_t(codes));
}

} // namespace

// Variables 0 to 5 are the plain shapes; any other number mixes two of them. The channel is
// clamped to the valid range, and the result always fits 12 bits.
uint16_t SimSample(int variable, int channel, uint64_t n) {
    channel = std::clamp(channel, 1, SimChannels);
    int v;
    if (variable >= 0 && variable < 6) {
        v = BaseWave(variable, channel, n);
    } else {
        // Two different shapes averaged, so the mix stays inside the range.
        const int u = variable < 0 ? -variable : variable;
        // For 7, a is 1 and b is (1 + 1 + 1) % 6 = 3. For 30 both would be 0, so b moves three
        // shapes on and becomes 3.
        const int a = u % 6;
        int b = (u / 6 + a + 1) % 6;
        if (b == a) b = (a + 3) % 6;
        v = (BaseWave(a, channel, n) + BaseWave(b, channel, n)) / 2;
    }
    return uint16_t(std::clamp(v, 0, 4095));
}

void BuildSimWordFrame(SimReport& report, const std::array<uint8_t, SimChannels>& variables,
                       uint64_t firstSample, uint32_t sequence) {
    report.fill(0);
    report[0] = SimStreamReportId;
    // The sequence is split: its low byte goes here and the upper three, highest first, at 62 to
    // 64. 0x01020304 puts 04 here and 01 02 03 there. The sample blocks lie between, ten bytes per
    // channel, the sixth ending at byte 61.
    report[1] = uint8_t(sequence);
    report[62] = uint8_t(sequence >> 24);
    report[63] = uint8_t(sequence >> 16);
    report[64] = uint8_t(sequence >> 8);
    for (int c = 1; c <= SimChannels; ++c)
        for (int s = 0; s < SimWordSamples; ++s)
            PutBE16(&report[2 + 10 * (c - 1) + 2 * s],
                    SimSample(variables[c - 1], c, firstSample + uint64_t(s)));
}

// Inverse of the split in BuildSimWordFrame; the two must change together. Reads up to byte 64, so
// the buffer needs at least 65 bytes.
uint32_t SimFrameSequence(const uint8_t* report) {
    return uint32_t(report[62]) << 24 | uint32_t(report[63]) << 16 | uint32_t(report[64]) << 8 |
           report[1];
}

// Carries channel 1 only and no sequence number. Dropping the low four bits brings 12-bit samples
// into a byte: 4095 becomes 255.
void BuildSimByteFrame(SimReport& report, uint8_t variable, uint64_t firstSample) {
    report[0] = SimStreamReportId;
    for (int s = 0; s < SimByteSamples; ++s)
        report[1 + s] = uint8_t(SimSample(variable, 1, firstSample + uint64_t(s)) >> 4);
}

void BuildSimParamReport(SimReport& report, const SimParameters& params, double seconds) {
    using namespace SimParamLayout;
    // The clearing is required, not just tidy: the state codes below are ORed into place and would
    // mix with those of an earlier report.
    report.fill(0);
    report[0] = SimParamReportId;
    // The layout positions count from the byte after the report ID.
    uint8_t* data = report.data() + 1;

    data[ModeByte] = params.mode;

    // Temperature, pressure, flow, mains voltage.
    const std::array<uint16_t, ViewRows> view{
        Slow(seconds, 230, 25, 40, 0.0), Slow(seconds, 1000, 40, 65, 1.0),
        Slow(seconds, 120, 15, 23, 2.0), Slow(seconds, 2300, 20, 11, 0.5)};
    for (int r = 0; r < ViewRows; ++r)
        PutBE16(data + PosView + 2 * r, view[r]);

    for (int r = 0; r < SignalRows; ++r) {
        const uint8_t code = Occasional(10, r, seconds, 5.0 + 2.0 * r, 5);
        // Two rows share a byte, the even one in the high half: codes 3 and 5 make 0x35. Codes
        // reach 5 at most, so they fit in four bits.
        data[PosSignal + r / 2] |= r % 2 == 0 ? uint8_t(code << 4) : code;
    }
    for (int r = 0; r < AlarmRows; ++r) {
        const uint8_t code = Occasional(20, r, seconds, 9.0 + 4.0 * r, 3);
        data[PosAlarm + r / 2] |= r % 2 == 0 ? uint8_t(code << 4) : code;
    }

    for (int r = 0; r < CoefRows; ++r)
        PutFloatLE(data + PosCoef + 4 * r, params.coef[r]);
    for (int r = 0; r < SettingRows; ++r)
        PutBE16(data + PosSetting + 2 * r, params.setting[r]);
}

// One write can carry a mode, a setting and a coefficient, and `count`, which includes the report
// ID, decides how many are read. Rows count from 1; row 0 or one beyond the table leaves that part
// unchanged without affecting the others.
void ApplySimParamWrite(SimParameters& params, const uint8_t* buf, int count) {
    if (!buf || count < 2 || buf[0] != SimParamWriteReportId) return;
    if (buf[1] == 1 || buf[1] == 2) params.mode = buf[1];

    // Row and value take bytes 2 to 4, with the value high byte first: 01 2C is 300.
    if (count >= 5) {
        const int row = buf[2];
        if (row >= 1 && row <= SimParamLayout::SettingRows)
            params.setting[row - 1] = uint16_t(buf[3] << 8 | buf[4]);
    }
    // The coefficient is a float sent low byte first, the same order PutFloatLE uses in the
    // report.
    if (count >= 10) {
        const int row = buf[5];
        if (row >= 1 && row <= SimParamLayout::CoefRows) {
            const uint32_t w = uint32_t(buf[6]) | uint32_t(buf[7]) << 8 | uint32_t(buf[8]) << 16 |
                               uint32_t(buf[9]) << 24;
            params.coef[row - 1] = std::bit_cast<float>(w);
        }
    }
}

} // namespace korvalen
