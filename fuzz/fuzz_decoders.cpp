// Stream (ID 3) and parameter (ID 4) reports of any length, from any state of
// the store counters and any catalogue counts and positions: nothing is
// written outside the store or the parameter stores, and what is decoded
// depends on the report's own bytes only, never on what an earlier report
// left in the rest of the buffer.

#include "FuzzSupport.h"
#include "acquisition/core/FrameDecode.h"
#include "control/core/ParamDecode.h"

#include <array>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

using namespace korvalen;

namespace {

using Buffer = std::array<uint8_t, ReportBufferSize>;

// The report's bytes, and the rest of the buffer as earlier reports left it.
Buffer WithLeftover(const std::vector<uint8_t>& report, uint8_t leftover) {
    Buffer b;
    b.fill(leftover);
    std::copy(report.begin(), report.end(), b.begin());
    return b;
}

uint32_t Counter(FuzzedDataProvider& in) {
    // Mostly near the ends of the store, where the guards matter.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeIntegralInRange<uint32_t>(0, 200);
    case 1:
        return in.ConsumeIntegralInRange<uint32_t>(StoreLimit - 200, StoreSlots + 200);
    default:
        return in.ConsumeIntegral<uint32_t>();
    }
}

void Stream(FuzzedDataProvider& in, const std::vector<uint8_t>& report, AcquisitionVars& a,
            AcquisitionVars& b) {
    const bool word = in.ConsumeBool();
    a.StoreCount = b.StoreCount = Counter(in);
    a.FrameCount = b.FrameCount = Counter(in);
    a.ShortFrames = b.ShortFrames = 0;
    const uint32_t store = a.StoreCount, frame = a.FrameCount;
    // Index where the frame lands; the slots from there are compared.
    const uint32_t at = word ? frame : store;
    const Buffer x = WithLeftover(report, 0x00), y = WithLeftover(report, 0xFF);
    const int length = int(report.size());
    if (word) {
        const bool stored = StoreWordFrame(x.data(), length, a);
        FUZZ_CHECK(StoreWordFrame(y.data(), length, b) == stored);
        FUZZ_CHECK(!stored || (length >= WordFrameBytes && frame + WordFrameSamples <= StoreSlots &&
                               store < StoreLimit));
    } else {
        const int n = StoreByteFrame(x.data(), length, a);
        FUZZ_CHECK(StoreByteFrame(y.data(), length, b) == n);
        FUZZ_CHECK(n == 0 || (length >= ByteFrameBytes && store + uint32_t(n) <= StoreLimit));
    }
    FUZZ_CHECK(a.StoreCount == b.StoreCount && a.FrameCount == b.FrameCount);
    FUZZ_CHECK(a.ShortFrames == (length < (word ? WordFrameBytes : ByteFrameBytes)));
    if (at < StoreSlots)
        for (int c = 1; c <= ChannelCount; ++c)
            for (uint32_t i = at; i < std::min(at + ByteFrameSamples, StoreSlots); ++i)
                FUZZ_CHECK(a.ChData.at(c, i) == b.ChData.at(c, i));
}

bool SameStores(const ControlVars& a, const ControlVars& b) {
    return a.ModeText == b.ModeText && a.SignalText == b.SignalText && a.AlarmText == b.AlarmText &&
           a.ViewValue == b.ViewValue && a.SettingValue == b.SettingValue &&
           std::memcmp(a.CoefValue.data(), b.CoefValue.data(), sizeof a.CoefValue) == 0 &&
           a.ParamRxCount == b.ParamRxCount;
}

int32_t Count(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 25)
                            : in.ConsumeIntegral<int32_t>();
}

int32_t Position(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-70, 70)
                            : in.ConsumeIntegral<int32_t>();
}

void Param(FuzzedDataProvider& in, const std::vector<uint8_t>& report) {
    ControlVars v;
    v.ParamRxCount = in.ConsumeIntegral<uint16_t>();
    for (int32_t* count :
         {&v.ViewCount, &v.SignalCount, &v.AlarmCount, &v.CoefCount, &v.SettingCount})
        *count = Count(in);
    for (int32_t* pos : {&v.PosView, &v.PosSignal, &v.PosAlarm, &v.PosCoef, &v.PosSetting})
        *pos = Position(in);
    ControlVars w = v;
    const int needed = ParamReportBytesNeeded(v);
    FUZZ_CHECK(needed >= 2 && needed <= 1 + ParamDataBytes);
    const Buffer x = WithLeftover(report, 0x00), y = WithLeftover(report, 0xFF);
    const int length = int(report.size());
    const ControlVars before = v;
    const bool decoded = DecodeParamReport(x.data(), length, v);
    FUZZ_CHECK(DecodeParamReport(y.data(), length, w) == decoded);
    FUZZ_CHECK(decoded == (length >= needed));
    FUZZ_CHECK(SameStores(v, w));
    if (!decoded)
        FUZZ_CHECK(SameStores(v, before) && v.ShortParamReports == 1);
    else
        FUZZ_CHECK(v.ParamRxCount == uint16_t(before.ParamRxCount + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto a = std::make_unique<AcquisitionVars>();
    static const auto b = std::make_unique<AcquisitionVars>();
    FuzzedDataProvider in(data, size);
    const bool stream = in.ConsumeBool();
    std::vector<uint8_t> report =
        in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, ReportBufferSize));
    if (report.empty()) return 0;
    report[0] = stream ? 3 : ParamReportId;
    if (stream)
        Stream(in, report, *a, *b);
    else
        Param(in, report);
    return 0;
}
