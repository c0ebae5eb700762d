#pragma once
// The chart's 3D view: an oblique projection in which every series is a
// ribbon at its own depth in front of a shifted back wall. Drawn with the
// chart's own painter on a layer of the plot; no 3D engine.

#include <qcustomplot.h>

#include <vector>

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
    // Markers a redraw now draws: one per point while they lie apart.
    int MarkerCount() const;

protected:
    void draw(QCPPainter* painter) override;
    // Where points lie closer than a marker can show apart, one marker stands
    // for all of them: at most one per small cell of the plot, so a dense
    // series draws about as many markers as the plot has room for.
    void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                 QCPGraphDataContainer::const_iterator begin,
                                 QCPGraphDataContainer::const_iterator end) const override;
    // On pixels every marker is one stamp drawn once and copied, which costs a
    // fraction of drawing each shape; vector output keeps the shapes.
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
    // Lines and the legend icon keep inside their rectangles also where the
    // output cannot clip (SVG).
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    TChart* chart_;
    // Cell marks of the marker decimation, kept between redraws.
    mutable std::vector<int> cellColumn_;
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
