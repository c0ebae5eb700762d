/*
 * Checks the path of an edited parameter from typed text to the output report. The entry functions
 * judge and parse the text, ParseParamValue applies the range of a Setting or a Coefficient,
 * BuildParamWrite puts the value into 11 bytes, and ParamWriteReport fits those to the device's
 * output length. The lower steps are lenient: text that is no number becomes 0 and large integers
 * lose their high bits. Refusing such input is therefore the job of the entry and value rules,
 * which the last two tests cover.
 */
#include "control/core/ParamWrite.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace korvalen;

namespace {

std::vector<uint8_t> Bytes(const ParamWriteBytes& b) {
    return {b.begin(), b.end()};
}

// One write and its bytes: ID 2, the mode, the setting index, the value as a big-endian 16-bit
// integer, the coefficient index, the value as a little-endian float, and 0x55. Index 0xAA means
// nothing pending. The value goes out in both forms whichever index is set, so Setting3 with 1000
// holds 03 E8 and also 00 00 7A 44, which is 1000.0f.
struct WriteCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    uint8_t mode, setIdx, coefIdx;
    EditorValue value;
    std::vector<uint8_t> expected;
};

class ParamWriteBytesTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ParamWriteBytesTest, BuildsTheElevenBytes) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(Bytes(BuildParamWrite(c.mode, c.setIdx, c.coefIdx, c.value)), c.expected);
}

