#include "common/core/UiLanguage.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace korvalen;

namespace {

using Env = QMap<QString, QString>;

UiLanguage FromLocale(const Env& env) {
    return UiLanguageFromLocale(
        [&](const char* name) { return env.value(QString::fromLatin1(name)); });
}

struct LocaleCase {
    Env env;
    UiLanguage expected;
};

TEST(UiLanguage, FromLocale) {
    const UiLanguage ru = UiLanguage::Russian, en = UiLanguage::English;
    const LocaleCase cases[] = {
        // Nothing set, or a locale that names no language: the window's own.
        {{}, ru},
        {{{"LANG", "C.UTF-8"}}, ru},
        {{{"LANG", "POSIX"}}, ru},
        {{{"LANG", "ru_RU.UTF-8"}}, ru},
        {{{"LANG", "ru_UA.KOI8-U"}}, ru},
        {{{"LANG", "en_US.UTF-8"}}, en},
        // A language the window does not speak is read in English.
        {{{"LANG", "de_DE.UTF-8"}}, en},
        {{{"LANG", "uk_UA.UTF-8"}}, en},
        // LC_ALL before LC_MESSAGES before LANG; the first set decides.
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, en},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ru},
        {{{"LC_MESSAGES", "en_US@euro"}, {"LANG", "ru_RU.UTF-8"}}, en},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, ru},
        // LANGUAGE before all: the first language of the list that the
        // window speaks.
        {{{"LANGUAGE", "en"}, {"LANG", "ru_RU.UTF-8"}}, en},
        {{{"LANGUAGE", "de:ru:en"}, {"LANG", "en_US.UTF-8"}}, ru},
        {{{"LANGUAGE", "de:fr"}, {"LANG", "ru_RU.UTF-8"}}, en},
        {{{"LANGUAGE", ":"}, {"LANG", "en_US.UTF-8"}}, en},
        {{{"LANGUAGE", "C"}, {"LANG", "ru_RU.UTF-8"}}, ru},
    };
    for (const LocaleCase& c : cases) {
        QStringList shown;
        for (auto it = c.env.begin(); it != c.env.end(); ++it)
            shown << it.key() + QLatin1Char('=') + it.value();
        EXPECT_EQ(FromLocale(c.env), c.expected) << shown.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(UiLanguage, OptionBeforeRememberedBeforeLocale) {
    const Env english{{"LANG", "en_US.UTF-8"}};
    auto env = [&](const char* name) { return english.value(QString::fromLatin1(name)); };
    EXPECT_EQ(StartLanguage(QStringLiteral("ru"), QStringLiteral("en"), env), UiLanguage::Russian);
    EXPECT_EQ(StartLanguage(QStringLiteral("EN"), QStringLiteral("ru"), env), UiLanguage::English);
    EXPECT_EQ(StartLanguage({}, QStringLiteral("ru"), env), UiLanguage::Russian);
    // What is neither ru nor en (a hand-edited setting) is passed over.
    EXPECT_EQ(StartLanguage({}, QStringLiteral("fr"), env), UiLanguage::English);
    EXPECT_EQ(StartLanguage({}, {}, env), UiLanguage::English);
    EXPECT_FALSE(ParseUiLanguage(QStringLiteral("russian")));
}

} // namespace
