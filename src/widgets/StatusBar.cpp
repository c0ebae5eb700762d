#include "widgets/StatusBar.h"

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

TStatusBar::TStatusBar(const QVector<int>& widths, QWidget* parent) : QFrame(parent) {
    auto* row = row_ = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(2);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(widths[i]);
        panel->setTextFormat(Qt::PlainText);
        panel->setAccessibleName(QStringLiteral("Status panel %1").arg(i));
        panel->setAccessibleDescription(QStringLiteral("Status panel %1").arg(i));
        row->addWidget(panel);
        panels_.push_back(panel);
    }
    row->addStretch(1);
}

void TStatusBar::StretchPanel(int i) {
    QLabel* panel = panels_.at(i);
    panel->setMinimumWidth(panel->width());
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    row_->setStretchFactor(panel, 1);
    // The spare room goes to the panel now, not to the end of the bar.
    if (QLayoutItem* last = row_->itemAt(row_->count() - 1); last && last->spacerItem())
        delete row_->takeAt(row_->count() - 1);
}

QString TStatusBar::PanelText(int i) const {
    return panels_.at(i)->text();
}

void TStatusBar::SetPanelText(int i, const QString& text) {
    QLabel* panel = panels_.at(i);
    panel->setText(text);
    // What a screen reader reads is the name: the panel's text, or which
    // panel it is while it shows nothing.
    const QString name = text.trimmed();
    panel->setAccessibleName(name.isEmpty() ? QStringLiteral("Status panel %1").arg(i) : name);
}

} // namespace korvalen
