#pragma once
// The live chart: six line series over QCustomPlot, with the operations the
// window uses (add points, clear, fixed or automatic axes, active state,
// colour, title, point markers, 3D view).

#include <qcustomplot.h>

#include <array>

namespace korvalen {

class ChartSeries;
class Chart3DView;

class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);

    // Series[1]..Series[6]; slot 0 unused.
    std::array<QCPGraph*, 7> Series{};

    // The title as set; the legend shows "SeriesN" for a series without one.
    QString SeriesTitle(int c) const;
    void SetSeriesTitle(int c, const QString& title);
    bool SeriesActive(int c) const;
    void SetSeriesActive(int c, bool active);
    QColor SeriesColor(int c) const;
    void SetSeriesColor(int c, const QColor& color);
    bool PointerVisible(int c) const;
    void SetPointerVisible(int c, bool visible);
    void ClearSeries(int c);
    int PointCount(int c) const;
    // A run of points with rising X appended to series c.
    void AddPoints(int c, const QVector<double>& keys, const QVector<double>& values);
    // Series c replaced by sorted points (the whole-store replot).
    void SetPoints(int c, const QVector<double>& keys, const QVector<double>& values);

    void SetBottomAutomatic();
    bool BottomAutomatic() const { return bottomAutomatic_; }
    void SetBottomRange(double min, double max);
    QCPRange BottomRange() const { return xAxis->range(); }
    // The left axis keeps its range between 2 and 98 percent of the plot
    // height, so a line at either limit stays clear of the frame.
    void SetLeftRange(double min, double max);
    QCPRange LeftRange() const { return left_; }

    bool View3D() const { return view3D_; }
    void SetView3D(bool on);
    // The full depth on screen: the back wall sits this far right and up
    // from the front plane. Zero while the view is flat.
    QPoint Depth() const { return view3D_ ? depth_ : QPoint(); }
    // Front and back edge of series c's ribbon, as offsets from the front.
    QPointF SlotFront(int c) const;
    QPointF SlotBack(int c) const;

    // One redraw per change burst, at the screen's pace; an automatic bottom
    // axis follows the points present.
    void Changed() {
        if (bottomAutomatic_) RescaleBottom();
        replot(QCustomPlot::rpQueuedReplot);
    }
    void RescaleBottom();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BeforeReplot();
    void FitLegend();
    void ApplyLeftRange();

    std::array<QString, 7> titles_;
    QCPRange left_{-2100, 2100};
    bool bottomAutomatic_ = false;
    bool view3D_ = false;
    QPoint depth_;
    Chart3DView* view3DLayer_ = nullptr;
};

} // namespace korvalen
