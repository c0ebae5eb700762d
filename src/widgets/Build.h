#pragma once
// Small helpers the parts build their controls with: every control carries
// its designer name as objectName, so tests and accessibility tools find it.

#include "widgets/Anchors.h"

#include <QString>
#include <utility>

class QGroupBox;
class QRadioButton;

namespace korvalen {

template <class W, class... Args> W* Make(QWidget* parent, const QString& name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name);
    return w;
}

QRadioButton* Radio(QWidget* parent, const QString& name, const QString& caption, QRect r,
                    bool checked = false, bool enabled = true);

// A group box whose children are placed against its design size.
QGroupBox* Group(QWidget* parent, const QString& name, const QString& caption, QRect r,
                 unsigned anchors = akLeftTop);

// A page of a tab control, laid out against its design client size.
QWidget* Page(const QString& name, QSize design);

} // namespace korvalen
