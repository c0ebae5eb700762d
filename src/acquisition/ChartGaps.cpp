#include "acquisition/ChartGaps.h"

#include "acquisition/Chart.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/StreamTimeline.h"

#include <algorithm>
#include <cmath>

namespace korvalen {

ChartGaps::ChartGaps(TChart* chart) : QCPLayerable(chart, QStringLiteral("main")), chart_(chart) {}

void ChartGaps::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

void ChartGaps::draw(QCPPainter* painter) {
    const SeriesSource* source = chart_->Source();
    const StreamTimeline* times = source ? source->Timeline() : nullptr;
    if (!times || times->Gaps().empty()) return;
    const auto& gaps = times->Gaps();
    // X = 1 is the first sample drawn; a gap sits just before its sample.
    const int64_t first = chart_->SampleAt(1);
    const QCPRange range = chart_->xAxis->range();
    const int64_t lo = first + int64_t(std::floor(range.lower)) - 1;
    const int64_t hi = first + int64_t(std::ceil(range.upper)) - 1;
    auto it =
        std::lower_bound(gaps.begin(), gaps.end(), std::max<int64_t>(lo, 0),
                         [](const StreamTimeline::Gap& g, int64_t s) { return g.sample < s; });
    const QRect plot = chart_->axisRect()->rect();
    painter->setPen(QPen(QColor(200, 0, 0, 170), 1, Qt::DashLine));
    // Gaps closer than a pixel share one line: a stream that loses reports
    // all the time costs one line per pixel column at most.
    int lastPixel = std::numeric_limits<int>::min();
    uint64_t lost = 0;
    for (; it != gaps.end() && int64_t(it->sample) <= hi; ++it) {
        lost += it->lost;
        const double x = double(int64_t(it->sample) - first + 1) - 0.5;
        const int px = int(std::lround(chart_->xAxis->coordToPixel(x)));
        if (px == lastPixel) continue;
        lastPixel = px;
        painter->drawLine(QLineF(px, plot.top(), px, plot.bottom()));
    }
    if (lost == 0) return;
    // What the marks mean, in the plot's lower corner: a short mark and the
    // reports lost in the range shown.
    QFont font = chart_->legend->font();
    font.setPixelSize(11);
    painter->setFont(font);
    const QFontMetrics fm(font);
    const QString text = tr("потеряно %1").arg(lost);
    const QRectF box(plot.left() + 4, plot.bottom() - fm.height() - 6,
                     fm.horizontalAdvance(text) + 26, fm.height() + 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 220));
    painter->drawRect(box);
    painter->setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    painter->drawLine(QLineF(box.left() + 10, box.top() + 1, box.left() + 10, box.bottom() - 1));
    painter->setPen(QColor(160, 0, 0));
    painter->drawText(box.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace korvalen
