#pragma once
// A toolbar button with a down state and the pictures of its states.

#include <QIcon>
#include <QToolButton>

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
    // A key that clicks the button while it is on screen, named in its tool
    // tip.
    void SetKey(const QKeySequence& key);
    // What screen readers and the tool tip call it (with the key, if any).
    void SetName(const QString& name);

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QIcon up_, down_, pressed_, disabled_;
    bool toggle_ = false;
    void UpdateIcon();
};

// A toolbar button with its pictures from the resources (":/icons/<icon>.svg";
// toggles have <icon>_up, _down, _pressed and _disabled).
TSpeedButton* MakeSpeedButton(const QString& name, const QString& accessibleName,
                              const QString& icon, bool toggle);

} // namespace korvalen
