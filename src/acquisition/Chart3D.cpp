#include "acquisition/Chart3D.h"

#include "acquisition/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace korvalen {

namespace {

// Below this many markers a stamp saves nothing.
constexpr qsizetype MinStampedMarkers = 64;

// The SVG writer drops clipping, so what would spill out of the plot is cut
// here instead; nothing where the output clips by itself.
std::optional<QRectF> OwnClip(const QPainter* painter) {
    if (!painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::SVG ||
        !painter->hasClipping())
        return std::nullopt;
    return painter->clipBoundingRect();
}

// Cuts segment a-b to `r` (Liang and Barsky); false when none of it is inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    const QPointF d = b - a;
    const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    b = a + d * t1;
    a = a + d * t0;
    return true;
}

// A polyline, gaps (NaN) kept, drawn only where it lies inside `clip`.
void DrawPolyline(QPainter* painter, const QVector<QPointF>& points,
                  const std::optional<QRectF>& clip) {
    QPolygonF run;
    auto flush = [&] {
        if (run.size() >= 2) painter->drawPolyline(run);
        run.clear();
    };
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        QPointF a = points[i], b = points[i + 1];
        if (std::isnan(a.y()) || std::isnan(b.y())) {
            flush();
            continue;
        }
        const QPointF end = b;
        if (clip && !ClipSegment(a, b, *clip)) {
            flush();
            continue;
        }
        if (run.isEmpty() || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        if (b != end) flush();
    }
    flush();
}

} // namespace

ChartSeries::ChartSeries(TChart* chart, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), chart_(chart) {}

void ChartSeries::draw(QCPPainter* painter) {
    // In depth the view layer draws every series in its place.
    if (chart_->View3D()) return;
    QCPGraph::draw(painter);
}

void ChartSeries::getOptimizedScatterData(QVector<QCPGraphData>* out,
                                          QCPGraphDataContainer::const_iterator begin,
                                          QCPGraphDataContainer::const_iterator end) const {
    if (!out || begin == end) return;
    if (!mAdaptiveSampling || keyAxis()->scaleType() != QCPAxis::stLinear ||
        valueAxis()->scaleType() != QCPAxis::stLinear) {
        QCPGraph::getOptimizedScatterData(out, begin, end);
        return;
    }
    const QCPAxis* keys = keyAxis();
    const QCPAxis* values = valueAxis();
    // Sparse points each keep their marker, as QCustomPlot draws them.
    const double span =
        std::fabs(keys->coordToPixel(begin->key) - keys->coordToPixel((end - 1)->key));
    if (end - begin < 2 * span + 2) {
        QCPGraph::getOptimizedScatterData(out, begin, end);
        return;
    }
    // A cell of a third of the marker: the markers kept cover what all would
    // have covered to within a pixel or so.
    const double cell = std::max(2.0, mScatterStyle.size() / 3);
    const QRect plot = keys->axisRect()->rect();
    const int rows = int(plot.height() / cell) + 2;
    cellColumn_.assign(size_t(rows), std::numeric_limits<int>::min());
    // Both axes are linear: cell coordinates straight from the values, two
    // multiplications per point instead of two calls into the axes.
    const double kx = (keys->coordToPixel(1) - keys->coordToPixel(0)) / cell;
    const double x0 = keys->coordToPixel(0) / cell;
    const double ky = (values->coordToPixel(1) - values->coordToPixel(0)) / cell;
    const double y0 = (values->coordToPixel(0) - plot.top()) / cell;
    const QCPRange shown = values->range();
    for (auto it = begin; it != end; ++it) {
        // Points off the value range draw no marker (NaN fails both tests).
        if (!(it->value >= shown.lower && it->value <= shown.upper)) continue;
        const int column = int(std::floor(it->key * kx + x0));
        const int row = int(it->value * ky + y0);
        if (row < 0 || row >= rows) continue;
        // Keys rise, so a cell's column mark is never met again once left.
        int& mark = cellColumn_[size_t(row)];
        if (mark == column) continue;
        mark = column;
        out->append(*it);
    }
}

