/*
 * Runs the file dialogs and message boxes, or hands the question to a test hook when one is set.
 * Whichever answers a file dialog, an accepted name goes through the same completion: default
 * extension, absolute path, then change of current directory. Cancelling skips all of that.
 */
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace korvalen {

bool TFileDialog::StartInCurrentDir = false;
std::function<bool(TFileDialog&)> TFileDialog::TestHook;
std::function<void(const QString&)> MessageTestHook;
std::function<bool(const QString&)> AskTestHook;

namespace {
// "Text Files *.txt|*.txt|All Files *.*|*.*" -> "Text Files (*.txt);;All Files (*.*)"
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, label then pattern; a last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = parts[i + 1];
        // The label repeats its pattern, so it is cut out before being added in brackets. A
        // pattern "*.txt;*.log" becomes "*.txt *.log", the separator Qt expects.
        label.remove(pattern).replace(QLatin1String("  "), QLatin1String(" "));
        out << QStringLiteral("%1 (%2)").arg(label.trimmed(), QString(pattern).replace(';', ' '));
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

bool TFileDialog::Execute(QWidget* parent) {
    bool ok = false;
    if (TestHook) {
        ok = TestHook(*this);
    } else {
        QString dir = InitialDir;
        if (dir.isEmpty() && StartInCurrentDir) dir = QDir::currentPath();
        const QString start = FileName.isEmpty() ? dir : QDir(dir).filePath(FileName);
        QFileDialog dlg(parent, Title, start, QtFilter(Filter));
        dlg.setAcceptMode(kind == Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A name typed by hand need not exist when opening: the error comes
        // from reading it, as the operator expects from this tool.
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!DefaultExt.isEmpty()) dlg.setDefaultSuffix(DefaultExt);
        // Choosing an existing file to save raises no question here.
        if (kind == Save) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
        if (ok) FileName = dlg.selectedFiles().first();
    }
    if (!ok) return false;
    // With "txt" as default, "data" becomes "data.txt", while "data.csv" and "data." stay as they
    // are.
    QFileInfo fi(FileName);
    if (fi.suffix().isEmpty() && !DefaultExt.isEmpty() && !FileName.endsWith(QLatin1Char('.')))
        FileName += QLatin1Char('.') + DefaultExt;
    // Must precede setCurrent(), or a relative name would be resolved against the new directory.
    FileName = QFileInfo(FileName).absoluteFilePath();
    QDir::setCurrent(QFileInfo(FileName).absolutePath());
    return true;
}

void ShowError(QWidget* parent, const QString& text) {
    if (MessageTestHook) return MessageTestHook(text);
    QMessageBox::critical(parent, QStringLiteral("Korvalen"), text);
}

void ShowInfo(QWidget* parent, const QString& text) {
    if (MessageTestHook) return MessageTestHook(text);
    QMessageBox::information(parent, QStringLiteral("Korvalen"), text);
}

bool Ask(QWidget* parent, const QString& text, const QString& yes) {
    if (AskTestHook) return AskTestHook(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Korvalen"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* accept = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* cancel =
        box.addButton(QCoreApplication::translate("Dialogs", "Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    // Escape or closing the box counts as cancel, so only a click on accept gives true.
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace korvalen
