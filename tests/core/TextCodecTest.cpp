/*
 * Checks that text survives the trip between QString and bytes in UTF-8 or Windows-1251. Decoding
 * tries UTF-8 first and falls back to Windows-1251, so encoding may pick Windows-1251 only if the
 * result cannot be mistaken for UTF-8. The overloads that take a fixed encoding make no such
 * choice and substitute what they cannot convert.
 */
#include "common/core/TextCodec.h"

#include <gtest/gtest.h>

using namespace korvalen;

namespace {

TEST(TextCodec, ValidUtf8IsUtf8ElseWindows1251) {
    const QString word = QString::fromUtf8("Синус");
    // D1 opens a two-byte UTF-8 sequence, but E8 is not a continuation byte (80 to BF), which
    // forces the fallback.
    const QByteArray cp = "\xD1\xE8\xED\xF3\xF1";
    TextEncoding e{};
    EXPECT_EQ(DecodeText(cp, &e), word);
    EXPECT_EQ(e, TextEncoding::Cp1251);
    EXPECT_EQ(DecodeText(word.toUtf8(), &e), word);
    EXPECT_EQ(e, TextEncoding::Utf8);
    // The literal is split because a, b and c are hex digits and would extend the \xBF escape.
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "abc"),
              "abc");
}

TEST(TextCodec, EncodesWindows1251OnlyWhenEveryCharacterFits) {
    TextEncoding used{};
    EXPECT_EQ(EncodeText(QString::fromUtf8("Синус №1"), true, &used), "\xD1\xE8\xED\xF3\xF1 \xB9"
                                                                      "1");
    EXPECT_EQ(used, TextEncoding::Cp1251);
    const QString wide = QString::fromUtf8("Синус 中");
    EXPECT_EQ(EncodeText(wide, true, &used), wide.toUtf8());
    EXPECT_EQ(used, TextEncoding::Utf8);
    EXPECT_EQ(EncodeText(QString::fromUtf8("Синус"), false, &used),
              QString::fromUtf8("Синус").toUtf8());
    // Windows-1251 has no 中, so a question mark stands in its place between E0 and E1.
    EXPECT_EQ(EncodeText(QString::fromUtf8("а中б"), TextEncoding::Cp1251), "\xE0?\xE1");
}

TEST(TextCodec, SequenceCutAtTheEndIsNotUtf8) {
    // A decoder that keeps state holds such a tail back without an error; the
    // bytes would pass as UTF-8 and lose their last character.
    const struct {
        QByteArray bytes;
        const char* text;
    } cases[] = {{"ch \xC4", "ch Д"}, {"\xD0", "Р"}, {"Mode \xDF", "Mode Я"}, {"a\xE2\x80", "aвЂ"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.text;
        TextEncoding e{};
        EXPECT_EQ(DecodeText(c.bytes, &e), QString::fromUtf8(c.text));
        EXPECT_EQ(e, TextEncoding::Cp1251) << c.text;
    }
    // With UTF-8 fixed there is no fallback: the lone D0 becomes U+FFFD.
    EXPECT_EQ(DecodeText(QByteArray("ok\xD0"), TextEncoding::Utf8), QString::fromUtf8("ok\uFFFD"));
}

TEST(TextCodec, WhatIsWrittenReadsBackAsWritten) {
    // "Её" and "Т°" in Windows-1251 are C5 B8 and D2 B0, valid UTF-8 for other
    // letters: such text goes out in UTF-8.
    const struct {
        const char* text;
        TextEncoding expected;
    } cases[] = {{"Её", TextEncoding::Utf8},
                 {"Т°", TextEncoding::Utf8},
                 {"ch1\rch Д", TextEncoding::Cp1251},
                 {"Синус №1", TextEncoding::Cp1251},
                 {"plain", TextEncoding::Cp1251}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        TextEncoding used{};
        const QByteArray bytes = EncodeText(text, true, &used);
        EXPECT_EQ(used, c.expected) << c.text;
        // Only the text is compared, since the ASCII bytes of "plain" are the same in both
        // encodings.
        EXPECT_EQ(DecodeText(bytes), text) << c.text;
    }
}

} // namespace
