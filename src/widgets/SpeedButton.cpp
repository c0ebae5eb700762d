#include "widgets/SpeedButton.h"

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

namespace {

// Qt's own interface for tool buttons toggles a toggle button's state
// without the click its handler hangs on, so a screen reader could flip the
// reception button without starting reception. Here every action is the
// click the operator would make.
class SpeedButtonAccessible : public QAccessibleWidget {
public:
    explicit SpeedButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return {};
        QStringList names{pressAction()};
        if (button()->isCheckable()) names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        if (name == pressAction() || (name == toggleAction() && button()->isCheckable()))
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* SpeedButtonAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TSpeedButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<TSpeedButton*>(object);
    return button ? new SpeedButtonAccessible(button) : nullptr;
}

} // namespace

TSpeedButton::TSpeedButton(const QString& name, const QString& accessibleName, QWidget* parent)
    : QToolButton(parent) {
    static const bool accessibleInstalled =
        (QAccessible::installFactory(SpeedButtonAccessibleFactory), true);
    Q_UNUSED(accessibleInstalled);
    setObjectName(name);
    setAccessibleName(accessibleName);
    setFixedSize(38, 38);
    setIconSize(QSize(30, 30));
    setAutoRaise(false);
    setToolTip(accessibleName);
    // Tab reaches every toolbar button (Space clicks it); a click leaves the
    // focus where the operator was typing.
    setFocusPolicy(Qt::TabFocus);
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

void TSpeedButton::SetKey(const QKeySequence& key) {
    setShortcut(key);
    SetName(accessibleName());
}

void TSpeedButton::SetName(const QString& name) {
    setAccessibleName(name);
    setToolTip(shortcut().isEmpty() ? name
                                    : QStringLiteral("%1 (%2)").arg(
                                          name, shortcut().toString(QKeySequence::NativeText)));
}

void TSpeedButton::paintEvent(QPaintEvent* e) {
    QToolButton::paintEvent(e);
    if (!hasFocus()) return;
    // The style draws no focus on a flat icon button: without a frame of its
    // own the focus would vanish on the toolbar.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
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

} // namespace korvalen
