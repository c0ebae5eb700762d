#pragma once
// A list box that reports the operator's picks, and only those.

#include <QListWidget>

namespace korvalen {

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

} // namespace korvalen