// Empty text, for writes that carry no number. The NothingPending case passes 123 instead, to show
// that with both indices at 0xAA the number fields are zero whatever the value.
const EditorValue None = EditorValue::WholeNumber("");

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamWriteBytesTest,
    ::testing::Values(WriteCase{"Setting3",
                                0xAA,
                                3,
                                0,
                                EditorValue::WholeNumber("1000"),
                                {0x02, 0xAA, 0x03, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x7A, 0x44, 0x55}},
                      WriteCase{"Coefficient2",
                                0xAA,
                                0,
                                2,
                                EditorValue::Floating(1.5),
                                {0x02, 0xAA, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0xC0, 0x3F, 0x55}},
                      // 2.5 rounds to the even 2.
                      WriteCase{"Coefficient1HalfToEven",
                                0xAA,
                                0,
                                1,
                                EditorValue::Floating(2.5),
                                {0x02, 0xAA, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x20, 0x40, 0x55}},
                      // 70000 = 0x11170: only the low 16 bits go out.
                      WriteCase{"Setting1Beyond16Bits",
                                0xAA,
                                1,
                                0,
                                EditorValue::WholeNumber("70000"),
                                {0x02, 0xAA, 0x01, 0x11, 0x70, 0x00, 0x00, 0xB8, 0x88, 0x47, 0x55}},
                      WriteCase{"ModeOnly",
                                2,
                                0xAA,
                                0xAA,
                                None,
                                {0x02, 0x02, 0xAA, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x55}},
                      WriteCase{"NothingPending",
                                0xAA,
                                0xAA,
                                0xAA,
                                EditorValue::WholeNumber("123"),
                                {0x02, 0xAA, 0xAA, 0x00, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x55}},
                      WriteCase{"ModeWithSetting",
                                1,
                                4,
                                0,
                                EditorValue::WholeNumber("5"),
                                {0x02, 0x01, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0xA0, 0x40, 0x55}},
                      WriteCase{"NotANumberIsZero",
                                0xAA,
                                2,
                                0,
                                EditorValue::WholeNumber("12a"),
                                {0x02, 0xAA, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55}},
                      WriteCase{
                          "Negative",
                          0xAA,
                          2,
                          0,
                          EditorValue::WholeNumber("-1"),
                          {0x02, 0xAA, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0xBF, 0x55}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorInteger16, WholeNumberTextAndRoundedFloat) {
    // Whole text is parsed as a 32-bit integer and a float is rounded, halves to even; both then
    // keep the low 16 bits. 2147483647 is 0x7FFFFFFF and gives 0xFFFF, while one more does not
    // parse and gives 0. For floats 3.5 and 4.5 both give 4, and -2.5 gives -2, which is 0xFFFE. A
    // value beyond 32 bits still wraps rather than saturates, and NaN gives 0.
    const struct {
        EditorValue value;
        uint16_t expected;
    } cases[] = {
        {EditorValue::WholeNumber(" 42 "), 42},
        {EditorValue::WholeNumber("+7"), 7},
        {EditorValue::WholeNumber("2147483647"), 0xFFFF},
        {EditorValue::WholeNumber("2147483648"), 0}, // not a 32-bit integer
        {EditorValue::WholeNumber("1.5"), 0},
        {EditorValue::Floating(3.5), 4},
        {EditorValue::Floating(4.5), 4},
        {EditorValue::Floating(4.5000001), 5},
        {EditorValue::Floating(-2.5), 0xFFFE},
        {EditorValue::Floating(-0.4), 0},
        {EditorValue::Floating(1e10), 0xE400}, // low 16 bits of 10000000000
        {EditorValue::Floating(-65536.0 * 3 - 1), 0xFFFF},
        {EditorValue::Floating(std::numeric_limits<double>::quiet_NaN()), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditorInteger16(c.value), c.expected)
            << c.value.text.toStdString() << " / " << c.value.number;
}

TEST(ParamWriteReport, PadsWithZerosOrCuts) {
    // The length passed below is that of the whole report, ID included. At 8 bytes the end of the
    // float and the closing 0x55 are lost; at zero or a negative length the result is empty, so a
    // caller must be ready for a report with no bytes.
    const ParamWriteBytes b = BuildParamWrite(2, 0xAA, 0xAA, None);
    const std::vector<uint8_t> full = Bytes(b);

    std::vector<uint8_t> padded = full;
    padded.resize(64, 0);
    EXPECT_EQ(ParamWriteReport(b, 64), padded);
    EXPECT_EQ(ParamWriteReport(b, 11), full);
    EXPECT_EQ(ParamWriteReport(b, 8), std::vector<uint8_t>(full.begin(), full.begin() + 8));
    EXPECT_TRUE(ParamWriteReport(b, 0).empty());
    EXPECT_TRUE(ParamWriteReport(b, -1).empty());
}

} // namespace

namespace {

// The editor's text rule, which its validator and the write share.
TEST(EditorEntry, OneRuleForWhatIsTakenAndWhatIsSent) {
    // Each text goes through the parser, which yields the number, and through the check, which
    // answers the editor while the user types. Intermediate marks text that has no value yet but
    // can still grow into one, such as a lone minus. Spaces at the ends are accepted, inside they
    // are not, and grouping is refused: "1,234" must not be read as 1234 or as 1.
    const struct {
        const char* text;
        std::optional<int32_t> whole;
        EntryCheck wholeCheck;
    } wholes[] = {
        {"1234", 1234, EntryCheck::Acceptable},
        {" -5 ", -5, EntryCheck::Acceptable},
        {"+7", 7, EntryCheck::Acceptable},
        {"-2147483648", INT32_MIN, EntryCheck::Acceptable},
        {"2147483648", std::nullopt, EntryCheck::Invalid},
        {"1,234", std::nullopt, EntryCheck::Invalid},
        {"1 500", std::nullopt, EntryCheck::Invalid},
        {"1.000", std::nullopt, EntryCheck::Invalid},
        {"\xD9\xA1", std::nullopt, EntryCheck::Invalid}, // Arabic-Indic one
        {"", std::nullopt, EntryCheck::Intermediate},
        {"-", std::nullopt, EntryCheck::Intermediate},
    };
    for (const auto& c : wholes) {
        const QString text = QString::fromUtf8(c.text);
        // Parser and check are tested on the same text so that they cannot drift apart: in this
        // table a text is Acceptable exactly when it has a value.
        EXPECT_EQ(ParseWholeEntry(text), c.whole) << c.text;
        EXPECT_EQ(CheckWholeEntry(text), c.wholeCheck) << c.text;
    }

    // The point argument is the locale's decimal point, yet "." and "," work with each one given
    // here. That is why "1.000,5" is refused: with both marks read as decimal points it has two.
    const struct {
        const char *text, *point;
        std::optional<double> value;
        EntryCheck check; // with 3 decimals
    } decimals[] = {
        {"1.5", ".", 1.5, EntryCheck::Acceptable},
        {"-0.125", ".", -0.125, EntryCheck::Acceptable},
        {"1,5", ",", 1.5, EntryCheck::Acceptable},
        {",5", ",", 0.5, EntryCheck::Acceptable},
        {"2,", ",", 2.0, EntryCheck::Acceptable},
        // Either decimal point, whatever the locale's.
        {"1,5", ".", 1.5, EntryCheck::Acceptable},
        {"1.5", ",", 1.5, EntryCheck::Acceptable},
        {"1.5", "\xD9\xAB", 1.5, EntryCheck::Acceptable},
        {"1 000", ",", std::nullopt, EntryCheck::Invalid},
        {"1.2345", ".", 1.2345, EntryCheck::Invalid}, // more decimals than shown
        {"1e3", ".", std::nullopt, EntryCheck::Invalid},
        {"1.000,5", ",", std::nullopt, EntryCheck::Invalid},
        {",", ",", std::nullopt, EntryCheck::Intermediate},
        {"-", ".", std::nullopt, EntryCheck::Intermediate},
    };
    for (const auto& c : decimals) {
        // Read as UTF-8 because one of the points is not ASCII.
        const QString text = QString::fromUtf8(c.text), point = QString::fromUtf8(c.point);
        // The two results may differ here: "1.2345" parses to its value, but the check is also
        // given the limit of 3 decimals and calls it Invalid. A caller that only parses does not
        // get that limit.
        EXPECT_EQ(ParseDecimalEntry(text, point), c.value) << c.text << " with " << c.point;
        EXPECT_EQ(CheckDecimalEntry(text, point, 3), c.check) << c.text << " with " << c.point;
    }

    // What the editor shows for a value reads back as that value.
    for (const char* point : {".", ",", "\xD9\xAB"}) {
        const QString p = QString::fromUtf8(point);
        // The text is padded to 3 decimals and has no digit grouping, which the parser would
        // refuse. -12345.5 is exact in binary, so the value read back can be compared without a
        // tolerance.
        const QString shown = FormatDecimalEntry(-12345.5, 3, p);
        EXPECT_EQ(shown, QStringLiteral("-12345") + p + QStringLiteral("500"));
        EXPECT_EQ(ParseDecimalEntry(shown, p), -12345.5);
        EXPECT_EQ(CheckDecimalEntry(shown, p, 3), EntryCheck::Acceptable);
    }
}

} // namespace

namespace {

// The value rule of a write, for the panel's editor and `set` alike: the
// same text means the same number whatever the locale, and a value the
// write cannot carry is refused with its range rather than cut.
TEST(ParamValueRule, SameNumberEverywhereAndNothingCut) {
    // This is 1e-46, less than the smallest single above zero, so the write would send it as 0;
    // its 46 decimals already get it refused. The next text is 1e39, above the largest single,
    // about 3.4e38.
    const QString tiny = QStringLiteral("0.") + QString(45, u'0') + QStringLiteral("1");
    const QString huge = QStringLiteral("1") + QString(39, u'0');
    // The refused Settings are ones that would become other valid numbers if cut to 16 bits: 65536
    // would be sent as 0, -1 as 65535 and 4294967297 (2^32 + 1) as 1. At the top of the
    // Coefficient range 3.4028235e38 is slightly above the largest single but still rounds to it,
    // whereas 3.4028237e38 is past the halfway point and would become infinity.
    const struct {
        WritableKind kind;
        QString text;
        std::optional<double> value; // nullopt: refused
        const char* reason;
    } cases[] = {
        {WritableKind::Setting, "65535", 65535, ""},
        {WritableKind::Setting, " +0 ", 0, ""},
        {WritableKind::Setting, "65536", std::nullopt, "out of range for a Setting (0 to 65535)"},
        {WritableKind::Setting, "-1", std::nullopt, "out of range"},
        {WritableKind::Setting, "4294967297", std::nullopt, "out of range"},
        {WritableKind::Setting, "1.5", std::nullopt, "not a whole number"},
        {WritableKind::Setting, "1e3", std::nullopt, "not a whole number"},
        {WritableKind::Coefficient, "1,5", 1.5, ""},
        {WritableKind::Coefficient, "-1.25", -1.25, ""},
        {WritableKind::Coefficient, "0", 0, ""},
        {WritableKind::Coefficient, "1 000", std::nullopt, "not a number"},
        {WritableKind::Coefficient, "1.234,5", std::nullopt, "not a number"},
        {WritableKind::Coefficient, "1e3", std::nullopt, "no exponent"},
        // More decimals than the panel shows and takes.
        {WritableKind::Coefficient, "0.125", 0.125, ""},
        {WritableKind::Coefficient, "0.0625", std::nullopt, "more than 3 decimals"},
        {WritableKind::Coefficient, tiny, std::nullopt, "more than 3 decimals"},
        {WritableKind::Coefficient, huge, std::nullopt, "out of range for a Coefficient"},
        // The range's own bounds written out are taken: their nearest single
        // is the largest.
        {WritableKind::Coefficient, "34028235" + QString(31, u'0'),
         double(std::numeric_limits<float>::max()), ""},
        {WritableKind::Coefficient, "-34028235" + QString(31, u'0'),
         -double(std::numeric_limits<float>::max()), ""},
        {WritableKind::Coefficient, "3402823700" + QString(29, u'0'), std::nullopt,
         "out of range for a Coefficient"},
    };
    for (const auto& c : cases) {
        QString error;
        const auto v = ParseParamValue(c.kind, c.text, error);
        // An assertion that ends the test, since the branches below rely on the value being
        // present exactly when the row has one.
        ASSERT_EQ(v.has_value(), c.value.has_value())
            << c.text.toStdString() << ": " << error.toStdString();
        if (v) {
            // Compared after conversion to the 16-bit integer or the single. The accepted
            // coefficients in the table are exact as singles or are the largest single itself, so
            // plain equality works.
            EXPECT_EQ(c.kind == WritableKind::Setting ? EditorInteger16(*v) : EditorFloat(*v),
                      *c.value)
                << c.text.toStdString();
        } else {
            // The reason is matched as a part of the message, so a row may give just the words
            // that tell one refusal from another.
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
            // Every refusal says what would have been taken.
            EXPECT_TRUE(
                error.contains(c.kind == WritableKind::Setting ? "0 to 65535" : "3.4028235e38"))
                << error.toStdString();
        }
    }
    // The Setting editor takes no more than the rule: what can never be in
    // range is refused as it is typed.
    EXPECT_EQ(CheckWholeEntry(u"65536", SettingMin, SettingMax), EntryCheck::Invalid);
    // Without a range a lone minus is Intermediate; here the minimum is 0, so no text starting
    // with it can become valid.
    EXPECT_EQ(CheckWholeEntry(u"-", SettingMin, SettingMax), EntryCheck::Invalid);
    // Empty text stays Intermediate, so the user can clear the field before typing a new number.
    EXPECT_EQ(CheckWholeEntry(u"", SettingMin, SettingMax), EntryCheck::Intermediate);
    EXPECT_EQ(CheckWholeEntry(u"65535", SettingMin, SettingMax), EntryCheck::Acceptable);
}

} // namespace
