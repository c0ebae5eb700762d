#include "acquisition/Chart.h"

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
            while (s.endsWith(QLatin1Char('0'))) s.chop(1);
            if (s.endsWith(dp)) s.chop(dp.size());
        }
        return s;
    }
};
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
    axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom | QCP::msTop);
    axisRect()->setMinimumMargins(QMargins(0, 5, 2, 0));

    static const QColor colors[7] = {{},
                                     Qt::yellow,
                                     QColor(0, 128, 128),
                                     Qt::red,
                                     QColor(0, 128, 192),
                                     Qt::cyan,
                                     Qt::magenta};
    for (int c = 1; c <= 6; ++c) {
        QCPGraph* g = addGraph();
        g->setObjectName(QStringLiteral("Series%1").arg(c));
        g->setLineStyle(QCPGraph::lsLine);
        g->setPen(QPen(colors[c], 1.5));
        g->setAdaptiveSampling(true);
        g->setName(QString());
        Series[c] = g;
    }

    QSharedPointer<QCPAxisTickerFixed> bottomTicker(new QCPAxisTickerFixed);
    bottomTicker->setTickStep(1);
    bottomTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(bottomTicker);
    xAxis->setRange(0, 25);
    QSharedPointer<GroupedTicker> leftTicker(new GroupedTicker);
    leftTicker->setTickStep(1);
    leftTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    yAxis->setTicker(leftTicker);
    yAxis->setRange(-2100, 2100);
    yAxis->setTickLength(0, 0);
    yAxis->setSubTickLength(0, 0);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->grid()->setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 0, Qt::DotLine));
        a->setBasePen(QPen(QColor(0x80, 0x80, 0x80)));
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
    auto* top = new QCPLayoutGrid;
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, top);
    top->setMargins(QMargins(5, 5, 5, 0));
    top->addElement(0, 0, legend);
    legend->setMargins(QMargins(5, 2, 5, 2));
    plotLayout()->setRowStretchFactor(0, 0.001);
    top->setMinimumSize(0, 0);

    setInteraction(QCP::iRangeDrag, true);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    setNoAntialiasingOnDrag(true);
}

QString TChart::SeriesTitle(int c) const { return Series[c]->name(); }

void TChart::SetSeriesTitle(int c, const QString& title) {
    Series[c]->setName(title);
    Changed();
}

bool TChart::SeriesActive(int c) const { return Series[c]->visible(); }

void TChart::SetSeriesActive(int c, bool active) {
    Series[c]->setVisible(active);
    Changed();
}

QColor TChart::SeriesColor(int c) const { return Series[c]->pen().color(); }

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
    Series[c]->setScatterStyle(QCPScatterStyle(shape, color, color, 3));
    Changed();
}

void TChart::ClearSeries(int c) {
    Series[c]->data()->clear();
    Changed();
}

int TChart::PointCount(int c) const { return Series[c]->dataCount(); }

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
    yAxis->setRange(std::min(min, max), std::max(min, max));
    Changed();
}

void TChart::SetView3D(bool on) {
    view3D_ = on;
    Changed();
}

} // namespace korvalen
