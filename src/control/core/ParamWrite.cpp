#include "control/core/ParamWrite.h"

#include <bit>
#include <cmath>

namespace korvalen {

namespace {

int32_t WholeNumberText(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// Halves to even, independent of the floating-point environment's rounding mode.
double RoundHalfEven(double x) {
    const double floor = std::floor(x);
    const double diff = x - floor;
    if (diff > 0.5) return floor + 1;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

} // namespace

uint16_t EditorInteger16(const EditorValue& value) {
    if (!value.floating) return uint16_t(uint32_t(WholeNumberText(value.text)));
    if (!std::isfinite(value.number)) return 0;
    double low = std::fmod(RoundHalfEven(value.number), 65536.0);
    if (low < 0) low += 65536.0;
    return uint16_t(low);
}

float EditorFloat(const EditorValue& value) {
    return value.floating ? float(value.number) : float(WholeNumberText(value.text));
}

ParamWriteBytes BuildParamWrite(uint8_t ParModeSel, uint8_t ParSetIdx, uint8_t ParCoefIdx,
                                const EditorValue& value) {
    ParamWriteBytes b{};
    b[0] = ParamWriteId;
    b[1] = ParModeSel;
    b[2] = ParSetIdx;
    if (ParSetIdx != NothingPending) {
        const uint16_t v = EditorInteger16(value);
        b[3] = uint8_t(v >> 8);
        b[4] = uint8_t(v);
    }
    b[5] = ParCoefIdx;
    if (ParCoefIdx != NothingPending) {
        const uint32_t f = std::bit_cast<uint32_t>(EditorFloat(value));
        b[6] = uint8_t(f);
        b[7] = uint8_t(f >> 8);
        b[8] = uint8_t(f >> 16);
        b[9] = uint8_t(f >> 24);
    }
    b[10] = CommandEndMarker;
    return b;
}

} // namespace korvalen
