#pragma once
// The report descriptor of one device, item by item, with its reports and
// their fields: what an operator checks when a device's reports do not look
// as expected.

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvalen {

class TDescriptorForm : public QDialog {
    Q_OBJECT
public:
    TDescriptorForm(const QByteArray& descriptor, QWidget* owner);

    QLabel* Summary;
    QPlainTextEdit* Listing;
    QPushButton* CopyButton;
};

} // namespace korvalen
