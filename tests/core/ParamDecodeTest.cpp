/*
 * Checks how a parameter report is decoded into ControlVars. Each test sets the catalogue there as
 * pairs of a count and a first data byte, lays out a report, decodes it and reads the stores,
 * whose rows start at 1. A decode changes only the rows it has a valid code or complete bytes for,
 * so several tests decode twice or fill the stores beforehand to tell a kept value from a new one.
 * The last test uses the overload that also takes the received length.
 */
#include "control/core/ParamDecode.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

using namespace korvalen;

namespace {

// A parameter report: ID 4 then 63 data bytes, data byte d at report[d + 1].
struct Report {
    // The one initializer sets the ID; the other 63 bytes become zero, which as a state code
    // changes nothing.
    std::array<uint8_t, 1 + ParamDataBytes> bytes{ParamReportId};
    // Returns the report itself so that calls can be chained. A pointer taken from a temporary
    // Report lasts only to the end of that statement, which is long enough for the decode call it
    // is passed to. There is no bounds check: d plus the number of values must stay within 63.
    Report& at(int d, std::initializer_list<uint8_t> values) {
        for (uint8_t b : values)
            bytes[1 + d++] = b;
        return *this;
    }
};

TEST(PackDWord, FirstByteIsLeastSignificant) {
    EXPECT_EQ(PackDWord(0x78, 0x56, 0x34, 0x12), 0x12345678u);
    EXPECT_EQ(PackDWord(0xFF, 0xFF, 0xFF, 0xFF), 0xFFFFFFFFu);
}

TEST(DecodeParamReport, ModeKeepsItsTextForUnlistedCodes) {
    ControlVars v;
    DecodeParamReport(Report().at(0, {1}).bytes.data(), v);
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Рабочий"));
    // Code 7 has no text, so the earlier one must stay; codes 2 and 0 then prove that the text can
    // still change.
    DecodeParamReport(Report().at(0, {7}).bytes.data(), v);
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Рабочий"));
    DecodeParamReport(Report().at(0, {2}).bytes.data(), v);
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Наладочный"));
    DecodeParamReport(Report().at(0, {0}).bytes.data(), v);
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Неопределен"));
}

TEST(DecodeParamReport, StatesTakeTwoEntriesPerByteHighNibbleFirst) {
    ControlVars v;
    v.SignalCount = 3;
    v.PosSignal = 5;
    v.AlarmCount = 2;
    v.PosAlarm = 9;
    v.AlarmText[2] = "earlier";
    // Signals start at data byte 5: 0x12 gives row 1 code 1 and row 2 code 2, and the high nibble
    // of 0x3F gives row 3 code 3. The alarm byte 0x24 gives row 1 code 2, while code 4 names no
    // alarm state and leaves row 2 alone.
    DecodeParamReport(Report().at(5, {0x12, 0x3F}).at(9, {0x24}).bytes.data(), v);
    EXPECT_EQ(v.SignalText[1], QString::fromUtf8("Вкл"));
    EXPECT_EQ(v.SignalText[2], QString::fromUtf8("Откл"));
    EXPECT_EQ(v.SignalText[3], QString::fromUtf8("Норма"));
    EXPECT_TRUE(v.SignalText[4].isEmpty()); // low nibble of byte 6 is no row
    EXPECT_EQ(v.AlarmText[1], QString::fromUtf8("Нет"));
    EXPECT_EQ(v.AlarmText[2], "earlier");

    // The same code can read differently in the two lists: 1 is "Вкл" for a signal but "Есть" for
    // an alarm, and 4 and 5 have texts for signals.
    DecodeParamReport(Report().at(5, {0x45, 0x06}).at(9, {0x31}).bytes.data(), v);
    EXPECT_EQ(v.SignalText[1], QString::fromUtf8("НижеН"));
    EXPECT_EQ(v.SignalText[2], QString::fromUtf8("ВышеН"));
    EXPECT_EQ(v.SignalText[3], QString::fromUtf8("Норма")); // code 0 keeps the text
    EXPECT_EQ(v.AlarmText[1], QString::fromUtf8("Норма"));
    EXPECT_EQ(v.AlarmText[2], QString::fromUtf8("Есть"));
}

TEST(DecodeParamReport, WordsAreBigEndianUnsignedAndFloatsLittleEndian) {
    ControlVars v;
    v.ViewCount = 1;
    v.PosView = 1;
    v.SettingCount = 2;
    v.PosSetting = 15;
    v.CoefCount = 2;
    v.PosCoef = 7;
    Report r;
    // Word 0x12, 0x34 is 0x1234 = 4660. The floats go the other way round: 00 00 80 3F is
    // 0x3F800000 = 1.0 and 00 00 20 41 is 0x41200000 = 10.0.
    r.at(1, {0x12, 0x34}).at(7, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0x41});
    r.at(15, {0xFF, 0xFF, 0x03, 0xE8});
    DecodeParamReport(r.bytes.data(), v);
    EXPECT_EQ(v.ViewValue[1], 4660);
    EXPECT_EQ(v.SettingValue[1], 65535);
    EXPECT_EQ(v.SettingValue[2], 1000);
    EXPECT_EQ(v.CoefValue[1], 1.0f);
    EXPECT_EQ(v.CoefValue[2], 10.0f);
}

