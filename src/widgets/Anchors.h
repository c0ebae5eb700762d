#pragma once
// Edge anchoring of absolutely placed controls: a control keeps its distance
// to the edges of its parent that it is anchored to, and stretches when
// anchored to both opposite edges. Geometry is given against a design size of
// the parent, so the window keeps its designed proportions at any size.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>
#include <QWidget>

namespace korvalen {

enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr unsigned akLeftTop = akLeft | akTop;
constexpr unsigned akAll = akLeft | akTop | akRight | akBottom;

class AnchorLayout : public QObject {
    Q_OBJECT
public:
    // designSize: the parent's client size the geometries below refer to.
    AnchorLayout(QWidget* parent, QSize designSize);

    // Places w at rect (design coordinates) and keeps it anchored.
    void Place(QWidget* w, const QRect& rect, unsigned anchors = akLeftTop);
    unsigned AnchorsOf(const QWidget* w) const;
    // Re-applies all placements for the parent's current size.
    void Apply();

    static AnchorLayout* Of(const QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> w;
        QRect rect;
        unsigned anchors;
    };
    QWidget* parent_;
    QSize design_;
    QVector<Item> items_;
    QRect Resolve(const Item& it, QSize now) const;
};

// Places w within parent at rect, creating the parent's anchor layout on
// first use with the parent's current size as design size.
void Place(QWidget* w, const QRect& rect, unsigned anchors = akLeftTop);

} // namespace korvalen
