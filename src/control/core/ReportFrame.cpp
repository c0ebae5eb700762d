/*
 * Copies a command into a zero-filled buffer, both lengths clamped so the copy never runs past its
 * end.
 */
#include "control/core/ReportFrame.h"

#include <algorithm>

namespace korvalen {

std::vector<uint8_t> PadReport(const uint8_t* bytes, int count, int outputLength) {
    std::vector<uint8_t> out(std::max(outputLength, 0), 0);
    std::copy_n(bytes, std::clamp(count, 0, int(out.size())), out.begin());
    return out;
}

} // namespace korvalen
