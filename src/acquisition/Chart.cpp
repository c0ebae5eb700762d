#include "acquisition/Chart.h"

#include "acquisition/Chart3D.h"

#include <algorithm>
#include <cmath>

namespace korvalen {

namespace {

// "#,##0.##": thousands grouped, up to two decimals, no trailing zeros.
class GroupedTicker : public QCPAxisTickerFixed {
public:
    QString getTickLabel(double tick, const QLocale& locale, QChar, int) override {
        QLocale l = locale;
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        QString s = l.toString(tick, 'f', 2);
        const QString dp = l.decimalPoint();
        if (s.contains(dp)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(dp)) s.chop(dp.size());
        }
        return s;
    }
    int getSubTickCount(double) override { return 4; }
};

// Whole-number steps with five minor ticks between labels.
class BottomTicker : public QCPAxisTickerFixed {
public:
    int getSubTickCount(double tickStep) override { return tickStep >= 6 ? 5 : 0; }
};

// Share of the plot height kept free above and below the left axis range.
constexpr double LeftAxisPad = 0.02;
// Depth of the 3D view as a share of the plot width, and how steeply it
// recedes (vertical shift per horizontal pixel).
constexpr double DepthShare = 0.10;
constexpr double DepthSlope = 0.7;
// Part of its depth slot a ribbon fills; the rest keeps neighbours apart.
constexpr double RibbonShare = 0.78;

const QColor InitialColors[7] = {{},
                                 QColor(255, 255, 0),
                                 QColor(0, 128, 128),
                                 QColor(255, 0, 0),
                                 QColor(0, 128, 192),
                                 QColor(0, 255, 255),
                                 QColor(255, 0, 255)};

} // namespace

TChart::TChart(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("Chart1"));
    setAccessibleName(QStringLiteral("Chart1"));

    // Silver gradient behind a white plot area (the back wall).
    QLinearGradient bg(0, 0, 0, 1);
    bg.setCoordinateMode(QGradient::ObjectBoundingMode);
    bg.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
    bg.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    setBackground(QBrush(bg));
    axisRect()->setBackground(Qt::white);
    axisRect()->setAutoMargins(QCP::msAll);
    axisRect()->setMinimumMargins(QMargins(0, 5, 2, 0));

    // The depth layer lies under the graphs: in 3D it carries walls, grid and
    // ribbons, and the graphs themselves stand aside.
    addLayer(QStringLiteral("depth"), layer(QStringLiteral("main")), limBelow);
    view3DLayer_ = new Chart3DView(this, QStringLiteral("depth"));

    for (int c = 1; c <= 6; ++c) {
        auto* g = new ChartSeries(this, xAxis, yAxis);
        g->setObjectName(QStringLiteral("Series%1").arg(c));
        g->setLineStyle(QCPGraph::lsLine);
        // One pixel: Qt strokes wider pens through its general path filler,
        // which takes seconds on a whole store's densely sampled lines.
        g->setPen(QPen(InitialColors[c], 1));
        g->setAdaptiveSampling(true);
        g->setName(QStringLiteral("Series%1").arg(c));
        Series[c] = g;
    }

    QSharedPointer<BottomTicker> bottomTicker(new BottomTicker);
    bottomTicker->setTickStep(1);
    bottomTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(bottomTicker);
    xAxis->setRange(0, 25);
    QSharedPointer<GroupedTicker> leftTicker(new GroupedTicker);
    leftTicker->setTickStep(1);
    leftTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    yAxis->setTicker(leftTicker);
    ApplyLeftRange();
    yAxis->setTickLength(0, 0);
    yAxis->setSubTickLength(0, 0);
    xAxis->setTickLength(0, 4);
    xAxis->setSubTickLength(0, 2);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->grid()->setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DotLine));
        a->grid()->setZeroLinePen(QPen(QColor(0xA8, 0xA8, 0xA8), 0, Qt::DotLine));
        a->setBasePen(QPen(QColor(0x80, 0x80, 0x80)));
        a->setTickPen(QPen(QColor(0x80, 0x80, 0x80)));
        a->setSubTickPen(QPen(QColor(0x80, 0x80, 0x80)));
    }

    // Legend across the top, one entry per series.
    legend->setVisible(true);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setWrap(6);
    legend->setBrush(QColor(205, 205, 205));
    legend->setBorderPen(QPen(QColor(0x60, 0x60, 0x60)));
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(13);
    legend->setFont(lf);
    legend->setTextColor(Qt::black);
    legend->setIconSize(40, 12);
    legend->setIconTextPadding(4);
    legend->setColumnSpacing(10);
    auto* top = new QCPLayoutGrid;
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, top);
    top->setMargins(QMargins(5, 5, 5, 0));
    top->addElement(0, 0, legend);
    legend->setMargins(QMargins(6, 2, 6, 2));
    plotLayout()->setRowStretchFactor(0, 0.001);
    top->setMinimumSize(0, 0);

    setInteraction(QCP::iRangeDrag, true);
    setInteraction(QCP::iRangeZoom, true);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);

    connect(this, &QCustomPlot::beforeReplot, this, &TChart::BeforeReplot);
}

QString TChart::SeriesTitle(int c) const {
    return titles_[c];
}

void TChart::SetSeriesTitle(int c, const QString& title) {
    titles_[c] = title;
    // An untitled series goes by its name in the legend.
    Series[c]->setName(title.isEmpty() ? QStringLiteral("Series%1").arg(c) : title);
    Changed();
}

bool TChart::SeriesActive(int c) const {
    return Series[c]->visible();
}

