#pragma once
// The chart's 3D view: an oblique projection in which every series is a
// ribbon at its own depth in front of a shifted back wall. Drawn with the
// chart's own painter on a layer of the plot; no 3D engine.

#include <qcustomplot.h>

namespace korvalen {

class TChart;

// A line series that can also draw itself as a ribbon. In the flat view it is
// an ordinary graph; in the 3D view the depth layer draws it, back to front.
class ChartSeries : public QCPGraph {
    Q_OBJECT
public:
    ChartSeries(TChart* chart, QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Ribbon between the front and back offsets, then the line and its markers
    // on the front edge.
    void Draw3D(QCPPainter* painter, QPointF front, QPointF back);

protected:
    void draw(QCPPainter* painter) override;

private:
    TChart* chart_;
};

// Walls, their grid and the six ribbons. Sits below the graphs' layer and
// draws only while the chart is in 3D.
class Chart3DView : public QCPLayerable {
    Q_OBJECT
public:
    Chart3DView(TChart* chart, const QString& layer);

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    TChart* chart_;
    void DrawWalls(QCPPainter* painter, const QRect& front, QPoint depth) const;
};

} // namespace korvalen
