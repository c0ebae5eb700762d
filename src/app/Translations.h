#pragma once
// The window's language: its own texts and Qt's, switched while it runs.

#include "common/core/UiLanguage.h"

#include <QString>

namespace korvalen {

// Installs the window's texts in `language` (English from the translation
// built out of translations/korvalen_en.ts; Russian is the texts' own) and
// Qt's own texts (dialog buttons, file dialogs, the edit fields' menus) in
// the same language, in place of what an earlier call installed: every
// window is told and its texts follow at once. False when a translation is
// missing, and then Qt keeps its English and the window its Russian.
bool SetUiLanguage(UiLanguage language);
UiLanguage CurrentUiLanguage();

// The choice made in the window, kept between runs in the user's
// configuration ($XDG_CONFIG_HOME/korvalen/korvalen.conf); empty when none.
QString RememberedUiLanguage();
void RememberUiLanguage(UiLanguage language);

} // namespace korvalen
