#include "common/core/UiLanguage.h"

#include <QStringList>

namespace korvalen {

namespace {
enum class Says { Nothing, Russian, English, Other };

// "ru_RU.UTF-8", "ru", "en_GB@euro", "C.UTF-8": the language is what comes
// before the territory, codeset and modifier.
Says LanguageOf(const QString& locale) {
    const QString language = locale.section(QLatin1Char('@'), 0, 0)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0)
                                 .section(QLatin1Char('-'), 0, 0)
                                 .trimmed()
                                 .toLower();
    if (language.isEmpty() || language == QLatin1String("c") || language == QLatin1String("posix"))
        return Says::Nothing;
    if (language == QLatin1String("ru")) return Says::Russian;
    if (language == QLatin1String("en")) return Says::English;
    return Says::Other;
}
} // namespace

std::optional<UiLanguage> ParseUiLanguage(const QString& code) {
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("ru")) return UiLanguage::Russian;
    if (c == QLatin1String("en")) return UiLanguage::English;
    return std::nullopt;
}

QString UiLanguageCode(UiLanguage language) {
    return language == UiLanguage::English ? QStringLiteral("en") : QStringLiteral("ru");
}

UiLanguage UiLanguageFromLocale(const std::function<QString(const char*)>& env) {
    // A list such as "de:ru:en" names the languages in the user's order of
    // preference: the first the window speaks wins, and a list of only
    // others still says the user reads no Russian.
    bool other = false;
    for (const QString& entry : env("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        switch (LanguageOf(entry)) {
        case Says::Russian:
            return UiLanguage::Russian;
        case Says::English:
            return UiLanguage::English;
        case Says::Other:
            other = true;
            break;
        case Says::Nothing:
            break;
        }
    }
    if (other) return UiLanguage::English;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env(name);
        if (value.isEmpty()) continue;
        const Says says = LanguageOf(value);
        return says == Says::English || says == Says::Other ? UiLanguage::English
                                                            : UiLanguage::Russian;
    }
    return UiLanguage::Russian;
}

UiLanguage StartLanguage(const QString& option, const QString& remembered,
                         const std::function<QString(const char*)>& env) {
    if (const auto chosen = ParseUiLanguage(option)) return *chosen;
    if (const auto chosen = ParseUiLanguage(remembered)) return *chosen;
    return UiLanguageFromLocale(env);
}

} // namespace korvalen
