#include "device/core/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace korvalen;

namespace {

using Bytes = std::vector<uint8_t>;

// Parses from a buffer of exactly the given length, so a read past the end
// lands outside the allocation where the sanitizers see it.
ReportDescriptorInfo Parse(const Bytes& bytes, std::size_t length) {
    auto exact = std::make_unique<uint8_t[]>(length ? length : 1);
    std::copy(bytes.begin(), bytes.begin() + long(length), exact.get());
    return ParseReportDescriptor(exact.get(), length);
}
ReportDescriptorInfo Parse(const Bytes& bytes) {
    return Parse(bytes, bytes.size());
}

struct Lengths {
    int in, out, feature;
};
void ExpectLengths(const HidTopCollection& c, Lengths expected) {
    EXPECT_EQ(c.InputReportByteLength, expected.in);
    EXPECT_EQ(c.OutputReportByteLength, expected.out);
    EXPECT_EQ(c.FeatureReportByteLength, expected.feature);
}

// Vendor page device with numbered reports: input ID 1 of 10 bytes, 2 of 63,
// 3 and 4 of 64; output ID 1 of 10 and 2 of 64; a 4-byte feature ID 5.
const Bytes kVendor = {
    0x06, 0x00, 0xFF,       // Usage Page (Vendor 0xFF00)
    0x09, 0x01,             // Usage (1)
    0xA1, 0x01,             // Collection (Application)
    0x15, 0x00,             //   Logical Minimum (0)
    0x26, 0xFF, 0x00,       //   Logical Maximum (255)
    0x75, 0x08,             //   Report Size (8)
    0x85, 0x01, 0x95, 0x0A, //   Report ID (1), Report Count (10)
    0x09, 0x01, 0x81, 0x02, //   Usage, Input (Data,Var,Abs)
    0x09, 0x01, 0x91, 0x02, //   Usage, Output
    0x85, 0x02, 0x95, 0x3F, //   Report ID (2), Report Count (63)
    0x09, 0x01, 0x81, 0x02, //   Input
    0x85, 0x03, 0x95, 0x40, //   Report ID (3), Report Count (64)
    0x09, 0x01, 0x81, 0x02, //   Input
    0x85, 0x04,             //   Report ID (4)
    0x09, 0x01, 0x81, 0x02, //   Input
    0x85, 0x02,             //   Report ID (2)
    0x09, 0x01, 0x91, 0x02, //   Output
    0x85, 0x05, 0x95, 0x04, //   Report ID (5), Report Count (4)
    0x09, 0x01, 0xB1, 0x02, //   Feature
    0xC0,                   // End Collection
};

// The boot keyboard of the HID class definition: modifiers, a reserved byte
// and six key codes in; five LEDs and three padding bits out.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// Push saves the report ID with the other globals: ID 2 gets 32 bytes inside
// the pushed state, ID 1 two times 4 bytes after the Pop.
const Bytes kPushPop = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, // vendor application collection
    0x75, 0x08,                               // Report Size (8)
    0x85, 0x01, 0x95, 0x04,                   // Report ID (1), Report Count (4)
    0xA4,                                     // Push
    0x85, 0x02, 0x95, 0x20, 0x81, 0x02,       //   ID 2: 32 bytes in
    0x75, 0x10, 0x91, 0x02,                   //   ID 2: 32 x 16 bits out
    0xB4,                                     // Pop
    0x81, 0x02, 0x81, 0x02,                   // ID 1: 4 + 4 bytes in
    0x91, 0x02,                               // ID 1: 4 bytes out
    0xC0,
};

// A long item whose data would read as two 8-byte Input items and an End
// Collection if its length were not honoured.
const Bytes kLongItem = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95,
    0x08, 0xFE, 0x05, 0xF1, 0x81, 0x02, 0x81, 0x02, 0xC0, // long item, 5 data bytes
    0x81, 0x02,                                           // 8 bytes in
    0xC0,
};

// A mouse (with its nested physical Pointer collection) and a consumer
// control block, numbered 1 and 2.
const Bytes kMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, //  Generic Desktop / Mouse, Application
    0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, //    ID 1, Pointer, Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, //      buttons 1..3
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, // 3 bits
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01,                         //      5 bits padding
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31,                         //      X, Y
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, // 2 bytes
    0xC0,                                                       //    End Physical
    0xC0,                                                       //  End Application
};
const Bytes kConsumer = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, //  Consumer / Consumer Control
    0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03, //
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00, //    one 16-bit usage in
    0xC0,
};
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes kTwoCollections = Concat(kMouse, kConsumer);

