#pragma once
// A read-only edit that reports clicks (the mode field).

#include <QLineEdit>

namespace korvalen {

// A read-only edit that reports clicks.
class TClickEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace korvalen
