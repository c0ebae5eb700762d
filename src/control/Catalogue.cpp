// The parameter catalogue: loading it at every device selection, and the
// bindings of the parameter panel and its editor strip.

#include "control/core/Catalogue.h"
#include "control/ClickEdit.h"
#include "control/ControlPart.h"
#include "control/engine/DeviceControl.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "widgets/Dialogs.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"

#include <QComboBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace korvalen {

void ControlPart::ConnectPanel() {
    // A band the operator opens is scrolled into view, its header first, once
    // the column has taken its new height.
    for (int i = 1; i <= 6; ++i) {
        TScrollMaxBand* band = SMB[i];
        connect(band, &TScrollMaxBand::ExpandedChanged, this, [this, band](bool expanded) {
            if (!expanded) return;
            QTimer::singleShot(0, band, [this, band] {
                const QPoint at = band->mapTo(JvScrollMax2->widget(), QPoint(0, 0));
                JvScrollMax2->ensureVisible(0, at.y() + band->height() - 1, 0, 0);
                JvScrollMax2->ensureVisible(0, at.y(), 0, 0);
            });
        });
    }

    connect(Edit2, &TClickEdit::Clicked, this, &ControlPart::Edit2Click);
    // The template row never changes; bound only so that it keeps the
    // handler the Setting and Coefficient rows get.
    connect(VEdit1, &QLineEdit::textChanged, this, &ControlPart::ZCEditClick);

    // Only the operator's own choices count as a change of the mode list:
    // a pick from the list, or text typed into it. Selecting an item from
    // code (Edit2Click) must not show the send button.
    ComboBox1->lineEdit()->setMaxLength(10);
    connect(ComboBox1, &QComboBox::activated, this, &ControlPart::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &ControlPart::ComboBox1Change);

    // Every change of the editor's text counts, also one made by
    // ZCEditClick loading a row's value into it.
    connect(JvValidateEdit1, &QLineEdit::textChanged, this, &ControlPart::JvValidateEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &ControlPart::Button1Click);

    // Button1 is the window's default button. A shortcut whose parent is the
    // button matches only while the button is visible and enabled, so Enter
    // sends exactly then and reaches the focused control otherwise.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), Button1);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, Button1, &QPushButton::click);
    }
}

void ControlPart::LoadCatalogue() {
    Catalogue catalogue;
    QString error;
    if (!LoadCatalogueFile(CatalogPath, TodayShortDate(), catalogue, error)) {
        // The previous load stays in force. No message box while the window
        // is being torn down.
        if (!closing_) ShowError(dialogParent_, error);
        return;
    }
    // At exit only the date matters: nobody sees the panel any more.
    if (closing_) return;

    ListBox1->clear();
    ListBox1->addItems(catalogue.variables);

    BuildParamPanel(catalogue);
}

} // namespace korvalen
