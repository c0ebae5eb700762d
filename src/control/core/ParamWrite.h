#pragma once
// Output report ID 2, the parameter write: a mode, a Setting or a
// Coefficient, each field 0xAA when it carries nothing.

#include "control/core/ReportFrame.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {

using ParamWriteBytes = std::array<uint8_t, CommandBytes>;

constexpr uint8_t ParamWriteId = 2;

// The editor's number text, one rule for what it accepts and what the write
// reads, so that whatever the editor shows is what is sent: ASCII digits, an
// optional sign in front, blanks around; in floating-point display at most
// one decimal point with at most `decimals` digits after it. The decimal
// point is '.' or ',' whatever the locale (or the locale's own, where it is
// another). No group separators, no exponent.
enum class EntryCheck { Invalid, Intermediate, Acceptable };

// A signed 32-bit integer; nullopt for any other text.
std::optional<int32_t> ParseWholeEntry(QStringView text);
// Acceptable only within min..max; what can still become a number in that
// range is Intermediate.
EntryCheck CheckWholeEntry(QStringView text, int64_t min = INT32_MIN, int64_t max = INT32_MAX);

// A number that fits single precision (see ParseParamValue); nullopt for
// any other text.
std::optional<double> ParseDecimalEntry(QStringView text, QStringView decimalPoint = u".");
EntryCheck CheckDecimalEntry(QStringView text, QStringView decimalPoint, int decimals);
// The text the editor shows for v: fixed decimals, no group separators.
QString FormatDecimalEntry(double v, int decimals, QStringView decimalPoint);

// What the shared editor holds: its text in whole-number display, its number
// in floating-point display.
struct EditorValue {
    bool floating = false;
    QString text;      // whole-number display
    double number = 0; // floating-point display

    static EditorValue WholeNumber(const QString& text) { return {false, text, 0}; }
    static EditorValue Floating(double number) { return {true, QString(), number}; }
};

// The value rule of the rows that can be written, one for the panel's
// editor and for korvalen-cli's set, whatever the locale:
//  - the text is the editor's (above): sign, ASCII digits, for a
//    Coefficient one decimal point '.' or ',' with at most
//    CoefficientDecimals digits after it, as the panel shows a Coefficient;
//    no exponent, no group separators;
//  - a Setting is a whole number from 0 to 65535, sent as it is;
//  - a Coefficient is sent as the nearest single-precision number, at most
//    3.4028235e38 either side of 0.
// Anything else is refused with the range in the message, never cut.
constexpr int64_t SettingMin = 0;
constexpr int64_t SettingMax = 65535;
constexpr int CoefficientDecimals = 3;
enum class WritableKind { Setting, Coefficient };
// The value, or nullopt with the reason (English, for the command line).
std::optional<EditorValue> ParseParamValue(WritableKind kind, QStringView text, QString& error);

// The integer sent in bytes 3 and 4, as its low 16 bits: the text as a signed
// 32-bit integer by ParseWholeEntry (0 when it is not one), or the number rounded to the nearest
// integer with halves to even. A rounded number beyond 32 bits still gives its
// low 16 bits; NaN and infinities give 0.
uint16_t EditorInteger16(const EditorValue& value);

// The single-precision value sent in bytes 6 to 9.
float EditorFloat(const EditorValue& value);

ParamWriteBytes BuildParamWrite(uint8_t ParModeSel, uint8_t ParSetIdx, uint8_t ParCoefIdx,
                                const EditorValue& value);

// The bytes sent for an output report length L.
inline std::vector<uint8_t> ParamWriteReport(const ParamWriteBytes& bytes, int outputLength) {
    return PadReport(bytes.data(), CommandBytes, outputLength);
}

} // namespace korvalen
