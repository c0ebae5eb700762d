/*
 * Turns reports and lost counts into history lines, and parses hexadecimal text into numbers.
 * FormatWLine and FormatRLine go through FormatLine, which picks a stack or heap buffer and lets
 * FormatLineTo fill it. The functions that write to a char pointer add no terminating NUL and
 * return the length, so their caller must provide enough room and use that length.
 */
#include "device/core/HistoryLines.h"

#include <vector>

namespace korvalen {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

inline char* PutHex(char* p, uint8_t b) {
    p[0] = HexDigits[b >> 4];
    p[1] = HexDigits[b & 0x0F];
    return p + 2;
}

QString FormatLine(LineKind kind, const uint8_t* report, int n) {
    // Lines for reports up to the 65-byte raw buffer fit on the stack; longer
    // ones (devices with longer reports) take the heap once.
    char stack[6 + 3 * 80];
    if (HistoryLineLength(n) <= int(sizeof stack)) {
        const int len = FormatLineTo(kind, report, n, stack);
        return QString::fromLatin1(stack, len);
    }
    std::vector<char> heap(size_t(HistoryLineLength(n)));
    const int len = FormatLineTo(kind, report, n, heap.data());
    return QString::fromLatin1(heap.data(), len);
}

} // namespace

int FormatLineTo(LineKind kind, const uint8_t* report, int n, char* out) {
    char* p = out;
    *p++ = kind == LineKind::Write ? 'W' : 'R';
    *p++ = ' ';
    // A non-null report needs a readable byte 0 even when n is 0; a null one gives ID 00 and no
    // data. With n = 4 the line takes 6 + 3 * 3 = 15 characters.
    p = PutHex(p, report ? report[0] : 0);
    *p++ = ' ';
    *p++ = ' ';
    if (report) {
        for (int i = 1; i < n; ++i) {
            p = PutHex(p, report[i]);
            *p++ = ' ';
        }
    }
    return int(p - out);
}

QString FormatWLine(const uint8_t* report, int bytesWritten) {
    return FormatLine(LineKind::Write, report, bytesWritten);
}

int FormatLostLineTo(uint64_t lost, char* out) {
    char* p = out;
    *p++ = 'L';
    *p++ = ' ';
    // Twenty places hold the largest 64-bit value. Digits are produced last first, 17 as 7 then 1,
    // and copied out backwards; the do-while gives 0 its one digit.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + lost % 10);
        lost /= 10;
    } while (lost);
    while (n)
        *p++ = digits[--n];
    return int(p - out);
}

QString FormatLostLine(uint64_t lost) {
    char line[MaxLostLineLength];
    return QString::fromLatin1(line, FormatLostLineTo(lost, line));
}

QString FormatRLine(const uint8_t* report, int bytesRead) {
    return FormatLine(LineKind::Read, report, bytesRead);
}

QString FormatHexByte(uint8_t value) {
    const QChar text[2] = {QLatin1Char(HexDigits[value >> 4]),
                           QLatin1Char(HexDigits[value & 0x0F])};
    return QString(text, 2);
}

std::optional<uint32_t> ParseHexNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return std::nullopt;
        // value is at most 0xFFFFFFFF before the shift, so four more bits cannot overflow 64.
        value = (value << 4) | uint64_t(digit);
        // Leading zeros may make the text arbitrarily long; once the value
        // reaches 2^32 it can only grow, so the text is out of range.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return uint32_t(value);
}

uint8_t ParseHexEntry(const QString& text) {
    // Keeps the low byte: "1A2" gives 0xA2. Empty, invalid or out-of-range text gives 0.
    return uint8_t(ParseHexNumber(text).value_or(0) & 0xFF);
}

} // namespace korvalen