TEST(DecodeParamReport, WithoutCatalogueOnlyCountsAndDecodesTheMode) {
    ControlVars v;
    const ControlVars before;
    // The 0x11 bytes would be valid words and state codes, so only the zero counts keep them out
    // of the stores.
    DecodeParamReport(Report().at(0, {2, 0x11, 0x11, 0x11, 0x11, 0x11}).bytes.data(), v);
    EXPECT_EQ(v.ParamRxCount, 1);
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Наладочный"));
    EXPECT_EQ(v.ViewValue, before.ViewValue);
    EXPECT_EQ(v.SettingValue, before.SettingValue);
    EXPECT_EQ(v.CoefValue, before.CoefValue);
    EXPECT_EQ(v.SignalText, before.SignalText);
}

TEST(DecodeParamReport, AllPositionsZeroStartAtTheModeByte) {
    ControlVars v;
    // The positions stay 0, so the mode byte is also the first byte of both words and the signal's
    // state byte. Zero is a real position and does not switch a list off.
    v.ViewCount = v.SettingCount = v.SignalCount = 1;
    DecodeParamReport(Report().at(0, {0x01, 0x02}).bytes.data(), v);
    EXPECT_EQ(v.ViewValue[1], 0x0102);
    EXPECT_EQ(v.SettingValue[1], 0x0102);
    EXPECT_TRUE(v.SignalText[1].isEmpty()); // high nibble 0 is no code
}

TEST(DecodeParamReport, CounterWrapsAt16Bits) {
    ControlVars v;
    // One more report after 65535 has to give 0, not 65536.
    v.ParamRxCount = 65535;
    DecodeParamReport(Report().bytes.data(), v);
    EXPECT_EQ(v.ParamRxCount, 0);
}

// Entries whose bytes are not all among data bytes 0..62 keep their value;
// the report is given in a buffer of exactly 64 bytes.
TEST(DecodeParamReport, EntriesOutsideTheDataBytesKeepTheirValue) {
    // A word needs two data bytes, a coefficient four and a state half of one. ViewPastEnd from
    // byte 60 has row 1 in 60..61, while row 2 would need 62..63 and is kept. CoefNegative from -3
    // loses row 1 (-3..0) but decodes row 2 (1..4). At INT_MAX the offset of a later row no longer
    // fits in 32 bits, so the range test must not wrap round to a valid byte.
    const struct {
        const char* name;
        int32_t ControlVars::*count;
        int32_t ControlVars::*pos;
        int32_t countValue, posValue;
        const char* inside; // per entry from 1: '1' decoded, '0' kept
    } cases[] = {
        {"ViewLastPair", &ControlVars::ViewCount, &ControlVars::PosView, 1, 61, "1"},
        {"ViewPastEnd", &ControlVars::ViewCount, &ControlVars::PosView, 2, 60, "10"},
        {"ViewNegative", &ControlVars::ViewCount, &ControlVars::PosView, 2, -1, "01"},
        {"ViewHuge", &ControlVars::ViewCount, &ControlVars::PosView, 19, INT_MAX,
         "0000000000000000000"},
        {"SettingNegative", &ControlVars::SettingCount, &ControlVars::PosSetting, 3, -2, "011"},
        {"SettingHugeNegative", &ControlVars::SettingCount, &ControlVars::PosSetting, 19, INT_MIN,
         "0000000000000000000"},
        {"CoefLastFour", &ControlVars::CoefCount, &ControlVars::PosCoef, 1, 59, "1"},
        {"CoefPastEnd", &ControlVars::CoefCount, &ControlVars::PosCoef, 2, 56, "10"},
        {"CoefNegative", &ControlVars::CoefCount, &ControlVars::PosCoef, 2, -3, "01"},
        {"SignalLastByte", &ControlVars::SignalCount, &ControlVars::PosSignal, 3, 62, "110"},
        {"AlarmNegative", &ControlVars::AlarmCount, &ControlVars::PosAlarm, 3, -1, "001"},
    };
    for (const auto& c : cases) {
        ControlVars v;
        // Each case sets one count and one position through member pointers; the other lists keep
        // count 0, so their stores have to stay as filled below.
        v.*c.count = c.countValue;
        v.*c.pos = c.posValue;
        for (int i = 1; i <= 19; ++i) {
            v.ViewValue[i] = v.SettingValue[i] = 7;
            v.CoefValue[i] = 7.0f;
            v.SignalText[i] = v.AlarmText[i] = "old";
        }
        // Exactly 64 bytes with no slack, so a read past the end leaves the allocation and a
        // memory checker can report it.
        std::vector<uint8_t> report(1 + ParamDataBytes, 0x11); // every state code 1
        report[0] = ParamReportId;
        // Float 0x11111111 and word 0x1111: both differ from the kept 7.
        DecodeParamReport(report.data(), v);
        for (int i = 1; i <= c.countValue; ++i) {
            const bool inside = c.inside[i - 1] == '1';
            const bool changed = v.ViewValue[i] != 7 || v.SettingValue[i] != 7 ||
                                 v.CoefValue[i] != 7.0f || v.SignalText[i] != "old" ||
                                 v.AlarmText[i] != "old";
            EXPECT_EQ(changed, inside) << c.name << " entry " << i;
        }
    }
}

