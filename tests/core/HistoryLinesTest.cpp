/*
 * Checks the text lines that show a report written to or read from a device, and the reading of
 * hexadecimal text back into numbers. A line is a direction letter, the report ID and then the
 * remaining bytes, with its length predicted by a separate function that must agree with the
 * formatter. Going the other way, one parser tells a missing number from zero, while the other
 * returns a single byte and gives 0 for text it cannot read.
 */
#include "device/core/HistoryLines.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using namespace korvalen;

namespace {

struct LineCase {
    const char* name;
    LineKind kind;
    std::vector<uint8_t> report;
    // The transferred byte count, with the ID included. It can be smaller than the report vector,
    // and the bytes beyond it must not appear in the line.
    int n;
    const char* expected;
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(HistoryLineFormat, GivesExactText) {
    const LineCase& c = GetParam();
    const QString line = c.kind == LineKind::Write ? FormatWLine(c.report.data(), c.n)
                                                   : FormatRLine(c.report.data(), c.n);
    EXPECT_EQ(line.toStdString(), c.expected);
    // The head takes 6 characters and each byte after the ID 3 more, so a count of 4 gives 6 + 3 *
    // 3 = 15. Counts of 1 and below give the head alone, 6.
    EXPECT_EQ(line.size(), HistoryLineLength(c.n));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryLineFormat,
    ::testing::Values(
        LineCase{"WriteThreeBytes", LineKind::Write, {0x01, 0x05, 0x0A}, 3, "W 01  05 0A "},
        LineCase{"ReadFourBytes", LineKind::Read, {0x03, 0x01, 0xA0, 0xFF}, 4, "R 03  01 A0 FF "},
        // A failed transfer still shows the ID left in the buffer, and nothing
        // of the bytes behind it.
        LineCase{"FailedReadKeepsId", LineKind::Read, {0x04, 0x11, 0x22}, 0, "R 04  "},
        LineCase{"FailedWriteKeepsId", LineKind::Write, {0xAB, 0x11}, 0, "W AB  "},
        LineCase{"OnlyIdWritten", LineKind::Write, {0x02, 0x11}, 1, "W 02  "},
        LineCase{"NegativeCountIsHead", LineKind::Read, {0x03, 0x11}, -5, "R 03  "},
        LineCase{
            "UpperCaseDigits", LineKind::Read, {0xCD, 0xEF, 0x0B, 0x00}, 4, "R CD  EF 0B 00 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryLineFormat, FullSixtyFiveByteReport) {
    std::vector<uint8_t> report(65);
    for (int i = 0; i < 65; ++i)
        report[i] = uint8_t(i * 37 + 3);
    // The expected text is built with a separate printf-style format, so the formatter is not
    // compared with itself. The ID is followed by two spaces, the other bytes by one.
    QString expected = QString::asprintf("R %.2X  ", report[0]);
    for (int i = 1; i < 65; ++i)
        expected += QString::asprintf("%.2X ", report[i]);

    const QString line = FormatRLine(report.data(), 65);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), 6 + 64 * 3);
}

TEST(HistoryLineFormat, LongerReportThanRawBuffer) {
    // Devices may have reports longer than the 65-byte raw buffer; the text
    // must not be cut at any internal buffer size.
    std::vector<uint8_t> report(300, 0x5A);
    // A count of 300 needs 6 + 299 * 3 = 903 characters.
    const QString line = FormatWLine(report.data(), 300);
    EXPECT_EQ(line.size(), HistoryLineLength(300));
    EXPECT_TRUE(line.endsWith(QStringLiteral("5A 5A ")));
}

TEST(HistoryLineFormat, NullReportReadsAsIdZero) {
    // With no report the count of 5 is ignored: there are no bytes to show, so the line ends after
    // the head.
    EXPECT_EQ(FormatWLine(nullptr, 5), QStringLiteral("W 00  "));
}

TEST(HexByte, TwoUpperCaseDigits) {
    EXPECT_EQ(FormatHexByte(0x00), QStringLiteral("00"));
    EXPECT_EQ(FormatHexByte(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(FormatHexByte(0xFF), QStringLiteral("FF"));
    EXPECT_EQ(FormatHexByte(0x9c), QStringLiteral("9C"));
}

struct HexCase {
    const char* text;
    uint8_t expected;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HexEntry : public ::testing::TestWithParam<HexCase> {};

// Text that is a valid number keeps its low byte only: 123 is 0x123 and gives 0x23, and 12345678
// gives 0x78.
TEST_P(HexEntry, ReadsLowByte) {
    EXPECT_EQ(ParseHexEntry(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << "text \"" << GetParam().text << "\"";
}

TEST(HexNumber, TellsAZeroFromNoNumber) {
    // The result is optional, so a typed 0 holds a value while empty or unreadable text holds
    // none; ParseHexEntry returns 0 for both.
    EXPECT_EQ(ParseHexNumber(QStringLiteral("0")), 0u);
    EXPECT_EQ(ParseHexNumber(QStringLiteral("123")), 0x123u);
    // Ten characters are accepted because leading zeros do not count towards the 32-bit limit;
    // 100000000 has nine and is refused, being 2^32.
    EXPECT_EQ(ParseHexNumber(QStringLiteral("00FFFFFFFF")), 0xFFFFFFFFu);
    for (const char* text : {"", "zz", "0x1", "100000000", " 1"})
        EXPECT_FALSE(ParseHexNumber(QString::fromLatin1(text)).has_value()) << text;
}

// The limit is on the value, not the length: 0000000A5 is read as A5, while 123456789 exceeds 32
// bits and gives 0 instead of its low byte 0x89.
INSTANTIATE_TEST_SUITE_P(Cases, HexEntry,
                         ::testing::Values(HexCase{"1F", 0x1F}, HexCase{"123", 0x23},
                                           HexCase{"zz", 0}, HexCase{"", 0}, HexCase{"ff", 0xFF},
                                           HexCase{"Ab", 0xAB}, HexCase{"0", 0},
                                           HexCase{"00000001F", 0x1F},
                                           // the whole text counts, past 8 characters too
                                           HexCase{"000000001F", 0x1F}, HexCase{"0000000A5", 0xA5},
                                           HexCase{"123456789", 0},
                                           HexCase{"0000000000000000000000c3", 0xC3},
                                           HexCase{"FFFFFFFF", 0xFF}, HexCase{"12345678", 0x78},
                                           // 2^32 and beyond are not numbers of the box
                                           HexCase{"100000000", 0}, HexCase{"FFFFFFFFF", 0},
                                           HexCase{"123456789ABCDEF0", 0},
                                           // whitespace, sign, prefix and stray characters
                                           HexCase{" 1F", 0}, HexCase{"1F ", 0}, HexCase{"1 F", 0},
                                           HexCase{"+1F", 0}, HexCase{"-1", 0}, HexCase{"0x1F", 0},
                                           HexCase{"$1F", 0}, HexCase{"1G", 0}, HexCase{"1F\n", 0},
                                           // digits outside ASCII are not hexadecimal digits
                                           HexCase{"\xEF\xBC\x91", 0}, HexCase{"\xD9\xA1", 0}));

} // namespace
