#pragma once
// File dialogs and error messages as the window uses them. Tests answer the
// dialogs and collect the messages through the hooks instead of the screen.

#include <QString>
#include <functional>

class QWidget;

namespace korvalen {

class TFileDialog {
public:
    enum Kind { Open, Save };
    TFileDialog(Kind kind, const QString& name) : kind(kind), name(name) {}

    Kind kind;
    QString name;
    QString Title;
    QString DefaultExt; // without the dot
    QString Filter;     // "Text Files *.txt|*.txt|All Files *.*|*.*"
    QString FileName;   // proposed on entry, chosen on return
    QString InitialDir;

    // Shows the dialog; false when the operator cancels. On success FileName
    // holds the full path, the default extension added to a bare name, and
    // the chosen folder becomes the current directory.
    bool Execute(QWidget* parent);

    // Once switched on (by the first history or series save), a dialog
    // without an initial directory opens in the current directory.
    static bool StartInCurrentDir;
    // When set, answers instead of the screen: return false to cancel, or set
    // dialog.FileName and return true.
    static std::function<bool(TFileDialog& dialog)> TestHook;
};

// The platform-style error box ("Cannot create file %s", "File not found").
void ShowError(QWidget* parent, const QString& text);
// Informs without alarming (for example a catalogue section that was cut).
void ShowInfo(QWidget* parent, const QString& text);
extern std::function<void(const QString& text)> MessageTestHook;
// Asks before something that cannot be undone; true when the operator takes
// `yes`. The safe answer is the default.
bool Ask(QWidget* parent, const QString& text, const QString& yes);
// When set, answers instead of the screen.
extern std::function<bool(const QString& text)> AskTestHook;

} // namespace korvalen
