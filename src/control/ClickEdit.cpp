/*
 * Turns a left mouse press into the Clicked signal, on the press and not the release, and only
 * after QLineEdit has done its own handling; other buttons emit nothing.
 */
#include "control/ClickEdit.h"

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

void TClickEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit Clicked();
}

} // namespace korvalen
