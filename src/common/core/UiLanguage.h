#pragma once
// Which language the window speaks: Russian, its own, or English. The choice
// is made once at start from the command line, the operator's remembered
// choice and the system's locale, and may change while the window runs.

#include <QString>
#include <functional>
#include <optional>

namespace korvalen {

enum class UiLanguage { Russian, English };

// "ru" or "en" (as --lang and the remembered choice spell it); nothing for
// anything else.
std::optional<UiLanguage> ParseUiLanguage(const QString& code);
QString UiLanguageCode(UiLanguage language);

// The language the locale asks for, read as gettext reads it: LANGUAGE (a
// list, first wins) before LC_ALL, LC_MESSAGES and LANG (the first that is
// set). Russian when the locale is Russian or says no language (unset, C,
// POSIX); English for every other language, which the window does not speak.
// `env` gives a variable's value, empty when unset.
UiLanguage UiLanguageFromLocale(const std::function<QString(const char* name)>& env);

// The language to start in: --lang when given (and valid), else the
// operator's remembered choice, else the locale's.
UiLanguage StartLanguage(const QString& option, const QString& remembered,
                         const std::function<QString(const char* name)>& env);

} // namespace korvalen
