/*
 * Keeps child widgets in place relative to their parent's edges as the parent is resized. Each
 * item stores its design rectangle and anchors, and every resize works the geometry out again from
 * those, never from the current geometry, so rounding does not add up. The layout is found again
 * through a dynamic property on the parent.
 */
#include "widgets/Anchors.h"

#include <QEvent>

namespace korvalen {

namespace {
const char* const kLayoutProperty = "korvalenAnchorLayout";
}

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), design_(designSize) {
    parent->setProperty(kLayoutProperty, QVariant::fromValue<QObject*>(this));
    parent->installEventFilter(this);
}

AnchorLayout* AnchorLayout::Of(const QWidget* parent) {
    return qobject_cast<AnchorLayout*>(parent->property(kLayoutProperty).value<QObject*>());
}

void AnchorLayout::Place(QWidget* w, const QRect& rect, unsigned anchors) {
    // Placing a widget again replaces its entry, so a resize never applies two rectangles to it.
    for (auto& it : items_)
        if (it.w == w) {
            it.rect = rect;
            it.anchors = anchors;
            w->setGeometry(Resolve(it, parent_->size()));
            return;
        }
    items_.push_back({w, rect, anchors});
    w->setGeometry(Resolve(items_.back(), parent_->size()));
}

unsigned AnchorLayout::AnchorsOf(const QWidget* w) const {
    for (const auto& it : items_)
        if (it.w == w) return it.anchors;
    // A widget never placed counts as held at left and top, the anchors that leave a rectangle
    // unmoved.
    return akLeftTop;
}

QRect AnchorLayout::Resolve(const Item& it, QSize now) const {
    const int dw = now.width() - design_.width();
    const int dh = now.height() - design_.height();
    QRect r = it.rect;
    const bool l = it.anchors & akLeft, rt = it.anchors & akRight;
    const bool t = it.anchors & akTop, b = it.anchors & akBottom;
    // With a design width of 400 and a parent now 500 wide, dw is 100: both anchors widen by 100,
    // right alone shifts by 100, neither shifts by 50, left alone changes nothing.
    if (l && rt)
        r.setWidth(std::max(0, r.width() + dw));
    else if (rt)
        r.moveLeft(r.left() + dw);
    else if (!l)
        r.moveLeft(r.left() + dw / 2);
    if (t && b)
        r.setHeight(std::max(0, r.height() + dh));
    else if (b)
        r.moveTop(r.top() + dh);
    else if (!t)
        r.moveTop(r.top() + dh / 2);
    return r;
}

void AnchorLayout::Apply() {
    const QSize now = parent_->size();
    for (const auto& it : items_)
        if (it.w) it.w->setGeometry(Resolve(it, now));
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent_ && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
}

void Place(QWidget* w, const QRect& rect, unsigned anchors) {
    QWidget* parent = w->parentWidget();
    AnchorLayout* layout = AnchorLayout::Of(parent);
    // The parent's size at the first placement becomes the design size, so the rectangles must be
    // meant for that size.
    if (!layout) layout = new AnchorLayout(parent, parent->size());
    layout->Place(w, rect, anchors);
}

} // namespace korvalen
