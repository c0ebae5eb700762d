/*
 * Implements the window's own controls, whose shared rule is that Clicked follows the operator's
 * action, while state set from code does not raise it. Mouse and key handlers let the Qt base
 * class act first and then compare or report, so a receiver sees the settled state. Setters that
 * announce a change, as for a band or a colour, skip equal values and redraw before they emit.
 * Number entry runs through one format setting that the validator, the reader and the writer
 * consult, so the three have to stay in step.
 */
#include "widgets/Controls.h"

#include "control/core/ParamWrite.h"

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

// --- TSpeedButton ---------------------------------------------------------

TSpeedButton* MakeSpeedButton(const QString& name, const QString& accessibleName,
                              const QString& icon, bool toggle) {
    // Created without a parent; the caller has to place it in a widget that takes ownership.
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

    // Checked and pressed are read from the button on each query, so there is no second copy to
    // keep current.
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
    // Both actions end in click(), which flips a checkable button and emits toggled and clicked as
    // the mouse does. A toggle request on a button that is not checkable is dropped.
    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) return;
        if (name == pressAction() || (name == toggleAction() && button()->isCheckable()))
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Qt offers the class names of an object from the most derived upwards, so the exact name match
// also serves subclasses once their base is reached. Null leaves the object to other factories.
QAccessibleInterface* SpeedButtonAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TSpeedButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<TSpeedButton*>(object);
    return button ? new SpeedButtonAccessible(button) : nullptr;
}

} // namespace

TSpeedButton::TSpeedButton(const QString& name, const QString& accessibleName, QWidget* parent)
    : QToolButton(parent) {
    // A function-local static is initialised once, so the factory is registered with the first
    // button and not again for later ones. The comma expression only supplies a value to store.
    static const bool accessibleInstalled =
        (QAccessible::installFactory(SpeedButtonAccessibleFactory), true);
    Q_UNUSED(accessibleInstalled);
    setObjectName(name);
    setAccessibleName(accessibleName);
    setFixedSize(38, 38);
    setIconSize(QSize(30, 30));
    setAutoRaise(false);
    // Clicking a button leaves the keyboard focus where it was, for example in an edit the
    // operator is filling in.
    setFocusPolicy(Qt::NoFocus);
    // The picture depends on isDown() and isChecked(); these three signals cover the changes to
    // both.
    connect(this, &QToolButton::pressed, this, &TSpeedButton::UpdateIcon);
    connect(this, &QToolButton::released, this, &TSpeedButton::UpdateIcon);
    connect(this, &QToolButton::toggled, this, &TSpeedButton::UpdateIcon);
}

void TSpeedButton::SetToggleIcons(const QString& up, const QString& down, const QString& pressed,
                                  const QString& disabled) {
    // Has to be set before UpdateIcon(), which returns at once for push buttons.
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

// Without effect on a push button: setChecked() ignores a button that is not checkable, and
// UpdateIcon() returns early.
void TSpeedButton::SetDown(bool down) {
    // Only the operator's click reports; code that sets the state stays silent.
    setChecked(down);
    UpdateIcon();
}

// Enabling or disabling emits none of the signals connected in the constructor, so the picture is
// swapped here.
void TSpeedButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) UpdateIcon();
    QToolButton::changeEvent(e);
}

