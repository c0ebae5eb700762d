/*
 * Computes per-channel figures over the chart's visible range and shows them in a dialog as a
 * table and a histogram. VisibleStats gathers the numbers from the plotted points and the sample
 * store, StatsClick opens or raises the dialog, and Refresh turns the numbers into tab-separated
 * text that feeds both the table and the Copy button. Chart changes reach Refresh through
 * RefreshSoon, which spaces the work out with a timer. Refresh fills channels_ before it calls
 * RefreshHistogram, because the histogram looks up its channel there from the table's current row.
 */
#include "acquisition/ChartStats.h"

#include "acquisition/Chart.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/ValueHistogram.h"
#include "widgets/Retranslate.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace korvalen {

namespace {
// Live data redraws the chart every screen frame; the figures over a full
// store take a few milliseconds, so they follow at this pace.
constexpr int RefreshMs = 200;
// Enough bins to show a shape at the histogram's small size.
constexpr int HistogramBins = 32;
} // namespace

// Walks each visible series over the x range, adding the drawn value and, through SampleAt, the
// stored sample behind each point. Hidden series get no entry, so entries follow the numbers of
// the visible channels.
RangeStats TChart::VisibleStats() const {
    RangeStats stats;
    const auto [first, rows] = VisibleRows();
    const QCPRange r = xAxis->range();
    // The samples the drawn points stand for, where the chart holds points:
    // both columns then count the same samples.
    int64_t drawnFirst = INT64_MAX, drawnLast = -1;
    for (int c = 1; c <= 6; ++c) {
        if (!Series[c]->visible()) continue;
        ChannelRangeStats ch;
        ch.Channel = c;
        ch.Title = titles_[c];
        const auto data = Series[c]->data();
        // With false, findBegin and findEnd leave out the neighbouring points just outside the
        // range, which QCustomPlot otherwise includes so that lines reach the edge.
        for (auto it = data->findBegin(r.lower, false), end = data->findEnd(r.upper, false);
             it != end; ++it) {
            ch.Drawn.Add(it->value);
            const int64_t index = SampleAt(it->key);
            // A key that maps before or past the store has no sample to read: it counts as drawn
            // only and does not widen the span.
            if (!source_ || index < 0 || index >= int64_t(StoreSlots)) continue;
            ch.Stored.Add(source_->Store().channel(c)[index]);
            drawnFirst = std::min(drawnFirst, index);
            drawnLast = std::max(drawnLast, index);
        }
        // A switched-off channel has no points but its samples are stored.
        if (ch.Drawn.Count() == 0 && source_ && rows > 0)
            ch.Stored = StoreStats(source_->Store(), c, first, rows);
        stats.Channels.push_back(std::move(ch));
    }
    // The span covers the matched samples of all shown channels together: indexes 100 to 349 give
    // a first sample of 100 and 250 rows. If drawnLast is still -1, no point was matched and the
    // range from VisibleRows stands.
    stats.FirstSample = drawnLast >= 0 ? uint32_t(drawnFirst) : first;
    stats.Rows = drawnLast >= 0 ? uint32_t(drawnLast - drawnFirst + 1) : rows;
    if (source_) stats.SamplePeriod = source_->SamplePeriod();
    return stats;
}

