#include "device/core/HistoryLineParser.h"

#include <cstdint>

namespace korvalen {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<HistoryLine> ParseHistoryLine(QByteArrayView line) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(line[i]))
            ++i;
    };

    skipBlanks();
    if (i >= n) return std::nullopt;
    HistoryLine out;
    if (line[i] == 'R')
        out.kind = HistoryLine::Received;
    else if (line[i] == 'W')
        out.kind = HistoryLine::Written;
    else if (line[i] == 'L')
        out.kind = HistoryLine::Lost;
    else
        return std::nullopt;
    ++i;
    // The kind letter stands alone: "R03" or "Rx 03" is not a history line.
    if (i >= n || !IsBlank(line[i])) return std::nullopt;

    if (out.kind == HistoryLine::Lost) {
        skipBlanks();
        uint64_t lost = 0;
        qsizetype digits = 0;
        for (; i < n && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
            const unsigned d = unsigned(line[i] - '0');
            if (lost > (UINT64_MAX - d) / 10) return std::nullopt;
            lost = lost * 10 + d;
        }
        skipBlanks();
        if (digits == 0 || i < n || lost == 0) return std::nullopt;
        out.lost = lost;
        return out;
    }

    out.bytes.reserve((n - i) / 3 + 1);
    for (;;) {
        skipBlanks();
        if (i >= n) break;
        // Every field is exactly two digits followed by a blank or the end,
        // as the history writes it; "A" or "0A0" would be a guess.
        if (i + 1 >= n) return std::nullopt;
        const int hi = HexDigit(line[i]);
        const int lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        i += 2;
        if (i < n && !IsBlank(line[i])) return std::nullopt;
        out.bytes.append(char(hi * 16 + lo));
    }
    if (out.bytes.isEmpty()) return std::nullopt;
    return out;
}

} // namespace korvalen