// Disabled outranks pressed, and pressed outranks up or down: a checked button that is held shows
// pressed_, and once disabled shows disabled_.
void TSpeedButton::UpdateIcon() {
    if (!toggle_) return;
    // Qt would grey the picture itself; the disabled picture is our own, so
    // hand it over as the normal pixmap of a one-mode icon.
    if (!isEnabled()) {
        // With the same pixmap registered for Disabled too, Qt has no need to derive a greyed one.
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

namespace {

// Entries no wider than the view: with nothing to scroll sideways, the view
// cuts a long entry with an ellipsis.
class FitWidthDelegate : public QStyledItemDelegate {
public:
    explicit FitWidthDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
    // Caps the width only: in a viewport 120 pixels wide, an entry needing 300 gets 120 and one
    // needing 80 keeps 80.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::min(size.width(), view_->viewport()->width()));
        return size;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // A resize lays the entries out again, so the delegate's cap follows the new viewport width.
    setResizeMode(QListView::Adjust);
    setItemDelegate(new FitWidthDelegate(this));
    // The whole text of every entry as its tooltip, for the cut ones.
    auto tipFromText = [this](int first, int last) {
        // Setting a tooltip itself raises dataChanged and comes back here; the comparison ends
        // that second pass. Rows without an item are skipped.
        for (int r = first; r <= last; ++r)
            if (QListWidgetItem* it = item(r); it && it->toolTip() != it->text())
                it->setToolTip(it->text());
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [tipFromText](const QModelIndex&, int first, int last) { tipFromText(first, last); });
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [tipFromText](const QModelIndex& from, const QModelIndex& to) {
                tipFromText(from.row(), to.row());
            });
}

bool TListBox::hasSelection() const {
    return state().selected >= 0;
}

// The current and the highlighted row are tracked apart because they can differ: taking the
// highlight off row 2 leaves {2, -1}. In either place -1 stands for none.
TListBox::State TListBox::state() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return {currentRow(), selected.isEmpty() ? -1 : selected.first().row()};
}

// NoUpdate moves the current entry without touching the highlight, which is then set on its own.
// One combined step could not bring back a state such as {2, -1}.
void TListBox::restore(const State& s) {
    QItemSelectionModel* sm = selectionModel();
    sm->setCurrentIndex(s.current >= 0 ? model()->index(s.current, 0) : QModelIndex(),
                        QItemSelectionModel::NoUpdate);
    if (s.selected >= 0)
        sm->select(model()->index(s.selected, 0), QItemSelectionModel::ClearAndSelect);
    else
        sm->clearSelection();
}

bool TListBox::beginLeftPress(QMouseEvent* e) {
    // Only the left button picks; the others would move the highlight past
    // the selection step.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return false;
    }
    // Taken before the base class handles the press, so the release can both compare with it and
    // go back to it.
    pressState_ = state();
    leftPressed_ = true;
    return true;
}

void TListBox::mousePressEvent(QMouseEvent* e) {
    if (beginLeftPress(e)) QListWidget::mousePressEvent(e);
}

// The second press arms the release again; otherwise the release that ends a double click would
// find leftPressed_ false and report nothing.
void TListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt takes the second press of a double click as a press; so does the operator.
    if (beginLeftPress(e)) QListWidget::mouseDoubleClickEvent(e);
}

void TListBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    // Runs before the checks below so that Qt has finished its own handling of the button when the
    // state is compared.
    QListWidget::mouseReleaseEvent(e);
    // Clears the flag whatever follows, and ignores a release whose press did not arrive here.
    if (!std::exchange(leftPressed_, false)) return;
    const QPoint at = e->position().toPoint();
    // Let go outside the list: the pick is called off.
    if (!viewport()->rect().contains(at)) {
        restore(pressState_);
        return;
    }
    // Over an entry the pick is reported even if nothing changed, so clicking the selected entry
    // again counts. Over blank space it is reported only if the state differs from the one at the
    // press.
    if (isEnabled() && (itemAt(at) || state() != pressState_)) emit Clicked();
}

// Keys that move nothing stay silent, such as the down arrow on the last entry.
void TListBox::keyPressEvent(QKeyEvent* e) {
    const State before = state();
    QListWidget::keyPressEvent(e);
    if (state() != before) emit Clicked();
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
        // Keeps text that looks like markup from being rendered as rich text.
        panel->setTextFormat(Qt::PlainText);
        panel->setAccessibleName(QStringLiteral("Status panel %1").arg(i));
        panel->setAccessibleDescription(QStringLiteral("Status panel %1").arg(i));
        row->addWidget(panel);
        panels_.push_back(panel);
    }
    // Takes up the spare width, so the fixed-width panels stay packed at the left.
    row->addStretch(1);
}

QString TStatusBar::PanelText(int i) const {
    return panels_.at(i)->text();
}

// The index counts from 0 in the order of the constructor's widths and must be in range. The text
// is shown untrimmed, but three blanks in panel 2 give the name "Status panel 2".
void TStatusBar::SetPanelText(int i, const QString& text) {
    QLabel* panel = panels_.at(i);
    panel->setText(text);
    // What a screen reader reads is the name: the panel's text, or which
    // panel it is while it shows nothing.
    const QString name = text.trimmed();
    panel->setAccessibleName(name.isEmpty() ? QStringLiteral("Status panel %1").arg(i) : name);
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
    // One pixel less than the collapsed band, 20 of 21, so a strip of the band stays visible below
    // the header.
    header_->setGeometry(0, 0, 400, CollapsedHeight - 1);
    header_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; }"));
    connect(header_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    ApplyHeight();
}

