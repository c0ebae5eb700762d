/*
 * Draws the readout in a single pass: draw() takes the position stored by SetMouse, asks the chart
 * for the values there, marks the sample with a line and rings, and then lays out the text box.
 * All texts are measured before the box is placed, because the column widths decide its size and
 * which side of the cursor it fits on. Channel colours reach the text through Legible, which
 * lightens them against the box colour. Apart from the mouse position nothing is kept between
 * redraws.
 */
#include "acquisition/ChartReadout.h"

#include "acquisition/Chart.h"

#include <algorithm>
#include <cmath>

namespace korvalen {

namespace {

constexpr int Pad = 6;
constexpr int Gap = 10;
constexpr int Swatch = 9;
// Longer channel titles are shortened in the middle to this many pixels, so one long name cannot
// stretch the box.
constexpr int TitleWidth = 130;
constexpr QPoint CursorOffset{14, 14};
const QColor BoxColor(32, 32, 32, 225);
const QColor CaptionColor(200, 200, 200);

// Relative luminance as the web's contrast rule defines it.
double Luminance(const QColor& c) {
    // Undoes the screen's gamma: a straight piece near black, a power curve above it. The three
    // weights sum to 1, so black gives 0 and white gives 1.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The series colour, lightened until it reads on the dark box: contrast 4.5
// to 1 at least, the measure for small text (pure red and dark blue stay far
// below it).
QColor Legible(const QColor& c) {
    // The box comes to about 0.014. Pure red has 0.2126, so its contrast is 0.2626 / 0.064, about
    // 4.1, and it is lightened; yellow, at about 0.93, passes unchanged on the first try. Hue and
    // saturation stay, so the text still matches its swatch.
    const double box = Luminance(BoxColor);
    QColor hsl = c.toHsl();
    for (int l = hsl.lightness(); l <= 255; l += 5) {
        const QColor tried = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l);
        if ((Luminance(tried) + 0.05) / (box + 0.05) >= 4.5) return tried;
    }
    return Qt::white;
}

// Twelve significant digits hide binary rounding and drop trailing zeros: 0.30000000000000004
// shows as 0.3, and 512.0 as 512.
QString Number(double v) {
    return QString::number(v, 'g', 12);
}

} // namespace

ChartReadout::ChartReadout(TChart* chart)
    : QCPLayerable(chart, QStringLiteral("overlay")), chart_(chart) {}

void ChartReadout::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(true);
}