TEST(ReportDescriptor, VendorDeviceTakesTheLongestReportOfEachType) {
    const auto info = Parse(kVendor);
    EXPECT_FALSE(info.Malformed);
    EXPECT_TRUE(info.UsesReportIds);
    ASSERT_EQ(info.Collections.size(), 1u);
    const auto& c = info.Collections[0];
    EXPECT_EQ(c.UsagePage, 0xFF00);
    EXPECT_EQ(c.Usage, 0x0001);
    ExpectLengths(c, {65, 65, 5});
    EXPECT_EQ(c.InputReportIds, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ReportDescriptor, BootKeyboardWithoutIdsStillCountsTheIdByte) {
    const auto info = Parse(kBootKeyboard);
    EXPECT_FALSE(info.Malformed);
    EXPECT_FALSE(info.UsesReportIds);
    ASSERT_EQ(info.Collections.size(), 1u);
    EXPECT_EQ(info.Collections[0].UsagePage, 0x01);
    EXPECT_EQ(info.Collections[0].Usage, 0x06);
    ExpectLengths(info.Collections[0], {9, 2, 0});
    EXPECT_EQ(info.Collections[0].InputReportIds, (std::vector<uint8_t>{0}));
}

TEST(ReportDescriptor, PopRestoresReportIdSizeAndCount) {
    const auto info = Parse(kPushPop);
    EXPECT_FALSE(info.Malformed);
    ASSERT_EQ(info.Collections.size(), 1u);
    // ID 2 in: 32 bytes; ID 1 in: 8; ID 2 out: 64 bytes; ID 1 out: 4.
    ExpectLengths(info.Collections[0], {33, 65, 0});
}

TEST(ReportDescriptor, LongItemIsSkippedWhole) {
    const auto info = Parse(kLongItem);
    EXPECT_FALSE(info.Malformed);
    ASSERT_EQ(info.Collections.size(), 1u);
    ExpectLengths(info.Collections[0], {9, 0, 0});
}

TEST(ReportDescriptor, EachTopLevelCollectionHasItsOwnLengths) {
    const auto info = Parse(kTwoCollections);
    EXPECT_FALSE(info.Malformed);
    EXPECT_TRUE(info.UsesReportIds);
    ASSERT_EQ(info.Collections.size(), 2u); // the nested Pointer is no top-level one
    EXPECT_EQ(info.Collections[0].UsagePage, 0x01);
    EXPECT_EQ(info.Collections[0].Usage, 0x02);
    ExpectLengths(info.Collections[0], {4, 0, 0});
    EXPECT_EQ(info.Collections[0].InputReportIds, (std::vector<uint8_t>{1}));
    EXPECT_EQ(info.Collections[1].UsagePage, 0x0C);
    EXPECT_EQ(info.Collections[1].Usage, 0x01);
    ExpectLengths(info.Collections[1], {3, 0, 0});
    EXPECT_EQ(info.Collections[1].InputReportIds, (std::vector<uint8_t>{2}));
}

TEST(ReportDescriptor, ExtendedUsageNamesItsOwnPage) {
    // Usage (0x000C0001) as a 4-byte item under a Generic Desktop page.
    const Bytes d = {0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0};
    const auto info = Parse(d);
    ASSERT_EQ(info.Collections.size(), 1u);
    EXPECT_EQ(info.Collections[0].UsagePage, 0x0C);
    EXPECT_EQ(info.Collections[0].Usage, 0x01);
    ExpectLengths(info.Collections[0], {0, 0, 0});
}

TEST(ReportDescriptor, EveryTruncationStaysInsideTheBuffer) {
    // Prefix lengths that end on an item boundary outside every collection
    // (the globals and the usage before a top-level Collection) are complete
    // descriptors; every other cut leaves an item or a collection open.
    const std::size_t m = kMouse.size();
    const struct {
        const Bytes* bytes;
        std::set<std::size_t> complete;
    } cases[] = {
        {&kVendor, {0, 3, 5}},
        {&kBootKeyboard, {0, 2, 4}},
        {&kPushPop, {0, 3, 5}},
        {&kLongItem, {0, 3, 5}},
        {&kTwoCollections, {0, 2, 4, m, m + 2, m + 4}},
    };
    for (const auto& c : cases) {
        for (std::size_t len = 0; len < c.bytes->size(); ++len) {
            const auto info = Parse(*c.bytes, len);
            EXPECT_EQ(info.Malformed, !c.complete.contains(len)) << "length " << len;
            for (const auto& col : info.Collections) {
                EXPECT_LE(col.InputReportByteLength, 65);
                EXPECT_LE(col.OutputReportByteLength, 65);
            }
        }
    }
    EXPECT_TRUE(ParseReportDescriptor(nullptr, 100).Collections.empty());
}

TEST(ReportDescriptor, MalformedItemsAreFlaggedNotTrusted) {
    struct Case {
        const char* what;
        bool malformed;
        Bytes bytes;
        std::size_t collections;
        Lengths lengths;
    };
    const std::vector<Case> cases = {
        {"long item longer than the rest",
         true,
         {0xA1, 0x01, 0xFE, 0xFF, 0x00, 0x81},
         1,
         {0, 0, 0}},
        {"long item header cut", true, {0xA1, 0x01, 0xFE, 0x01}, 1, {0, 0, 0}},
        {"4-byte data cut", true, {0xA1, 0x01, 0x75, 0x08, 0x97, 0x01, 0x00}, 1, {0, 0, 0}},
        {"Pop without Push",
         true,
         {0xB4, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
         1,
         {3, 0, 0}},
        {"End Collection without Collection", true, {0xC0, 0xC0, 0xA1, 0x01, 0xC0}, 1, {0, 0, 0}},
        {"report ID 0",
         true,
         {0xA1, 0x01, 0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
         1,
         {2, 0, 0}},
        {"data outside every collection", true, {0x75, 0x08, 0x95, 0x03, 0x91, 0x02}, 1, {0, 4, 0}},
        // 0xFFFFFFFF x 0xFFFFFFFF bits, twice: the sum saturates.
        {"huge report",
         false,
         {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81,
          0x02, 0xC0},
         1,
         {0xFFFF, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto info = Parse(c.bytes);
        EXPECT_EQ(info.Malformed, c.malformed);
        ASSERT_EQ(info.Collections.size(), c.collections);
        ExpectLengths(info.Collections[0], c.lengths);
    }
}

TEST(ReportDescriptor, DeepPushIsBounded) {
    Bytes d(100000, 0xA4); // Push, again and again
    const auto info = Parse(d);
    EXPECT_TRUE(info.Malformed);
    EXPECT_TRUE(info.Collections.empty());
}

TEST(ReportDescriptor, RandomBytesNeverCrash) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        Bytes d(rng() % 96);
        for (auto& b : d)
            b = uint8_t(rng());
        // Mixing in real item prefixes reaches the deeper branches more often.
        static const uint8_t kPrefixes[] = {0xA1, 0xC0, 0x81, 0x91, 0xB1, 0xA4, 0xB4, 0xFE};
        for (auto& b : d)
            if (rng() % 3 == 0) b = kPrefixes[rng() % 8];
        const auto info = Parse(d);
        // The item decoder and the length parser judge a descriptor alike.
        const auto decode = DecodeReportDescriptor(d.data(), d.size());
        EXPECT_EQ(info.Malformed, !decode.Problems.isEmpty()) << ::testing::PrintToString(d);
    }
}

// The decode as the information dialog shows it, without the offsets and
// bytes column.
QStringList ItemTexts(const ReportDescriptorDecode& decode) {
    QStringList texts;
    for (const QString& line : ReportDescriptorLines(decode)) {
        if (line.isEmpty()) break;
        texts << line.mid(22);
    }
    return texts;
}

TEST(ReportDescriptorItems, BootKeyboardReadsAsTheClassDefinitionWritesIt) {
    const auto decode = DecodeReportDescriptor(kBootKeyboard.data(), kBootKeyboard.size());
    EXPECT_TRUE(decode.Problems.isEmpty());
    const QStringList texts = ItemTexts(decode);
    const QStringList head = {
        "Usage Page (Generic Desktop)",
        "Usage (Keyboard)",
        "Collection (Application)",
        "  Usage Page (Keyboard/Keypad)",
        "  Usage Minimum (Left Control)",
        "  Usage Maximum (Right GUI)",
        "  Logical Minimum (0)",
        "  Logical Maximum (1)",
        "  Report Size (1)",
        "  Report Count (8)",
        "  Input (Data,Var,Abs)",
        "  Report Count (1)",
        "  Report Size (8)",
        "  Input (Const,Array,Abs)",
    };
    EXPECT_EQ(texts.mid(0, head.size()), head);
    EXPECT_EQ(texts.last(), "End Collection");
    // Offsets and bytes as in the descriptor.
    EXPECT_EQ(ReportDescriptorLines(decode).value(2).left(22), "0004  A1 01           ");

    // Reports: 8 bytes in, 1 byte of LEDs and padding out; fields at their bits.
    ASSERT_EQ(decode.Reports.size(), 2u);
    EXPECT_EQ(decode.Reports[0].Kind, HidReportKind::Input);
    EXPECT_EQ(decode.Reports[0].Bytes(), 8u);
    EXPECT_EQ(decode.Reports[1].Kind, HidReportKind::Output);
    EXPECT_EQ(decode.Reports[1].Bytes(), 1u);
    const QStringList lines = ReportDescriptorLines(decode);
    for (const char* expected : {
             "  Input report: 8 bytes",
             "    bits 0-7: 8 x 1 bits, Keyboard/Keypad: Left Control .. Right GUI, logical 0 .. "
             "1, Data,Var,Abs",
             "    bits 8-15: 1 x 8 bits, constant",
             "    bits 16-63: 6 x 8 bits, Keyboard/Keypad: 0x0000 .. 0x0065, logical 0 .. 101, "
             "Data,Array,Abs",
             "    bits 0-4: 5 x 1 bits, LED: Num Lock .. Kana, logical 0 .. 1, Data,Var,Abs",
         })
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
}

TEST(ReportDescriptorItems, ValuesSignedUsagesExtendedAndReportsNumbered) {
    const Bytes d = Concat(kMouse, kConsumer);
    const auto decode = DecodeReportDescriptor(d.data(), d.size());
    EXPECT_TRUE(decode.Problems.isEmpty());
    EXPECT_TRUE(decode.UsesReportIds);
    const QStringList texts = ItemTexts(decode);
    // 0x81 in one byte is -127; with a negative minimum 0x7F stays signed.
    EXPECT_TRUE(texts.contains("    Logical Minimum (-127)"));
    EXPECT_TRUE(texts.contains("    Input (Data,Var,Rel)"));
    EXPECT_TRUE(texts.contains("  Collection (Physical)"));
    // 0xFF 0x03 in two bytes after a minimum of 0: 1023.
    EXPECT_TRUE(texts.contains("  Logical Maximum (1023)"));
    const QStringList lines = ReportDescriptorLines(decode);
    EXPECT_TRUE(lines.contains("  Input report 1: 3 bytes"));
    EXPECT_TRUE(lines.contains("    bits 8-23: 2 x 8 bits, Generic Desktop: X, Y, logical -127 .. "
                               "127, Data,Var,Rel"));
    EXPECT_TRUE(lines.contains("  Input report 2: 2 bytes"));

    // A 32-bit usage names its own page whatever page is in force.
    const Bytes extended = {0x05, 0x01, 0x0B, 0xCD, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0};
    EXPECT_EQ(ItemTexts(DecodeReportDescriptor(extended.data(), extended.size())).value(1),
              "Usage (Consumer: Play/Pause)");

    // Vendor pages, reserved items and long items are named, not dropped.
    const Bytes odd = {0x06, 0x00, 0xFF, 0x09, 0x07, 0xA1, 0x81, 0xD0,
                       0xFE, 0x01, 0xF1, 0x00, 0xB2, 0x82, 0x01, 0xC0};
    EXPECT_EQ(ItemTexts(DecodeReportDescriptor(odd.data(), odd.size())),
              (QStringList{"Usage Page (Vendor-defined 0xFF00)", "Usage (Vendor 0x0007)",
                           "Collection (Vendor-defined 0x81)",
                           "  Reserved main item (tag 0xD, data 0x00)",
                           "  Long Item (tag 0xF1, 1 data bytes)",
                           "  Feature (Data,Var,Abs,Volatile,Buffered Bytes)", "End Collection"}));
}

TEST(ReportDescriptorItems, MalformedDescriptorsSayWhatAndWhere) {
    const struct {
        Bytes bytes;
        const char* problem;
    } cases[] = {
        {{0x26, 0xFF},
         "byte 0000: item 0x26 needs 2 data bytes, the descriptor ends "
         "after 1"},
        {{0xFE, 0x04, 0x00, 0x01},
         "byte 0000: a long item of 4 data bytes is cut off "
         "after 1"},
        {{0xFE}, "byte 0000: a long item is cut off in its header"},
        {{0xC0}, "byte 0000: End Collection without a Collection"},
        {{0xA1, 0x01, 0xB4, 0xC0}, "byte 0002: Pop without a Push"},
        {{0xA1, 0x01, 0x85, 0x00, 0xC0}, "byte 0002: Report ID 0 is outside 1..255"},
        {{0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "byte 0004: Input outside every collection"},
        {{0xA1, 0x01, 0xA1, 0x00, 0xC0}, "byte 0000: the collection opened here is never closed"},
    };
    for (const auto& c : cases) {
        const auto decode = DecodeReportDescriptor(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decode.Problems, QStringList{QString::fromUtf8(c.problem)});
        EXPECT_TRUE(Parse(c.bytes).Malformed) << c.problem;
        const QStringList lines = ReportDescriptorLines(decode);
        EXPECT_EQ(lines.mid(lines.size() - 2),
                  (QStringList{"Problems", QStringLiteral("  ") + c.problem}));
    }
    // A hostile descriptor is told in a few lines, not thousands.
    const Bytes pops(5000, 0xB4);
    const auto many = DecodeReportDescriptor(pops.data(), pops.size());
    EXPECT_EQ(many.Problems.size(), 21);
    EXPECT_EQ(many.Problems.last(), "4980 more problems");
}

} // namespace
