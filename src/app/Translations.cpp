#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace korvalen {

bool InstallQtTranslations(QCoreApplication* app) {
    // The window speaks Russian whatever the user's locale is, so Qt's own
    // texts follow the window, not the locale.
    auto* qt = new QTranslator(app);
    if (!qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

} // namespace korvalen
