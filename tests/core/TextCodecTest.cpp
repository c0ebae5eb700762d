#include "common/core/TextCodec.h"

#include <gtest/gtest.h>

using namespace korvalen;

namespace {

TEST(TextCodec, ValidUtf8IsUtf8ElseWindows1251) {
    const QString word = QString::fromUtf8("Синус");
    const QByteArray cp = "\xD1\xE8\xED\xF3\xF1";
    TextEncoding e{};
    EXPECT_EQ(DecodeText(cp, &e), word);
    EXPECT_EQ(e, TextEncoding::Cp1251);
    EXPECT_EQ(DecodeText(word.toUtf8(), &e), word);
    EXPECT_EQ(e, TextEncoding::Utf8);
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
    EXPECT_EQ(EncodeText(QString::fromUtf8("а中б"), TextEncoding::Cp1251), "\xE0?\xE1");
}

} // namespace