void ChartReadout::draw(QCPPainter* painter) {
    // PaintPicture empties the position while it paints an export, so this test also keeps the
    // readout out of saved pictures.
    if (!mouse_) return;
    const std::optional<ReadoutValues> values = chart_->ReadoutAt(*mouse_);
    if (!values) return;
    const QRect plot = chart_->axisRect()->rect();
    const double x = chart_->xAxis->coordToPixel(values->x);

    // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
    painter->setPen(QPen(QColor(40, 40, 40, 170), 0));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    // A ring on every point read, where the series draws it. A value outside
    // the range shown (after a zoom) is pinned to the plot's edge, half cut
    // off there, so it marks the side it lies on without sitting on the
    // legend or the axis labels.
    const QPoint depth = chart_->Depth();
    // The clip holds for the rings only. It must be restored before the box is drawn, which may
    // reach beyond the plot.
    painter->save();
    painter->setClipRect(plot.adjusted(0, -depth.y(), depth.x() + 1, 1));
    for (int c = 1; c <= ChannelCount; ++c) {
        if (!values->plotted[c]) continue;
        // Clamped before the slot offset is added, so in 3D a pinned ring lies on the edge of its
        // own channel's slot.
        const double y = std::clamp(chart_->yAxis->coordToPixel(*values->plotted[c]),
                                    double(plot.top()), double(plot.bottom()));
        const QPointF at = QPointF(x, y) + chart_->SlotFront(c);
        painter->setPen(QPen(QColor(30, 30, 30), 1));
        painter->setBrush(chart_->SeriesColor(c));
        painter->drawEllipse(at, 3.5, 3.5);
    }
    painter->restore();

    QFont font = chart_->legend->font();
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    QString head = tr("Отсчёт %1").arg(values->sample);
    // A negative time stands for none, and the header then leaves it out.
    if (values->seconds >= 0)
        head += tr("   t = %1 с").arg(QString::number(values->seconds, 'f', 6));
    if (values->lostBefore > 0)
        head += tr("   перед ним потеряно отчётов: %1").arg(values->lostBefore);
    const QString storedCaption = tr("хранится");
    const QString plottedCaption = tr("на графике");

    std::array<QString, ChannelCount + 1> titles, stored, plotted;
    int titleW = 0, storedW = fm.horizontalAdvance(storedCaption),
        plottedW = fm.horizontalAdvance(plottedCaption);
    for (int c = 1; c <= ChannelCount; ++c) {
        titles[c] = fm.elidedText(chart_->LegendText(c), Qt::ElideMiddle, TitleWidth);
        stored[c] = values->stored[c] ? QString::number(*values->stored[c]) : QStringLiteral("—");
        plotted[c] = values->plotted[c] ? Number(*values->plotted[c]) : QStringLiteral("—");
        titleW = std::max(titleW, fm.horizontalAdvance(titles[c]));
        storedW = std::max(storedW, fm.horizontalAdvance(stored[c]));
        plottedW = std::max(plottedW, fm.horizontalAdvance(plotted[c]));
    }
    // With columns of 60, 50 and 70 pixels a row takes 9 + 4 + 60 + 10 + 50 + 10 + 70 = 213, and
    // the box 225 with its padding, unless the header is wider.
    const int rowsW = Swatch + 4 + titleW + Gap + storedW + Gap + plottedW;
    const int w = std::max(rowsW, fm.horizontalAdvance(head)) + 2 * Pad;
    const int lineH = fm.height();
    // Eight rows: header, captions and six channels. The number does not follow ChannelCount.
    const int h = 8 * lineH + 2 * Pad;

    // Beside the cursor, turned to the other side where the plot ends.
    const QPointF m = *mouse_;
    // With the mouse at 700, a plot ending at 800 and a box 200 wide, 714 + 200 passes the edge,
    // so the box starts at 486. The viewport limit comes last and wins when neither side has room.
    double bx = m.x() + CursorOffset.x();
    if (bx + w > plot.right()) bx = m.x() - CursorOffset.x() - w;
    bx = std::max(bx, double(chart_->viewport().left()));
    // Vertically the box slides up instead of changing sides, and the top limit wins, so the
    // header stays in view when the box is taller than the plot.
    double by = std::min(m.y() + CursorOffset.y(), double(plot.bottom() - h));
    by = std::max(by, double(chart_->viewport().top()));
    const QRectF box(bx, by, w, h);

    painter->setPen(Qt::NoPen);
    painter->setBrush(BoxColor);
    painter->drawRoundedRect(box, 3, 3);
    painter->setFont(font);
    const double left = box.left() + Pad;
    const double storedRight = left + Swatch + 4 + titleW + Gap + storedW;
    const double plottedRight = storedRight + Gap + plottedW;
    auto rowRect = [&](int row, double l, double r) {
        return QRectF(l, box.top() + Pad + row * lineH, r - l, lineH);
    };
    painter->setPen(Qt::white);
    painter->drawText(rowRect(0, left, box.right() - Pad), Qt::AlignLeft | Qt::AlignVCenter, head);
    painter->setPen(CaptionColor);
    painter->drawText(rowRect(1, left, storedRight), Qt::AlignRight | Qt::AlignVCenter,
                      storedCaption);
    painter->drawText(rowRect(1, left, plottedRight), Qt::AlignRight | Qt::AlignVCenter,
                      plottedCaption);
    for (int c = 1; c <= ChannelCount; ++c) {
        // Rows 0 and 1 hold the header and captions, so channel 1 is on row 2 and channel 6 on row
        // 7, the last.
        const int row = c + 1;
        const QRectF line = rowRect(row, left, plottedRight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(chart_->SeriesColor(c));
        painter->drawRect(QRectF(left, line.center().y() - Swatch / 2.0, Swatch, Swatch));
        painter->setPen(Legible(chart_->SeriesColor(c)));
        painter->drawText(rowRect(row, left + Swatch + 4, plottedRight),
                          Qt::AlignLeft | Qt::AlignVCenter, titles[c]);
        painter->drawText(rowRect(row, left, storedRight), Qt::AlignRight | Qt::AlignVCenter,
                          stored[c]);
        painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, plotted[c]);
    }
}

} // namespace korvalen
