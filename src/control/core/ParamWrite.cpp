#include "control/core/ParamWrite.h"

#include <QLocale>
#include <bit>
#include <cmath>
#include <limits>

namespace korvalen {

namespace {

int32_t WholeNumberText(const QString& text) {
    return ParseWholeEntry(text).value_or(0);
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits, and (with a decimal point) the fraction, as found in text.
struct EntryParts {
    bool negative = false;
    QStringView whole, fraction;
};

// Splits text by the entry rule; nullopt when some character breaks it.
std::optional<EntryParts> SplitEntry(QStringView text, QStringView decimalPoint) {
    text = text.trimmed();
    EntryParts p;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) p.negative = text[i++] == u'-';
    const qsizetype wholeStart = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    p.whole = text.sliced(wholeStart, i - wholeStart);
    // '.' and ',' both mean the decimal point, whatever the locale: a script
    // or an operator means the same number by either.
    const QStringView rest = text.sliced(i);
    qsizetype point = 0;
    if (!decimalPoint.isNull()) {
        if (rest.startsWith(u'.') || rest.startsWith(u','))
            point = 1;
        else if (!decimalPoint.isEmpty() && rest.startsWith(decimalPoint))
            point = decimalPoint.size();
    }
    if (point > 0) {
        i += point;
        const qsizetype fractionStart = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        p.fraction = text.sliced(fractionStart, i - fractionStart);
    }
    if (i != text.size()) return std::nullopt;
    return p;
}

// Within single precision's normal range, or 0. The largest number is the
// one whose nearest single is still finite: 3.4028235e38, the largest single
// as it is written, lies a little above the single itself.
bool FitsSingle(double v) {
    if (!std::isfinite(v)) return false;
    const double a = std::fabs(v);
    // Half a unit in the last place above the largest single rounds to infinity.
    constexpr double beyond = double(std::numeric_limits<float>::max()) + 0x1p103;
    return a == 0 || (a >= double(std::numeric_limits<float>::min()) && a < beyond);
}

} // namespace

std::optional<int32_t> ParseWholeEntry(QStringView text) {
    const auto p = SplitEntry(text, {});
    if (!p || p->whole.isEmpty()) return std::nullopt;
    int64_t v = 0;
    for (QChar c : p->whole) {
        v = v * 10 + (c.unicode() - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (p->negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(v);
}

EntryCheck CheckWholeEntry(QStringView text, int64_t min, int64_t max) {
    const auto p = SplitEntry(text, {});
    if (!p) return EntryCheck::Invalid;
    // A sign that no number of the range has can never be completed.
    if (p->negative && min >= 0) return EntryCheck::Invalid;
    // Only a sign so far, or nothing: the start of a number.
    if (p->whole.isEmpty()) return EntryCheck::Intermediate;
    const auto v = ParseWholeEntry(text);
    if (!v || *v > max) return EntryCheck::Invalid;
    // Below the minimum: more digits may still bring a negative number in.
    if (*v < min) return p->negative ? EntryCheck::Invalid : EntryCheck::Intermediate;
    return EntryCheck::Acceptable;
}

std::optional<double> ParseDecimalEntry(QStringView text, QStringView decimalPoint) {
    const auto p = SplitEntry(text, decimalPoint);
    if (!p || (p->whole.isEmpty() && p->fraction.isEmpty())) return std::nullopt;
    const QString c = (p->negative ? QStringLiteral("-") : QString()) +
                      (p->whole.isEmpty() ? QStringLiteral("0") : p->whole.toString()) +
                      QStringLiteral(".") + p->fraction.toString() + QStringLiteral("0");
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || !FitsSingle(v)) return std::nullopt;
    return v;
}

EntryCheck CheckDecimalEntry(QStringView text, QStringView decimalPoint, int decimals) {
    const auto p = SplitEntry(text, decimalPoint);
    if (!p || p->fraction.size() > decimals) return EntryCheck::Invalid;
    if (p->whole.isEmpty() && p->fraction.isEmpty()) return EntryCheck::Intermediate;
    return ParseDecimalEntry(text, decimalPoint) ? EntryCheck::Acceptable : EntryCheck::Invalid;
}

std::optional<EditorValue> ParseParamValue(WritableKind kind, QStringView text, QString& error) {
    const QString shown = text.trimmed().toString();
    if (kind == WritableKind::Setting) {
        const QString range =
            QStringLiteral("a Setting is %1 to %2").arg(SettingMin).arg(SettingMax);
        const auto p = SplitEntry(text, {});
        if (!p || p->whole.isEmpty()) {
            error = QStringLiteral("\"%1\" is not a whole number (%2)").arg(shown, range);
            return std::nullopt;
        }
        const auto v = ParseWholeEntry(text);
        if (!v || *v < SettingMin || *v > SettingMax) {
            error = QStringLiteral("%1 is out of range for a Setting (%2 to %3)")
                        .arg(shown)
                        .arg(SettingMin)
                        .arg(SettingMax);
            return std::nullopt;
        }
        return EditorValue::WholeNumber(QString::number(*v));
    }
    const QString range =
        QStringLiteral("-3.4028235e38 to 3.4028235e38 with at most %1 decimals, as the panel "
                       "shows it")
            .arg(CoefficientDecimals);
    const auto p = SplitEntry(text, QStringView(u"."));
    if (!p || (p->whole.isEmpty() && p->fraction.isEmpty())) {
        error = QStringLiteral("\"%1\" is not a number (digits with one decimal point, . or ,; "
                               "no exponent; a Coefficient is %2)")
                    .arg(shown, range);
        return std::nullopt;
    }
    // The panel's editor takes no more decimals than it shows: both programs
    // write the same numbers.
    if (p->fraction.size() > CoefficientDecimals) {
        error = QStringLiteral("%1 has more than %2 decimals (a Coefficient is %3)")
                    .arg(shown)
                    .arg(CoefficientDecimals)
                    .arg(range);
        return std::nullopt;
    }
    const auto v = ParseDecimalEntry(text);
    if (!v) {
        error = QStringLiteral("%1 is out of range for a Coefficient (%2)").arg(shown, range);
        return std::nullopt;
    }
    return EditorValue::Floating(*v);
}

QString FormatDecimalEntry(double v, int decimals, QStringView decimalPoint) {
    QString text = QString::number(v, 'f', std::max(decimals, 0));
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0)
        text.replace(dot, 1, decimalPoint.toString());
    return text;
}

namespace {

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