void TChart::StatsClick() {
    // One window per chart; asking again brings it to the front.
    auto* form = findChild<TStatsForm*>();
    if (!form) {
        form = new TStatsForm(this);
        // Closing deletes the form, so findChild no longer finds it and the next request builds a
        // new one.
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Called directly, because RefreshSoon does nothing while the form is not visible.
    form->Refresh();
    form->show();
    form->raise();
    form->activateWindow();
}

TStatsForm::TStatsForm(TChart* chart) : QDialog(chart), chart_(chart) {
    setObjectName(QStringLiteral("StatsForm"));
    resize(1040, 320);

    Span = new QLabel(this);
    Span->setObjectName(QStringLiteral("StatsSpan"));
    Span->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Table = new QTableWidget(this);
    Table->setObjectName(QStringLiteral("StatsTable"));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    CopyButton = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    CopyButton->setObjectName(QStringLiteral("StatsCopy"));
    connect(CopyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(text_); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Histogram = new QCustomPlot(this);
    Histogram->setObjectName(QStringLiteral("StatsHistogram"));
    Histogram->setMinimumSize(260, 180);
    OnLanguageChange(Histogram, [this] {
        Histogram->setAccessibleName(tr("Гистограмма значений"));
        Histogram->yAxis->setLabel(tr("отсчётов"));
    });
    Bars = new QCPBars(Histogram->xAxis, Histogram->yAxis);
    Bars->setPen(Qt::NoPen);
    // Moving to another cell redraws only the histogram, at once and without the timer.
    connect(Table, &QTableWidget::currentCellChanged, this, &TStatsForm::RefreshHistogram);

    auto* figures = new QHBoxLayout;
    figures->addWidget(Table, 3);
    figures->addWidget(Histogram, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Span);
    layout->addLayout(figures, 1);
    layout->addWidget(buttons);

    // Registered after the widgets are built, because the callback uses the table, the buttons
    // and, through Refresh, the histogram.
    OnLanguageChange(this, [this, buttons] {
        setWindowTitle(tr("Статистика"));
        Table->setAccessibleName(tr("Статистика"));
        buttons->button(QDialogButtonBox::Close)->setText(tr("Закрыть"));
        CopyButton->setText(tr("Копировать"));
        Refresh();
    });

    // The range signal covers zoom and pan; afterReplot below covers changes that show only as a
    // redraw, such as new points.
    connect(chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TStatsForm::RefreshSoon);
    connect(chart, &QCustomPlot::afterReplot, this, &TStatsForm::RefreshSoon);
}

// The first call starts the timer and later calls are swallowed until it fires, rather than
// pushing it back. A chart redrawn without pause therefore still gets new figures about five times
// a second (1000 / 200), computed from the state at the moment the timer fires.
void TStatsForm::RefreshSoon() {
    if (pending_ || !isVisible()) return;
    pending_ = true;
    QTimer::singleShot(RefreshMs, this, [this] {
        pending_ = false;
        Refresh();
    });
}

void TStatsForm::Refresh() {
    if (!chart_) return;
    const RangeStats stats = chart_->VisibleStats();
    channels_.clear();
    for (const ChannelRangeStats& ch : stats.Channels)
        channels_.push_back(ch.Channel);
    // Redrawn before the text comparison below, as the distribution can change while the figures
    // keep the same text.
    RefreshHistogram();
    const QStringList lines = RangeStatsLines(stats);
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (text == text_) return;
    text_ = std::move(text);
    Span->setText(tr("Видимый диапазон: ") + lines.value(0));
    const QStringList heading = lines.value(1).split(QLatin1Char('\t'));
    Table->setColumnCount(int(heading.size()));
    Table->setHorizontalHeaderLabels(heading);
    Table->setRowCount(int(lines.size()) - 2);
    for (int row = 2; row < lines.size(); ++row) {
        const QStringList cells = lines[row].split(QLatin1Char('\t'));
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (col >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Table->setItem(row - 2, col, item);
        }
    }
}

void TStatsForm::RefreshHistogram() {
    if (!chart_) return;
    // Each channel has a row as stored and one as drawn, in the order shown.
    const int row = Table->currentRow();
    // Row 5 gives 5 / 2 = 2, the third shown channel; no current row (-1) falls back to the first.
    // An index past the end gives channel 0, which stands for none and leaves the bars empty.
    const size_t index = row < 0 ? 0 : size_t(row / 2);
    histogramChannel_ = index < channels_.size() ? channels_[index] : 0;
    ValueHistogram h;
    if (histogramChannel_ && chart_->Source()) {
        const auto [first, rows] = chart_->VisibleRows();
        h = StoreHistogram(chart_->Source()->Store(), histogramChannel_, first, rows,
                           HistogramBins);
    }
    QVector<double> keys, values;
    for (size_t b = 0; b < h.Counts.size(); ++b) {
        keys << h.Centre(b);
        values << double(h.Counts[b]);
    }
    Bars->setData(keys, values, true);
    Bars->setWidth(h.Width);
    if (histogramChannel_) {
        Bars->setBrush(chart_->SeriesColor(histogramChannel_));
        // The table's own name for the channel: an untitled one is named
        // there as everywhere else, where the chart's title is empty.
        const QTableWidgetItem* name = Table->item(int(index) * 2, 0);
        Histogram->xAxis->setLabel((name ? name->text() : chart_->SeriesTitle(histogramChannel_)) +
                                   tr(", в памяти"));
    }
    // max_element needs at least one bin; with none, both axes keep their ranges. With Lower = 0,
    // Width = 10 and 32 bins, x runs to 320, and a tallest bar of 200 puts the top of y at 210.
    if (!h.Counts.empty()) {
        Histogram->xAxis->setRange(h.Lower, h.Lower + h.Width * double(h.Counts.size()));
        Histogram->yAxis->setRange(0, double(*std::max_element(h.Counts.begin(), h.Counts.end())) *
                                          1.05);
    }
    Histogram->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace korvalen
