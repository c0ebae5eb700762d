#pragma once
// A colour button with a palette (a channel's colour).

#include <QColor>
#include <QToolButton>

namespace korvalen {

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