void TChart::SetSeriesActive(int c, bool active) {
    Series[c]->setVisible(active);
    Changed();
}

QColor TChart::SeriesColor(int c) const {
    return Series[c]->pen().color();
}

void TChart::SetSeriesColor(int c, const QColor& color) {
    QPen pen = Series[c]->pen();
    pen.setColor(color);
    Series[c]->setPen(pen);
    QCPScatterStyle ss = Series[c]->scatterStyle();
    ss.setPen(QPen(color));
    ss.setBrush(color);
    Series[c]->setScatterStyle(ss);
    Changed();
}

bool TChart::PointerVisible(int c) const {
    return Series[c]->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void TChart::SetPointerVisible(int c, bool visible) {
    const QColor color = SeriesColor(c);
    const auto shape = !visible ? QCPScatterStyle::ssNone
                       : c <= 3 ? QCPScatterStyle::ssCircle
                                : QCPScatterStyle::ssStar;
    // Three pixels each side of the point, as the markers were designed.
    Series[c]->setScatterStyle(QCPScatterStyle(shape, color, color, 7));
    Changed();
}

void TChart::ClearSeries(int c) {
    Series[c]->data()->clear();
    Changed();
}

int TChart::PointCount(int c) const {
    return Series[c]->dataCount();
}

void TChart::AddPoints(int c, const QVector<double>& keys, const QVector<double>& values) {
    if (keys.isEmpty()) return;
    Series[c]->addData(keys, values, true);
    Changed();
}

void TChart::SetPoints(int c, const QVector<double>& keys, const QVector<double>& values) {
    Series[c]->setData(keys, values, true);
    Changed();
}

void TChart::SetBottomAutomatic() {
    bottomAutomatic_ = true;
    Changed();
}

void TChart::RescaleBottom() {
    bool found = false;
    QCPRange all;
    for (int c = 1; c <= 6; ++c) {
        bool ok = false;
        const QCPRange r = Series[c]->getKeyRange(ok);
        if (!ok) continue;
        all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        found = true;
    }
    if (found) xAxis->setRange(all.lower, all.upper > all.lower ? all.upper : all.lower + 1);
}

void TChart::SetBottomRange(double min, double max) {
    bottomAutomatic_ = false;
    xAxis->setRange(std::min(min, max), std::max(min, max));
    Changed();
}

void TChart::SetLeftRange(double min, double max) {
    left_ = QCPRange(std::min(min, max), std::max(min, max));
    ApplyLeftRange();
    Changed();
}

void TChart::ApplyLeftRange() {
    const double pad = left_.size() * LeftAxisPad / (1 - 2 * LeftAxisPad);
    yAxis->setRange(left_.lower - pad, left_.upper + pad);
}

void TChart::SetView3D(bool on) {
    if (view3D_ == on) return;
    view3D_ = on;
    // In depth the walls carry the grid and the plot area shows the
    // background between them.
    axisRect()->setBackground(on ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    xAxis->grid()->setVisible(!on);
    yAxis->grid()->setVisible(!on);
    Changed();
}

QPointF TChart::SlotFront(int c) const {
    const double f = (c - 1) / 6.0;
    return {Depth().x() * f, -Depth().y() * f};
}

QPointF TChart::SlotBack(int c) const {
    const double f = (c - 1 + RibbonShare) / 6.0;
    return {Depth().x() * f, -Depth().y() * f};
}

void TChart::FitLegend() {
    // As many entries per row as the chart's width takes: six, three, two or one.
    QFontMetrics fm(legend->font());
    QVector<int> widths;
    for (int c = 1; c <= 6; ++c) {
        const QMargins m = legend->item(c - 1) ? legend->item(c - 1)->margins() : QMargins();
        widths << m.left() + legend->iconSize().width() + legend->iconTextPadding() +
                      fm.horizontalAdvance(Series[c]->name()) + m.right();
    }
    const int room = viewport().width() - 10 - legend->margins().left() - legend->margins().right();
    int wrap = 1;
    for (int w : {6, 3, 2}) {
        int total = (w - 1) * legend->columnSpacing();
        for (int col = 0; col < w; ++col) {
            int widest = 0;
            for (int i = col; i < 6; i += w)
                widest = std::max(widest, widths[i]);
            total += widest;
        }
        if (total <= room) {
            wrap = w;
            break;
        }
    }
    if (legend->wrap() != wrap) {
        legend->setWrap(wrap);
        legend->setFillOrder(QCPLegend::foColumnsFirst, true);
    }
}

void TChart::resizeEvent(QResizeEvent* event) {
    // The window lays the chart out in steps; a size without area has nothing
    // to draw into.
    if (event->size().isEmpty()) {
        QWidget::resizeEvent(event);
        return;
    }
    QCustomPlot::resizeEvent(event);
}

void TChart::BeforeReplot() {
    // The depth follows the chart's size; the front plane gives up room on
    // the right and at the top for the back wall.
    const QRect vp = viewport();
    const int dx = static_cast<int>(std::lround(std::max(0, vp.width() - 60) * DepthShare));
    depth_ = QPoint(dx, static_cast<int>(std::lround(dx * DepthSlope)));
    const QPoint d = Depth();
    axisRect()->setMinimumMargins(QMargins(0, 5 + d.y(), 2 + d.x(), 0));

    FitLegend();

    // Labels as dense as their size allows.
    const QRect plot = axisRect()->rect();
    if (auto t = xAxis->ticker()) t->setTickCount(std::clamp(plot.width() / 80, 3, 12));
    if (auto t = yAxis->ticker()) t->setTickCount(std::clamp(plot.height() / 40, 3, 16));
}

} // namespace korvalen
