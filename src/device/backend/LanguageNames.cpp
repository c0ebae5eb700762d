#include "device/backend/LanguageNames.h"

#include <QLocale>
#include <QStringList>
#include <unicode/uloc.h>

namespace korvalen {

namespace {

// ICU's English display text of one part of a locale, for what Qt has no name for.
template <typename Fn> QString IcuDisplay(Fn fn, const char* locale) {
    UChar text[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = fn(locale, "en", text, 128, &status);
    if (U_FAILURE(status) || n <= 0) return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), qMin(n, 128));
}

QString Part(int32_t (*get)(const char*, char*, int32_t, UErrorCode*), const char* locale) {
    char part[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    get(locale, part, sizeof part, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
    return QString::fromLatin1(part);
}

} // namespace

QString LanguageIdName(uint16_t langId) {
    const QString hex =
        QStringLiteral("0x") + QString::number(langId, 16).rightJustified(4, u'0').toUpper();

    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_getLocaleForLCID(langId, locale, sizeof locale, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return hex;

    const QString language = Part(uloc_getLanguage, locale);
    // ICU answers "root" for IDs without a language, such as 0x0000 and the
    // user/system default placeholders.
    if (language.isEmpty() || language == QLatin1String("root")) return hex;

    QString name;
    if (const auto lang = QLocale::codeToLanguage(language); lang != QLocale::AnyLanguage)
        name = QLocale::languageToString(lang);
    if (name.isEmpty()) name = IcuDisplay(uloc_getDisplayLanguage, locale);
    if (name.isEmpty()) return hex;

    QStringList details;
    if (const QString script = Part(uloc_getScript, locale); !script.isEmpty()) {
        const auto s = QLocale::codeToScript(script);
        details << (s != QLocale::AnyScript ? QLocale::scriptToString(s)
                                            : IcuDisplay(uloc_getDisplayScript, locale));
    }
    // Only a territory the ID itself names: Qt would add a likely one to a bare
    // language.
    if (const QString country = Part(uloc_getCountry, locale); !country.isEmpty()) {
        const auto t = QLocale::codeToTerritory(country);
        details << (t != QLocale::AnyTerritory ? QLocale::territoryToString(t)
                                               : IcuDisplay(uloc_getDisplayCountry, locale));
    }
    details.removeAll(QString());
    if (!details.isEmpty()) name += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + ')';
    return name;
}

} // namespace korvalen
