#include "device/core/HistoryLineParser.h"
#include "device/core/HistoryLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace korvalen;

namespace {

struct LineCase {
    QByteArray text;
    bool valid;
    HistoryLine::Kind kind;
    QByteArray bytes;
};

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The longest report: ID 3 and 64 data bytes A1, A2, ...
QByteArray FullReport() {
    QByteArray r(1, '\x03');
    for (int i = 1; i < 65; ++i)
        r.append(char(i + 0xA0));
    return r;
}

} // namespace

TEST(HistoryLineParser, ReadsWhatTheHistoryWritesAndNothingElse) {
    const LineCase cases[] = {
        // Exactly as saved, with and without the line end.
        {"R 03  01 A0 FF \r\n", true, HistoryLine::Received, Hex("0301A0FF")},
        {"W 01  05 0A ", true, HistoryLine::Written, Hex("01050A")},
        {"R 04  00 FF \n", true, HistoryLine::Received, Hex("0400FF")},
        // A failed read is logged as the head alone.
        {"R 05  ", true, HistoryLine::Received, Hex("05")},
        {"W 02  \r\n", true, HistoryLine::Written, Hex("02")},
        // Lenient in blanks and digit case only.
        {"R 03 01 a0 ff", true, HistoryLine::Received, Hex("0301A0FF")},
        {"  R\t03\t\t01   A0  \r\n", true, HistoryLine::Received, Hex("0301A0")},
        {"R 03  01 A0 FF\r", true, HistoryLine::Received, Hex("0301A0FF")},
        {"R 03  " + FullReport().mid(1).toHex(' ').toUpper() + " \r\n", true, HistoryLine::Received,
         FullReport()},

        {"", false, {}, {}},
        {"   \r\n", false, {}, {}},
        {"R", false, {}, {}},
        {"R   \r\n", false, {}, {}}, // no report ID
        {"R03  01", false, {}, {}},  // kind glued to the ID
        {"r 03  01", false, {}, {}}, // the history writes a capital
        {"X 03  01", false, {}, {}},
        {"RW 03  01", false, {}, {}},
        {"R 3  01", false, {}, {}}, // one digit
        {"R 03  1 02", false, {}, {}},
        {"R 003  01", false, {}, {}},  // three digits
        {"R 03  0102", false, {}, {}}, // fields run together
        {"R 03  0G", false, {}, {}},
        {"R 03  01,02", false, {}, {}},
        {"R 0x03  01", false, {}, {}},
        {"R 03  01 A", false, {}, {}}, // cut in the middle of a byte
        {"Cannot create file", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto line = ParseHistoryLine(c.text);
        ASSERT_EQ(line.has_value(), c.valid);
        if (!line) continue;
        EXPECT_EQ(line->kind, c.kind);
        EXPECT_EQ(line->bytes.toHex(' ').toUpper(), c.bytes.toHex(' ').toUpper());
    }
}

// Reports lost at a place of the stream: one decimal count, never 0.
TEST(HistoryLineParser, LostLinesCarryTheirCount) {
    const struct {
        QByteArray text;
        std::optional<uint64_t> lost;
    } cases[] = {
        {"L 17\r\n", 17},
        {FormatLostLine(1).toLatin1(), 1},
        {FormatLostLine(UINT64_MAX).toLatin1() + "\n", UINT64_MAX},
        {" L\t 5 ", 5},
        {"L 0", std::nullopt},
        {"L", std::nullopt},
        {"L ", std::nullopt},
        {"L17", std::nullopt},
        {"L -3", std::nullopt},
        {"L 1e3", std::nullopt},
        {"L 17 03", std::nullopt},
        {"L 18446744073709551616", std::nullopt}, // one past 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto line = ParseHistoryLine(c.text);
        ASSERT_EQ(line.has_value(), c.lost.has_value());
        if (!line) continue;
        EXPECT_EQ(line->kind, HistoryLine::Lost);
        EXPECT_EQ(line->lost, *c.lost);
        EXPECT_TRUE(line->bytes.isEmpty());
    }
}

TEST(HistoryLineParser, ReadsBackEveryLineTheHistoryFormats) {
    uint8_t report[65];
    for (int i = 0; i < 65; ++i)
        report[i] = uint8_t(i * 37 + 3);
    for (int n : {0, 1, 2, 11, 65}) {
        SCOPED_TRACE(n);
        const auto r = ParseHistoryLine(FormatRLine(report, n).toLatin1() + "\r\n");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, HistoryLine::Received);
        EXPECT_EQ(r->bytes, QByteArray(reinterpret_cast<const char*>(report), std::max(n, 1)));
        const auto w = ParseHistoryLine(FormatWLine(report, n).toLatin1());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->kind, HistoryLine::Written);
    }
}
