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
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    ApplyHeight();
    emit ExpandedChanged(expanded);
}

void TScrollMaxBand::SetExpandedHeight(int h) {
    expandedHeight_ = h;
    ApplyHeight();
}

void TScrollMaxBand::ApplyHeight() {
    setFixedHeight(expanded_ ? expandedHeight_ : CollapsedHeight);
    header_->resize(std::max(width(), 200), CollapsedHeight - 1);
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
    layout_->insertWidget(layout_->count() - 1, band);
}

} // namespace korvalen
