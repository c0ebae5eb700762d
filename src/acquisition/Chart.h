#pragma once
// The live chart: six line series over QCustomPlot, with the operations the
// window uses (add points, clear, fixed or automatic axes, active state,
// colour, title, point markers, 3D view).

#include <qcustomplot.h>

#include <array>

namespace korvalen {

class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);

    // Series[1]..Series[6]; slot 0 unused.
    std::array<QCPGraph*, 7> Series{};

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

    void SetBottomAutomatic();
    bool BottomAutomatic() const { return bottomAutomatic_; }
    void SetBottomRange(double min, double max);
    void SetLeftRange(double min, double max);

    bool View3D() const { return view3D_; }
    void SetView3D(bool on);

    // One redraw per change burst, at the screen's pace; an automatic bottom
    // axis follows the points present.
    void Changed() {
        if (bottomAutomatic_) RescaleBottom();
        replot(QCustomPlot::rpQueuedReplot);
    }
    void RescaleBottom();

private:
    bool bottomAutomatic_ = false;
    bool view3D_ = false;
};

} // namespace korvalen
