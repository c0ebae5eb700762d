/*
 * Lets the user pick a colour from a popup of sixteen swatches or from the full colour dialog, and
 * shows the current one as the button's icon. Both ways end in SetColor, which stores the colour,
 * redraws the icon and emits Changed.
 */
#include "acquisition/ColorButton.h"

#include "widgets/Retranslate.h"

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

TColorButton::TColorButton(const QString& name, const QColor& color, QWidget* parent)
    : QToolButton(parent), color_(color) {
    setObjectName(name);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    auto* grid = new QWidget(menu);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(4, 4, 4, 4);
    gl->setSpacing(2);
    static const QColor palette[] = {Qt::black,    Qt::darkRed,     Qt::darkGreen, Qt::darkYellow,
                                     Qt::darkBlue, Qt::darkMagenta, Qt::darkCyan,  Qt::gray,
                                     Qt::darkGray, Qt::red,         Qt::green,     Qt::yellow,
                                     Qt::blue,     Qt::magenta,     Qt::cyan,      Qt::white};
    // Eight swatches to a row: i = 10 lands in row 1, column 2.
    for (int i = 0; i < 16; ++i) {
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(18, 18);
        swatch->setStyleSheet(
            QStringLiteral("background:%1; border:1px solid #555;").arg(palette[i].name()));
        swatch->setAccessibleName(palette[i].name());
        // The colour is captured by value, so each swatch keeps its own. A click inside an
        // embedded widget does not close the menu by itself, and closing it first means handlers
        // of Changed run with the popup gone.
        connect(swatch, &QToolButton::clicked, this, [this, menu, c = palette[i]] {
            menu->close();
            SetColor(c);
        });
        gl->addWidget(swatch, i / 8, i % 8);
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    menu->addSeparator();
    QAction* other = menu->addAction(QString(), this, [this] {
        const QColor c = QColorDialog::getColor(color_, this);
        // A cancelled dialog returns an invalid colour, which leaves the present one in place.
        if (c.isValid()) SetColor(c);
    });
    OnLanguageChange(this, [this, other] {
        setAccessibleName(tr("Цвет"));
        other->setText(tr("Другой цвет..."));
    });
    setMenu(menu);
    // Draws the starting colour without emitting Changed.
    UpdateSwatch();
}

// Setting the same colour again is silent. The signal comes last, so a handler that reads Color()
// gets the new value.
void TColorButton::SetColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    UpdateSwatch();
    emit Changed();
}

void TColorButton::UpdateSwatch() {
    QPixmap pm(22, 12);
    pm.fill(color_);
    QPainter p(&pm);
    p.setPen(QColor(80, 80, 80));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so 21 by 11
    // fits the 22 by 12 pixmap.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    setIcon(QIcon(pm));
    setIconSize(pm.size());
}

} // namespace korvalen
