#pragma once
// "О программе": name, version, date and where to report problems, over a
// vertical gradient from dark grey to the window colour.

#include <QWidget>

namespace korvalen {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    // Made inside the window so that it takes the window's font.
    explicit AboutPage(QWidget* window);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace korvalen
