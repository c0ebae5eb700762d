#pragma once
// The few control kinds the window needs beyond stock Qt widgets: toolbar
// speed buttons with a down state, a status bar of fixed-width panels,
// collapsible bands in a scrolling column, a numeric edit with whole-number or
// fixed-decimal display, and a colour button with a palette.

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVector>

class QVBoxLayout;

namespace korvalen {

// A flat square icon button. A toggle button flips between up and down on a
// click and then reports the click; setting Down from code reports nothing.
// Pressing or toggling it through accessibility is a click.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(const QString& name, const QString& accessibleName, QWidget* parent);
    // Toggles carry four pictures: up, down, pressed (mouse held), disabled.
    void SetToggleIcons(const QString& up, const QString& down, const QString& pressed,
                        const QString& disabled);
    void SetPushIcon(const QString& path);
    bool Down() const { return isChecked(); }
    void SetDown(bool down);

protected:
    void changeEvent(QEvent* e) override;

private:
    QIcon up_, down_, pressed_, disabled_;
    bool toggle_ = false;
    void UpdateIcon();
};

// A toolbar button with its pictures from the resources (":/icons/<icon>.svg";
// toggles have <icon>_up, _down, _pressed and _disabled).
TSpeedButton* MakeSpeedButton(const QString& name, const QString& accessibleName,
                              const QString& icon, bool toggle);

// A list box that reports a click whenever the operator picks an entry, by
// mouse (also the entry already selected) or by keyboard, but not when code
// changes the selection. Every change of the current or highlighted entry
// that the operator makes is reported, a Ctrl+click that takes the highlight
// away included; what would move the highlight unreported does not move it:
// other buttons than the left one leave the list as it is, and a left press
// released outside the list puts it back as it was. Long entries are cut
// with an ellipsis, never scrolled sideways, and show whole as a tooltip.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);
    // Whether an entry is highlighted (selected), not only current.
    bool hasSelection() const;
signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct State {
        int current = -1;
        int selected = -1;
        bool operator==(const State&) const = default;
    };
    State state() const;
    void restore(const State& s);
    // A left press starts a pick; false for other buttons, which are ignored.
    bool beginLeftPress(QMouseEvent* e);
    State pressState_;
    bool leftPressed_ = false;
};

class TStatusBar : public QFrame {
    Q_OBJECT
public:
    TStatusBar(const QVector<int>& widths, QWidget* parent);
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
    QLabel* Panel(int i) const { return panels_.at(i); }

private:
    QVector<QLabel*> panels_;
};

class TScrollMaxBand : public QWidget {
    Q_OBJECT
public:
    TScrollMaxBand(const QString& name, const QString& caption, QWidget* parent = nullptr);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    int ExpandedHeight() const { return expandedHeight_; }
    void SetExpandedHeight(int h);
    static constexpr int CollapsedHeight = 21;
    QToolButton* Header() const { return header_; }
signals:
    void ExpandedChanged(bool expanded);

private:
    QToolButton* header_;
    bool expanded_ = false;
    int expandedHeight_ = 60;
    void ApplyHeight();
};

class TScrollMax : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollMax(const QString& name, QWidget* parent);
    void AddBand(TScrollMaxBand* band);

private:
    QWidget* column_;
    QVBoxLayout* layout_;
};

// Numeric edit showing whole numbers or a fixed count of decimals, with the
// decimal point of its locale and no group separators. It takes only text
// that the parameter write reads as the number shown (ParamWrite.h).
class TValidateEdit : public QLineEdit {
    Q_OBJECT
public:
    enum DisplayFormat { Whole, Float };
    explicit TValidateEdit(QWidget* parent = nullptr);
    DisplayFormat Format() const { return format_; }
    void SetDisplayFormat(DisplayFormat f, int decimals = 0);
    int DecimalPlaces() const { return decimals_; }
    // The whole numbers the edit takes (a signed 32-bit integer by default).
    void SetWholeRange(int64_t min, int64_t max) {
        min_ = min;
        max_ = max;
    }
    int64_t WholeMin() const { return min_; }
    int64_t WholeMax() const { return max_; }
    // The value the text stands for; 0 when it is not a number.
    double Value() const;
    void SetValue(double v);
signals:
    // A mouse click in the field, after it has taken the keyboard focus.
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    DisplayFormat format_ = Whole;
    int decimals_ = 0;
    int64_t min_ = INT32_MIN;
    int64_t max_ = INT32_MAX;
};

// A read-only edit that reports clicks.
class TClickEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class TColorButton : public QToolButton {
    Q_OBJECT
public:
    TColorButton(const QString& name, const QColor& color, QWidget* parent);
    QColor Color() const { return color_; }
    // Reports Changed when the colour differs.
    void SetColor(const QColor& c);
signals:
    void Changed();

private:
    QColor color_;
    void UpdateSwatch();
};

} // namespace korvalen
