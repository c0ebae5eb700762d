#pragma once
// A status bar of fixed-width text panels.

#include <QFrame>
#include <QLabel>
#include <QVector>

namespace korvalen {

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

} // namespace korvalen
