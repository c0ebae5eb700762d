#pragma once
// Texts that follow the operator's choice of language while the window runs.

#include <functional>

class QObject;

namespace korvalen {

// Runs `apply` now and again each time the application's language changes,
// for as long as `owner` lives. `apply` sets the texts of the controls it
// knows with tr(), so they are shown in the language chosen last, without a
// restart; text made at the moment it is shown (menus, messages) needs none.
void OnLanguageChange(QObject* owner, std::function<void()> apply);

} // namespace korvalen
