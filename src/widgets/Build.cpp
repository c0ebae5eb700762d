/*
 * Creates radio buttons, group boxes and pages, giving each container its AnchorLayout up front so
 * children placed later are resolved against its design size.
 */
#include "widgets/Build.h"

#include <QGroupBox>
#include <QRadioButton>

namespace korvalen {

QRadioButton* Radio(QWidget* parent, const QString& name, const QString& caption, QRect r,
                    bool checked, bool enabled) {
    auto* b = Make<QRadioButton>(parent, name, caption);
    b->setChecked(checked);
    b->setEnabled(enabled);
    Place(b, r);
    return b;
}

QGroupBox* Group(QWidget* parent, const QString& name, const QString& caption, QRect r,
                 unsigned anchors) {
    auto* g = Make<QGroupBox>(parent, name, caption);
    new AnchorLayout(g, r.size());
    Place(g, r, anchors);
    return g;
}

QWidget* Page(const QString& name, QSize design) {
    // The page starts without a parent, so it belongs to the caller until it is put into one.
    auto* page = new QWidget;
    page->setObjectName(name);
    page->resize(design);
    new AnchorLayout(page, design);
    return page;
}

} // namespace korvalen