void ChartSeries::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                  const QCPScatterStyle& style) const {
    if (const std::optional<QRectF> clip = OwnClip(painter)) {
        QVector<QPointF> inside;
        for (const QPointF& p : scatters)
            if (clip->contains(p)) inside << p;
        QCPGraph::drawScatterPlot(painter, inside, style);
        return;
    }
    const QTransform t = painter->worldTransform();
    const bool raster = painter->paintEngine() &&
                        painter->paintEngine()->type() == QPaintEngine::Raster &&
                        !painter->modes().testFlag(QCPPainter::pmVectorized);
    if (!raster || t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), t.m22()) ||
        scatters.size() < MinStampedMarkers) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    // The stamp in device pixels: the plot's scale (pictures at twice the
    // size) and the screen's pixel ratio.
    const qreal ratio = painter->device()->devicePixelRatioF();
    const qreal k = t.m11() * ratio;
    const int side = int(std::ceil((style.size() + 2) * k)) + 2;
    QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    {
        QCPPainter sp(&stamp);
        sp.setModes(painter->modes());
        sp.setAntialiasing(painter->antialiasing());
        sp.translate(side / 2.0, side / 2.0);
        sp.scale(k, k);
        style.applyTo(&sp, mPen);
        style.drawShape(&sp, 0, 0);
    }
    stamp.setDevicePixelRatio(ratio);
    const QPointF half(side / 2.0 / ratio, side / 2.0 / ratio);
    painter->save();
    painter->setWorldTransform(QTransform());
    for (const QPointF& p : scatters)
        if (!std::isnan(p.y())) painter->drawImage((t.map(p) - half).toPoint(), stamp);
    painter->restore();
}

void ChartSeries::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    const std::optional<QRectF> clip = OwnClip(painter);
    if (!clip || mLineStyle == lsNone || lines.size() < 2) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    applyDefaultAntialiasingHint(painter);
    DrawPolyline(painter, lines, clip);
}

void ChartSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    if (!OwnClip(painter)) {
        QCPGraph::drawLegendIcon(painter, rect);
        return;
    }
    // QCustomPlot draws the icon's line past the rectangle and lets the clip
    // end it; here it ends at the rectangle.
    if (mLineStyle != lsNone) {
        applyDefaultAntialiasingHint(painter);
        painter->setPen(mPen);
        const double y = rect.center().y();
        painter->drawLine(QLineF(rect.left(), y, rect.right(), y));
    }
    if (!mScatterStyle.isNone()) {
        applyScattersAntialiasingHint(painter);
        mScatterStyle.applyTo(painter, mPen);
        mScatterStyle.drawShape(painter, rect.center());
    }
}

int ChartSeries::MarkerCount() const {
    if (mScatterStyle.isNone()) return 0;
    QVector<QPointF> scatters;
    getScatters(&scatters, QCPDataRange(0, dataCount()));
    return int(scatters.size());
}

void ChartSeries::Draw3D(QCPPainter* painter, QPointF front, QPointF back) {
    QVector<QPointF> lines;
    // Adaptive sampling keeps this to a few points per pixel column, however
    // many points the series holds.
    getLines(&lines, QCPDataRange(0, dataCount()));
    const QPointF depth = back - front;
    const QColor base = pen().color();
    const std::optional<QRectF> clip = OwnClip(painter);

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
            if (clip) {
                const QPolygonF inside =
                    QPolygonF({quad[0], quad[1], quad[2], quad[3]}).intersected(QPolygonF(*clip));
                if (!inside.isEmpty()) painter->drawPolygon(inside);
            } else {
                painter->drawPolygon(quad, 4);
            }
        }
        // The far edge gives the ribbon its outline.
        QVector<QPointF> far(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            far[i] = lines[i] + back;
        painter->setAntialiasing(true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(base.darker(190), 1));
        DrawPolyline(painter, far, clip);
    }

    // The line and its markers on the front edge, from the points already
    // reduced for the ribbon rather than reducing them a second time.
    painter->save();
    painter->translate(front);
    if (lines.size() >= 2 && mLineStyle != lsNone) {
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        drawLinePlot(painter, lines);
    }
    if (!mScatterStyle.isNone()) {
        QVector<QPointF> scatters;
        getScatters(&scatters, QCPDataRange(0, dataCount()));
        drawScatterPlot(painter, scatters, mScatterStyle);
    }
    painter->restore();
    if (lines.size() >= 2 && mLineStyle != lsNone) {
        // A dark rim under the bright front line keeps light colours legible
        // against the white wall.
        QVector<QPointF> rim(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            rim[i] = lines[i] + front + QPointF(0, 1);
        painter->setAntialiasing(true);
        painter->setPen(QPen(base.darker(230), 1));
        DrawPolyline(painter, rim, clip);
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
    for (int c = ChannelCount; c >= 1; --c) {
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
