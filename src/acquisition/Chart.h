#pragma once
// The live chart: six line series over QCustomPlot, with the operations the
// window uses (add points, clear, fixed or automatic axes, active state,
// colour, title, point markers, 3D view), and what the operator does on the
// chart itself: a context menu (image, CSV, show all), the values under the
// cursor, and zoom and pan of the time axis.

#include "acquisition/core/RangeStats.h"
#include "common/core/Channels.h"

#include <qcustomplot.h>

#include <QPointer>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

class QMenu;

namespace korvalen {

class ChartSeries;
class Chart3DView;
class ChartReadout;
class SeriesSource;

// What the box under the cursor shows.
struct ReadoutValues {
    double x = 0;            // X of the points read
    int64_t sample = -1;     // store index
    double seconds = -1;     // time of the sample; negative while the clock is unknown
    uint64_t lostBefore = 0; // reports lost just before the sample
    // Index 1..6: the sample as stored, and the point as drawn (after gain and
    // offset) where the series holds one.
    std::array<std::optional<uint16_t>, ChannelCount + 1> stored;
    std::array<std::optional<double>, ChannelCount + 1> plotted;
};

class TChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);

    // Series[1]..Series[6]; slot 0 unused.
    std::array<QCPGraph*, ChannelCount + 1> Series{};

    // The title as set, whole; the legend shows "SeriesN" for a series
    // without one and shortens a long one in the middle.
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

    // Both drop a range the operator chose.
    void SetBottomAutomatic();
    // True while the time axis follows the points present.
    bool BottomAutomatic() const { return bottomAutomatic_ && !operatorRange_; }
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
        if (BottomAutomatic()) RescaleBottom();
        replot(QCustomPlot::rpQueuedReplot);
    }
    void RescaleBottom();

    // The samples behind the lines, owned by the caller. Without one the chart
    // still draws, reads the drawn values and saves images, but has no CSV.
    void SetSource(SeriesSource* source) { source_ = source; }
    SeriesSource* Source() const { return source_; }

    // The three moments at which a range the operator chose by zoom or pan
    // gives way; a change of any setting keeps it.
    //   a live block begins: the time axis follows the points, and X = 1 is
    //     store index firstSample;
    void NewBlock(uint32_t firstSample);
    //   the whole store is drawn again: as a block from store index 0;
    void NewReplot();
    //   the chart is emptied: the time axis is fixed to [0, 500].
    void Cleared();
    // Store index of the point drawn at X (whole X; the first point is X = 1).
    int64_t SampleAt(double x) const {
        return int64_t(firstSample_) + int64_t(std::llround(x)) - 1;
    }
    // True while a range the operator chose is shown.
    bool OperatorRange() const { return operatorRange_; }
    // Store index drawn at X = 1.
    uint32_t FirstSample() const { return firstSample_; }
    // Shows [min, max] of the time axis as a range the operator chose: new
    // points leave it where it is.
    void HoldBottomRange(double min, double max);
    // The time axis back to all that is shown, the value axis to its set range.
    void ShowAll();

    // The picture as on screen (legend, axes, 3D view, labels on the chart),
    // without the cursor's readout. `scale` 2 gives twice the pixels.
    QImage RenderImage(double scale);
    // PNG (twice the pixels), SVG or PDF by the file's suffix; other suffixes
    // any raster format Qt writes. An empty string when written, else why not.
    QString SaveImage(const QString& path);
    // Store rows of the points inside the time axis range: first index and count.
    std::pair<uint32_t, uint32_t> VisibleRows() const;
    // All rows the source holds, or the visible ones, as CSV. An empty string
    // when written, else why not.
    QString ExportCsv(const QString& path, bool visibleOnly) const;

    // The context menu as the right button opens it (the caller owns it).
    QMenu* CreateContextMenu();
    // The context menu while it is open, else null.
    QMenu* OpenMenu() const { return openMenu_; }
    // What the menu's entries do; the file entries ask for a name first.
    void SaveImageClick();
    void CopyImageClick();
    void ExportCsvClick(bool visibleOnly);
    // Figures per shown channel over the visible range, and the window that
    // shows them and follows the range.
    RangeStats VisibleStats() const;
    void StatsClick();

    // The readout for the mouse at `pos` (widget coordinates); nullopt where
    // no series has a point under it or the mouse is off the plot.
    std::optional<ReadoutValues> ReadoutAt(QPointF pos) const;
    // The readout currently shown, following the mouse.
    std::optional<ReadoutValues> Readout() const;
    // The legend text of series c as drawn, and the tooltip at `pos`.
    QString LegendText(int c) const;
    QString ToolTipAt(QPoint pos) const;

signals:
    // The context menu is built; whoever owns the chart's data adds entries.
    void MenuBuilt(QMenu* menu);
    // "Показать всё" or a double click: a frozen view goes back to live.
    void ShowAllRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BeforeReplot();
    void FitLegend();
    void ApplyLeftRange();
    void DropOperatorRange();
    void OnRangeChanged(QCPAxis* axis);
    // Runs an interaction of the operator's; a range it changes is theirs.
    template <class F> void AsOperator(F&& f);
    void MoveReadout(std::optional<QPointF> pos);
    // Draws the plot and the widgets on it (the file name label) with
    // `painter`, as on screen but without the readout.
    void PaintPicture(QCPPainter& painter, double scale);

    std::array<QString, ChannelCount + 1> titles_;
    // Each title cut to what a legend entry can ever show.
    std::array<QString, ChannelCount + 1> shownTitles_;
    QCPRange left_{-2100, 2100};
    bool bottomAutomatic_ = false;
    QCPRange bottomFixed_{0, 25};
    bool operatorRange_ = false;
    bool operatorInput_ = false;
    uint32_t firstSample_ = 0;
    SeriesSource* source_ = nullptr;
    ChartReadout* readout_ = nullptr;
    bool readoutPending_ = false;
    bool view3D_ = false;
    QPoint depth_;
    Chart3DView* view3DLayer_ = nullptr;
    QPointer<QMenu> openMenu_;
};

} // namespace korvalen