// The header click and callers in code both pass through here. The early return keeps
// ExpandedChanged to real changes, and receivers already find the new height in place.
void TScrollMaxBand::SetExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    ApplyHeight();
    emit ExpandedChanged(expanded);
}

// On a collapsed band the value is only stored and shows at the next expansion; on an expanded one
// it applies at once.
void TScrollMaxBand::SetExpandedHeight(int h) {
    expandedHeight_ = h;
    ApplyHeight();
}

// The header takes the band's width at the time of the call, but at least 200: a band of 150 gets
// 200, one of 320 gets 320.
void TScrollMaxBand::ApplyHeight() {
    setFixedHeight(expanded_ ? expandedHeight_ : CollapsedHeight);
    header_->resize(std::max(width(), 200), CollapsedHeight - 1);
}

TScrollMax::TScrollMax(const QString& name, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    // Lets the column follow the viewport's width, which suits the disabled horizontal scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget;
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    // This stretch stays the last item and pushes the bands to the top.
    layout_->addStretch(1);
    setWidget(column_);
}

void TScrollMax::AddBand(TScrollMaxBand* band) {
    // Inserts just before the stretch: with two bands the count is 3, so the new one goes in at
    // index 2. The layout also makes the column the band's parent.
    layout_->insertWidget(layout_->count() - 1, band);
}

// --- TValidateEdit --------------------------------------------------------

namespace {

// Accepts what the parameter write reads, in the edit's locale and display.
class EntryValidator : public QValidator {
public:
    explicit EntryValidator(TValidateEdit* edit) : QValidator(edit), edit_(edit) {}
    // Format, limits and decimal point are read from the edit on each call, so later changes to
    // them need no new validator. Intermediate lets an unfinished entry stand while typing;
    // Invalid makes the edit refuse the change.
    State validate(QString& input, int&) const override {
        const EntryCheck check =
            edit_->Format() == TValidateEdit::Whole
                ? CheckWholeEntry(input, edit_->WholeMin(), edit_->WholeMax())
                : CheckDecimalEntry(input, edit_->locale().decimalPoint(), edit_->DecimalPlaces());
        switch (check) {
        case EntryCheck::Acceptable:
            return Acceptable;
        case EntryCheck::Intermediate:
            return Intermediate;
        case EntryCheck::Invalid:
            break;
        }
        return Invalid;
    }

private:
    TValidateEdit* edit_;
};

} // namespace

TValidateEdit::TValidateEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new EntryValidator(this));
}

void TValidateEdit::SetDisplayFormat(DisplayFormat f, int decimals) {
    // Read before format_ changes, since Value() parses by the current format. Going from Float to
    // Whole turns 3.75 into 3, and the fraction is lost.
    const double v = Value();
    format_ = f;
    decimals_ = f == Float ? decimals : 0;
    SetValue(v);
}

// Empty or unfinished text also yields 0, so a caller cannot tell it from an entered zero.
double TValidateEdit::Value() const {
    if (format_ == Whole) return ParseWholeEntry(text()).value_or(0);
    return ParseDecimalEntry(text(), locale().decimalPoint()).value_or(0);
}

// Whole display cuts towards zero instead of rounding: 2.9 becomes 2 and -2.9 becomes -2.
// setText() bypasses the validator, so the whole-number range is not enforced here.
void TValidateEdit::SetValue(double v) {
    if (format_ == Whole)
        setText(QString::number(qint64(v)));
    else
        setText(FormatDecimalEntry(v, decimals_, locale().decimalPoint()));
}

void TValidateEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) emit Clicked();
}

// The base class places the cursor first, so a receiver of Clicked may change text or selection
// without having it overridden by this press.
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
        // A swatch sits inside a widget action, so its click does not close the menu by itself.
        // Closing comes first, so receivers of Changed do not run under an open popup.
        connect(swatch, &QToolButton::clicked, this, [this, menu, c = palette[i]] {
            menu->close();
            SetColor(c);
        });
        // Two rows of eight: index 10, green, lands in row 1, column 2.
        gl->addWidget(swatch, i / 8, i % 8);
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Другой цвет..."), this, [this] {
        const QColor c = QColorDialog::getColor(color_, this);
        // A cancelled dialog returns an invalid colour, which leaves the present one in place.
        if (c.isValid()) SetColor(c);
    });
    setMenu(menu);
    // Called directly because SetColor() would return early for the colour already stored.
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
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so 22 by 12 is
    // drawn as 21 by 11 to keep the right and bottom edges inside.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    setIcon(QIcon(pm));
    setIconSize(pm.size());
}

} // namespace korvalen
