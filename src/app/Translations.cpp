/*
 * Switches the interface language by replacing the installed translators, and stores the choice
 * through QSettings. At most one of the two translators is installed at a time: the window's for
 * English, Qt's for Russian. Switching and remembering are separate calls, so a language can be
 * used without being saved.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace korvalen {

namespace {
UiLanguage current = UiLanguage::Russian;
QTranslator* own = nullptr;
QTranslator* qt = nullptr;

// Takes the pointer by reference to null it, so a repeated call does nothing.
void Drop(QTranslator*& t) {
    if (!t) return;
    QCoreApplication::removeTranslator(t);
    delete t;
    t = nullptr;
}

const QString kOrganization = QStringLiteral("korvalen");
const QString kApplication = QStringLiteral("korvalen");
const QString kKey = QStringLiteral("language");
} // namespace

bool SetUiLanguage(UiLanguage language) {
    Drop(own);
    Drop(qt);
    // Set before installing, because installTranslator sends a language change event and a handler
    // may ask for CurrentUiLanguage(). It keeps the requested language even when loading fails.
    current = language;
    bool complete = true;
    if (language == UiLanguage::English) {
        // Qt's own texts are English already.
        own = new QTranslator;
        if (!own->load(QStringLiteral(":/i18n/korvalen_en.qm")) ||
            !QCoreApplication::installTranslator(own)) {
            delete own;
            own = nullptr;
            complete = false;
        }
    } else {
        qt = new QTranslator;
        if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
            !QCoreApplication::installTranslator(qt)) {
            delete qt;
            qt = nullptr;
            complete = false;
        }
    }
    return complete;
}

UiLanguage CurrentUiLanguage() {
    return current;
}

QString RememberedUiLanguage() {
    return QSettings(kOrganization, kApplication).value(kKey).toString();
}

void RememberUiLanguage(UiLanguage language) {
    QSettings(kOrganization, kApplication).setValue(kKey, UiLanguageCode(language));
}

} // namespace korvalen
