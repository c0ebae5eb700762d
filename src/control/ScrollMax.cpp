/*
 * Builds a scrolling column of bands that fold down to a header and open to a set height. A header
 * click goes through SetExpanded, which switches the state and arrow, applies the height and then
 * emits ExpandedChanged. Every height change ends in ApplyFocus, so folding also takes the fields
 * out of the focus order and unfolding puts them back.
 */
#include "control/ScrollMax.h"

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

TScrollMaxBand::TScrollMaxBand(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    setAutoFillBackground(true);
    header_ = new QToolButton(this);
    header_->setObjectName(name + QStringLiteral("Header"));
    header_->setText(caption);
    header_->setAccessibleName(caption);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setAutoRaise(true);
    header_->setGeometry(0, 0, 400, CollapsedHeight - 1);
    header_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    connect(header_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    ApplyHeight();
}

void TScrollMaxBand::SetExpanded(bool expanded) {
    // Setting the state it already has stops here, so ExpandedChanged reports only real changes.
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Height and focus settle before the signal, so a slot finds the band in its new state.
    ApplyHeight();
    emit ExpandedChanged(expanded);
}

// On a folded band the height is only stored; it shows at the next unfolding.
void TScrollMaxBand::SetExpandedHeight(int h) {
    expandedHeight_ = h;
    ApplyHeight();
}

void TScrollMaxBand::ApplyHeight() {
    setFixedHeight(expanded_ ? expandedHeight_ : CollapsedHeight);
    header_->resize(std::max(width(), 200), CollapsedHeight - 1);
    ApplyFocus();
}

namespace {
// Dynamic property that keeps a field's own focus policy while its band is folded; its presence
// marks the field as already switched off.
const char* const kFoldedFocus = "korvalenFoldedFocus";
}

void TScrollMaxBand::ApplyFocus() {
    if (!expanded_) {
        // The focus must not stay on a field that goes out of sight.
        if (QWidget* focus = focusWidget(); focus && focus != header_ && isAncestorOf(focus))
            header_->setFocus();
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        // The header keeps its policy, since it is what opens the band again.
        if (w == header_ || header_->isAncestorOf(w)) continue;
        const QVariant kept = w->property(kFoldedFocus);
        // This runs repeatedly on a folded band. Without the check for a kept value, a second pass
        // would save NoFocus as the field's own policy.
        if (!expanded_ && !kept.isValid()) {
            w->setProperty(kFoldedFocus, int(w->focusPolicy()));
            w->setFocusPolicy(Qt::NoFocus);
        } else if (expanded_ && kept.isValid()) {
            w->setFocusPolicy(Qt::FocusPolicy(kept.toInt()));
            // An invalid QVariant removes the property, so the next folding saves the policy
            // afresh.
            w->setProperty(kFoldedFocus, QVariant());
        }
    }
}

bool TScrollMaxBand::event(QEvent* e) {
    // A field made while the band is folded has its own focus policy once it
    // is polished.
    if (e->type() == QEvent::ChildPolished && !expanded_) ApplyFocus();
    return QWidget::event(e);
}

TScrollMax::TScrollMax(const QString& name, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget;
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    layout_->addStretch(1);
    setWidget(column_);
}

void TScrollMax::AddBand(TScrollMaxBand* band) {
    // The stretch must stay last to hold the bands at the top: with two bands the count is 3, and
    // a third goes in at index 2.
    layout_->insertWidget(layout_->count() - 1, band);
}

} // namespace korvalen
