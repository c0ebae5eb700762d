#include "widgets/Controls.h"

#include <QColorDialog>
#include <QDoubleValidator>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace korvalen {

// --- TSpeedButton ---------------------------------------------------------

TSpeedButton* MakeSpeedButton(const QString& name, const QString& accessibleName,
                              const QString& icon, bool toggle) {
    auto* btn = new TSpeedButton(name, accessibleName, nullptr);
    const QString base = QStringLiteral(":/icons/") + icon;
    if (toggle)
        btn->SetToggleIcons(base + "_up.svg", base + "_down.svg", base + "_pressed.svg",
                            base + "_disabled.svg");
    else
        btn->SetPushIcon(base + ".svg");
    return btn;
}

TSpeedButton::TSpeedButton(const QString& name, const QString& accessibleName, QWidget* parent)
    : QToolButton(parent) {
    setObjectName(name);
    setAccessibleName(accessibleName);
    setFixedSize(38, 38);
    setIconSize(QSize(30, 30));
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::pressed, this, &TSpeedButton::UpdateIcon);
    connect(this, &QToolButton::released, this, &TSpeedButton::UpdateIcon);
    connect(this, &QToolButton::toggled, this, &TSpeedButton::UpdateIcon);
}

void TSpeedButton::SetToggleIcons(const QString& up, const QString& down, const QString& pressed,
                                  const QString& disabled) {
    toggle_ = true;
    setCheckable(true);
    up_ = QIcon(up);
    down_ = QIcon(down);
    pressed_ = QIcon(pressed);
    disabled_ = QIcon(disabled);
    UpdateIcon();
}

void TSpeedButton::SetPushIcon(const QString& path) {
    toggle_ = false;
    setCheckable(false);
    up_ = QIcon(path);
    setIcon(up_);
}

void TSpeedButton::SetDown(bool down) {
    // Only the operator's click reports; code that sets the state stays silent.
    setChecked(down);
    UpdateIcon();
}

void TSpeedButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) UpdateIcon();
    QToolButton::changeEvent(e);
}

void TSpeedButton::UpdateIcon() {
    if (!toggle_) return;
    // Qt would grey the picture itself; the disabled picture is our own, so
    // hand it over as the normal pixmap of a one-mode icon.
    if (!isEnabled()) {
        QIcon icon;
        for (auto mode : {QIcon::Normal, QIcon::Disabled})
            icon.addPixmap(disabled_.pixmap(iconSize()), mode);
        setIcon(icon);
    } else if (isDown())
        setIcon(pressed_);
    else
        setIcon(isChecked() ? down_ : up_);
}

// --- TListBox -------------------------------------------------------------

void TListBox::mouseReleaseEvent(QMouseEvent* e) {
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && isEnabled() && itemAt(e->position().toPoint()))
        emit Clicked();
}

void TListBox::keyPressEvent(QKeyEvent* e) {
    const int before = currentRow();
    QListWidget::keyPressEvent(e);
    if (currentRow() != before && currentRow() >= 0) emit Clicked();
}

// --- TStatusBar -----------------------------------------------------------

TStatusBar::TStatusBar(const QVector<int>& widths, QWidget* parent) : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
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
        row->addWidget(panel);
        panels_.push_back(panel);
    }
    row->addStretch(1);
}

QString TStatusBar::PanelText(int i) const {
    return panels_.at(i)->text();
}

void TStatusBar::SetPanelText(int i, const QString& text) {
    panels_.at(i)->setText(text);
    panels_.at(i)->setAccessibleDescription(text);
}

// --- Bands ----------------------------------------------------------------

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

// --- TValidateEdit --------------------------------------------------------

TValidateEdit::TValidateEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UpdateValidator();
}

void TValidateEdit::SetDisplayFormat(DisplayFormat f, int decimals) {
    const double v = Value();
    format_ = f;
    decimals_ = f == Float ? decimals : 0;
    UpdateValidator();
    SetValue(v);
}

void TValidateEdit::UpdateValidator() {
    const QValidator* old = validator();
    if (format_ == Whole)
        setValidator(new QIntValidator(this));
    else {
        auto* v = new QDoubleValidator(this);
        v->setNotation(QDoubleValidator::StandardNotation);
        setValidator(v);
    }
    delete old;
}

double TValidateEdit::Value() const {
    bool ok = false;
    if (format_ == Whole) {
        const int v = locale().toInt(text().trimmed(), &ok);
        return ok ? v : 0;
    }
    double v = locale().toDouble(text().trimmed(), &ok);
    if (!ok) v = QLocale::c().toDouble(text().trimmed(), &ok);
    return ok ? v : 0;
}

void TValidateEdit::SetValue(double v) {
    if (format_ == Whole)
        setText(QString::number(qint64(v)));
    else
        setText(locale().toString(v, 'f', decimals_));
}

void TValidateEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit Clicked();
}

void TClickEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit Clicked();
}

// --- TColorButton ---------------------------------------------------------

TColorButton::TColorButton(const QString& name, const QColor& color, QWidget* parent)
    : QToolButton(parent), color_(color) {
    setObjectName(name);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(QStringLiteral("Цвет"));
    auto* menu = new QMenu(this);
    auto* grid = new QWidget(menu);
    auto* gl = new QGridLayout(grid);
    gl->setContentsMargins(4, 4, 4, 4);
    gl->setSpacing(2);
    static const QColor palette[] = {Qt::black,    Qt::darkRed,     Qt::darkGreen, Qt::darkYellow,
                                     Qt::darkBlue, Qt::darkMagenta, Qt::darkCyan,  Qt::gray,
                                     Qt::darkGray, Qt::red,         Qt::green,     Qt::yellow,
                                     Qt::blue,     Qt::magenta,     Qt::cyan,      Qt::white};
    for (int i = 0; i < 16; ++i) {
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(18, 18);
        swatch->setStyleSheet(
            QStringLiteral("background:%1; border:1px solid #555;").arg(palette[i].name()));
        swatch->setAccessibleName(palette[i].name());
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
    menu->addAction(QStringLiteral("Другой цвет..."), this, [this] {
        const QColor c = QColorDialog::getColor(color_, this);
        if (c.isValid()) SetColor(c);
    });
    setMenu(menu);
    UpdateSwatch();
}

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
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    setIcon(QIcon(pm));
    setIconSize(pm.size());
}

} // namespace korvalen
