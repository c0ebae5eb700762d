/*
 * Builds a dialog that decodes a device's report descriptor once and shows the result as a summary
 * on top and a read-only listing below. The decode lives only as long as the constructor, so the
 * text in the two widgets is all that remains of it. The copy button reads that text back from
 * them.
 */
#include "device/DescriptorForm.h"

#include "device/core/ReportDescriptor.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvalen {

TDescriptorForm::TDescriptorForm(const QByteArray& descriptor, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DescriptorForm"));
    setWindowTitle(QStringLiteral("Report Descriptor"));
    if (owner) setFont(owner->font());
    // Wide enough for a field line with its usages and flags.
    resize(900, 560);

    const ReportDescriptorDecode decode = DecodeReportDescriptor(descriptor);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("DescriptorSummary"));
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setWordWrap(true);
    // Tested before the problems, so an empty descriptor gets its own sentence whatever the
    // decoder says of zero bytes.
    if (descriptor.isEmpty()) {
        Summary->setText(QStringLiteral("The device gives no report descriptor."));
    } else if (decode.Problems.isEmpty()) {
        Summary->setText(QStringLiteral("%1 bytes in %2 items, as the device declares them.")
                             .arg(descriptor.size())
                             .arg(decode.Items.size()));
    } else {
        // The listing shows what was understood; the top says it is not all.
        Summary->setText(QStringLiteral("Malformed descriptor (%1 bytes): %2")
                             .arg(descriptor.size())
                             .arg(decode.Problems.first()));
        // Only the malformed case is coloured, and its text names just the first problem.
        Summary->setStyleSheet(QStringLiteral("color: #b00000"));
    }

    Listing = new QPlainTextEdit(this);
    Listing->setObjectName(QStringLiteral("DescriptorListing"));
    Listing->setAccessibleName(QStringLiteral("Report descriptor"));
    Listing->setReadOnly(true);
    // A long line scrolls sideways instead of breaking, so one decoded line stays one line on
    // screen.
    Listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    Listing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Listing->setPlainText(ReportDescriptorLines(decode).join(QLatin1Char('\n')));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role makes the box emit neither accepted nor rejected, so the dialog stays open
    // after copying.
    CopyButton = buttons->addButton(tr("Копировать"), QDialogButtonBox::ActionRole);
    CopyButton->setObjectName(QStringLiteral("DescriptorCopy"));
    connect(CopyButton, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(Summary->text() + QLatin1Char('\n') +
                                           Listing->toPlainText() + QLatin1Char('\n'));
    });
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    // The stretch gives the listing the spare height when the dialog grows.
    layout->addWidget(Listing, 1);
    layout->addWidget(buttons);
}

} // namespace korvalen