TEST(DecodeParamReport, CountsBeyondTheStoresAreCut) {
    ControlVars v;
    // All positions are 0, so view row 21 takes data bytes 40..41 and signal row 20 the low nibble
    // of byte 9. Both lie inside the report: here the store sizes are the limit, not the data.
    v.ViewCount = v.SettingCount = v.CoefCount = v.SignalCount = v.AlarmCount = 1000;
    Report r;
    r.bytes.fill(0x11);
    r.bytes[0] = ParamReportId;
    DecodeParamReport(r.bytes.data(), v);
    EXPECT_EQ(v.ViewValue[21], 0x1111); // the last slot of the store
    EXPECT_EQ(v.SignalText[20], QString::fromUtf8("Вкл"));
    EXPECT_EQ(v.ViewValue[0], 0); // slot 0 is never a row
    EXPECT_EQ(v.CoefValue[0], 0.0f);
}

// The buffer keeps the bytes of earlier reports: a short report must not
// decode them as its own.
TEST(DecodeParamReport, ReportShorterThanTheCatalogueNeedsIsCountedNotDecoded) {
    ControlVars v;
    // Copied into a variable, because the same bytes are decoded several times with different
    // lengths.
    Report r = Report().at(0, {2});          // an earlier report left "Наладочный"
    EXPECT_EQ(ParamReportBytesNeeded(v), 2); // the ID and the mode byte
    EXPECT_FALSE(DecodeParamReport(r.bytes.data(), 1, v));
    EXPECT_TRUE(v.ModeText.isEmpty());
    EXPECT_EQ(v.ParamRxCount, 0);
    EXPECT_EQ(v.ShortParamReports, 1u);

    // View 1..2 at data bytes 10..13, a coefficient at 20..23, and entries
    // outside the data bytes, which are never decoded, need nothing.
    v.ViewCount = 2;
    v.PosView = 10;
    v.CoefCount = 1;
    v.PosCoef = 20;
    v.SettingCount = 3;
    // Row 1 ends at data byte 62, so with the ID the whole 64-byte report is needed; rows 2 and 3
    // add nothing.
    v.PosSetting = 61; // 61..62 inside, the rest beyond data byte 62
    v.SignalCount = 2;
    v.PosSignal = -5;
    EXPECT_EQ(ParamReportBytesNeeded(v), 1 + 63);
    // Without settings the coefficient's last byte, 23, is the furthest: 24 data bytes and the ID
    // make 25. A length of 24 is therefore one short, and 25 is just enough.
    v.SettingCount = 0;
    EXPECT_EQ(ParamReportBytesNeeded(v), 1 + 24);
    EXPECT_FALSE(DecodeParamReport(r.bytes.data(), 24, v));
    EXPECT_EQ(v.ShortParamReports, 2u);
    EXPECT_TRUE(DecodeParamReport(r.bytes.data(), 25, v));
    EXPECT_EQ(v.ModeText, QString::fromUtf8("Наладочный"));
    // ParamRxCount counts decoded reports only; the two refused ones show up in ShortParamReports
    // instead.
    EXPECT_EQ(v.ParamRxCount, 1);
}

} // namespace
