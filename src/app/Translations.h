#pragma once

class QCoreApplication;

namespace korvalen {

// Qt's own texts (dialog buttons, file dialogs, the edit fields' menus) in
// Russian, as the rest of the window is. False when the system has no Russian
// translation of Qt installed; Qt then keeps its English.
bool InstallQtTranslations(QCoreApplication* app);

} // namespace korvalen
