/*
 * Implements a numeric line edit that works in one of two formats, whole numbers or a fixed number
 * of decimals. The format decides how typed text is checked, how Value parses it and how SetValue
 * writes it. The validator reads the edit's current settings at each check, so a new range or
 * format applies without replacing it.
 */
#include "control/ValidateEdit.h"

#include "control/core/ParamWrite.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidgetAction>

namespace korvalen {

namespace {

// Accepts what the parameter write reads, in the edit's locale and display.
class EntryValidator : public QValidator {
public:
    explicit EntryValidator(TValidateEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
        const EntryCheck check =
            edit_->Format() == TValidateEdit::Whole
                ? CheckWholeEntry(input, edit_->WholeMin(), edit_->WholeMax())
                : CheckDecimalEntry(input, edit_->locale().decimalPoint(), edit_->DecimalPlaces());
        switch (check) {
        case EntryCheck::Acceptable:
            return Acceptable;
        case EntryCheck::Intermediate:
            return Intermediate;
        case EntryCheck::Invalid:
            break;
        }
        return Invalid;
    }

private:
    TValidateEdit* edit_;
};

} // namespace

TValidateEdit::TValidateEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new EntryValidator(this));
}

void TValidateEdit::SetDisplayFormat(DisplayFormat f, int decimals) {
    // Read before format_ changes, because Value parses the text by the current format. The number
    // is then written again in the new one.
    const double v = Value();
    format_ = f;
    decimals_ = f == Float ? decimals : 0;
    SetValue(v);
}

double TValidateEdit::Value() const {
    if (format_ == Whole) return ParseWholeEntry(text()).value_or(0);
    return ParseDecimalEntry(text(), locale().decimalPoint()).value_or(0);
}

void TValidateEdit::SetValue(double v) {
    // The cast drops the fraction instead of rounding: 2.75 shows as 2 and -2.75 as -2. The whole
    // range is not applied here.
    if (format_ == Whole)
        setText(QString::number(qint64(v)));
    else
        setText(FormatDecimalEntry(v, decimals_, locale().decimalPoint()));
}

void TValidateEdit::mousePressEvent(QMouseEvent* e) {
    // The base class places the cursor first, so a slot of Clicked that selects text is not undone
    // by the press.
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit Clicked();
}

} // namespace korvalen
