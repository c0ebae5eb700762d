#pragma once
// A status bar of fixed-width text panels.

#include <QFrame>
#include <QHBoxLayout>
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
    // Panel i takes the room the others leave, its width its least.
    void StretchPanel(int i);

private:
    QVector<QLabel*> panels_;
    QHBoxLayout* row_;
};

} // namespace korvalen
