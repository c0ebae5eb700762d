#pragma once
// Numbers in the tool's JSON as a person would write them: a JSON number is
// printed with every digit its double holds, so a figure computed with some
// noise ("400.00000000000006"), or a single-precision value widened to
// double ("0.10000000149011612" for 0.1), must be made the double that has
// the intended short text.

namespace korvalen::cli {

// v with `decimals` places at most.
double Rounded(double v, int decimals);

// The double whose shortest text is the shortest text of f.
double ShortestDouble(float f);

} // namespace korvalen::cli
