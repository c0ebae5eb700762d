#include "acquisition/Chart3D.h"

#include "acquisition/Chart.h"

#include <cmath>

namespace korvalen {

ChartSeries::ChartSeries(TChart* chart, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), chart_(chart) {}

void ChartSeries::draw(QCPPainter* painter) {
    // In depth the view layer draws every series in its place.
    if (chart_->View3D()) return;
    QCPGraph::draw(painter);
}

void ChartSeries::Draw3D(QCPPainter* painter, QPointF front, QPointF back) {
    QVector<QPointF> lines;
    // Adaptive sampling keeps this to a few points per pixel column, however
    // many points the series holds.
    getLines(&lines, QCPDataRange(0, dataCount()));
    const QPointF depth = back - front;
    const QColor base = pen().color();

    if (lines.size() >= 2 && mLineStyle != lsNone) {
        // One face per segment. A face seen from above is lit the more the
        // flatter it lies; a face seen from below is in shadow.
        painter->setAntialiasing(false);
        QPointF quad[4];
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QPointF a = lines[i] + front;
            const QPointF b = lines[i + 1] + front;
            if (std::isnan(a.y()) || std::isnan(b.y())) continue;
            const QPointF s = b - a;
            const double len = std::hypot(s.x(), s.y());
            if (len < 1e-9) continue;
            const double cross = s.x() * depth.y() - s.y() * depth.x();
            const int shade =
                cross <= 0 ? 100 + static_cast<int>(45 * std::fabs(s.y()) / len) : 165;
            const QColor face = base.darker(shade);
            painter->setPen(QPen(face, 0));
            painter->setBrush(face);
            quad[0] = a;
            quad[1] = b;
            quad[2] = b + depth;
            quad[3] = a + depth;
            painter->drawPolygon(quad, 4);
        }
        // The far edge gives the ribbon its outline.
        QVector<QPointF> far(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            far[i] = lines[i] + back;
        painter->setAntialiasing(true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(base.darker(190), 1));
        painter->drawPolyline(far.constData(), static_cast<int>(far.size()));
    }

    // The line and its markers on the front edge.
    painter->save();
    painter->translate(front);
    applyDefaultAntialiasingHint(painter);
    QCPGraph::draw(painter);
    painter->restore();
    if (lines.size() >= 2 && mLineStyle != lsNone) {
        // A dark rim under the bright front line keeps light colours legible
        // against the white wall.
        QVector<QPointF> rim(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            rim[i] = lines[i] + front + QPointF(0, 1);
        painter->setAntialiasing(true);
        painter->setPen(QPen(base.darker(230), 1));
        painter->drawPolyline(rim.constData(), static_cast<int>(rim.size()));
    }
}

Chart3DView::Chart3DView(TChart* chart, const QString& layer)
    : QCPLayerable(chart, layer), chart_(chart) {}

QRect Chart3DView::clipRect() const {
    const QRect front = chart_->axisRect()->rect();
    const QPoint d = chart_->Depth();
    return front.united(front.translated(d.x(), -d.y())).adjusted(-1, -1, 1, 1);
}

void Chart3DView::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

void Chart3DView::draw(QCPPainter* painter) {
    if (!chart_->View3D()) return;
    const QRect front = chart_->axisRect()->rect();
    DrawWalls(painter, front, chart_->Depth());
    // Back to front: series 1 stands nearest the viewer.
    for (int c = 6; c >= 1; --c) {
        auto* s = static_cast<ChartSeries*>(chart_->Series[c]);
        if (!s->visible()) continue;
        painter->save();
        s->Draw3D(painter, chart_->SlotFront(c), chart_->SlotBack(c));
        painter->restore();
    }
}

void Chart3DView::DrawWalls(QCPPainter* painter, const QRect& frontRect, QPoint depth) const {
    const QRectF front(frontRect);
    const QPointF d(depth.x(), -depth.y());
    const QRectF back = front.translated(d);

    painter->setAntialiasing(false);
    const QPen edge(QColor(0x90, 0x90, 0x90), 0);
    painter->setPen(edge);

    // Left wall and floor a little darker than the white back wall, so the
    // box reads as a room.
    QLinearGradient side(front.topLeft(), back.topLeft());
    side.setColorAt(0, QColor(0xE2, 0xE2, 0xE2));
    side.setColorAt(1, QColor(0xF2, 0xF2, 0xF2));
    painter->setBrush(side);
    const QPointF leftWall[4] = {front.bottomLeft(), front.topLeft(), back.topLeft(),
                                 back.bottomLeft()};
    painter->drawPolygon(leftWall, 4);
    QLinearGradient under(front.bottomLeft(), back.bottomLeft());
    under.setColorAt(0, QColor(0xCF, 0xCF, 0xCF));
    under.setColorAt(1, QColor(0xE6, 0xE6, 0xE6));
    painter->setBrush(under);
    const QPointF floor[4] = {front.bottomLeft(), front.bottomRight(), back.bottomRight(),
                              back.bottomLeft()};
    painter->drawPolygon(floor, 4);
    painter->setBrush(Qt::white);
    painter->drawRect(back);

    // Grid on the walls: value lines run along the left wall and across the
    // back, time lines along the floor and up the back.
    painter->setPen(QPen(QColor(0xB8, 0xB8, 0xB8), 0, Qt::DotLine));
    const QCPAxis* y = chart_->yAxis;
    for (double t : y->tickVector()) {
        const double py = y->coordToPixel(t);
        if (py < front.top() || py > front.bottom()) continue;
        painter->drawLine(QPointF(front.left(), py), QPointF(back.left(), py + d.y()));
        painter->drawLine(QPointF(back.left(), py + d.y()), QPointF(back.right(), py + d.y()));
    }
    const QCPAxis* x = chart_->xAxis;
    for (double t : x->tickVector()) {
        const double px = x->coordToPixel(t);
        if (px < front.left() || px > front.right()) continue;
        painter->drawLine(QPointF(px, front.bottom()), QPointF(px + d.x(), back.bottom()));
        painter->drawLine(QPointF(px + d.x(), back.bottom()), QPointF(px + d.x(), back.top()));
    }
}

} // namespace korvalen
