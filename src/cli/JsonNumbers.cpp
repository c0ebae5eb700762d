#include "cli/JsonNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace korvalen::cli {

double Rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale);
    // Too large to carry so many places: nothing to round away.
    if (!std::isfinite(r) || std::fabs(r) >= 0x1p53) return v;
    // A whole number divided by a power of ten is the double nearest to the
    // decimal, which prints as that decimal.
    return r / scale;
}

double ShortestDouble(float f) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, f);
    if (error != std::errc()) return double(f);
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

} // namespace korvalen::cli
