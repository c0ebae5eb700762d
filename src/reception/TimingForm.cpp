/*
 * Shows reception figures as text and as a bar chart, both drawn from one snapshot. A timer calls
 * Refresh, which asks source_ for a TimingView, has TimingText turn it into lines, and passes the
 * same figures to ShowBins only when those lines have changed. A language change takes the same
 * path, so units and labels follow the language. The text doubles as the record of what is on
 * screen, as no earlier figures are kept.
 */
#include "reception/TimingForm.h"

#include "widgets/Retranslate.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvalen {

namespace {

// Reports arrive thousands a second; the figures follow at a reading pace.
constexpr int RefreshMs = 500;

// Three decimals of a millisecond keep single microseconds visible: 0.000125 s reads as 0.125.
QString Ms(double seconds) {
    return TTimingForm::tr("%1 мс").arg(seconds * 1000, 0, 'f', 3);
}

QString Ms(const std::optional<double>& seconds) {
    return seconds ? Ms(*seconds) : QStringLiteral("—");
}

// Picks the largest unit that gives at least 1, so 500 stays in microseconds, 2000 becomes 2 ms
// and 5000000 becomes 5 s.
QString Bound(uint64_t us) {
    if (us >= 1000000) return TTimingForm::tr("%1 с").arg(us / 1000000.0);
    if (us >= 1000) return TTimingForm::tr("%1 мс").arg(us / 1000.0);
    return TTimingForm::tr("%1 мкс").arg(us);
}

// The bins' upper bounds as the axis names them.
QString BinName(size_t b) {
    // There is one bin more than there are limits; the last has no upper bound and is named by the
    // limit it exceeds.
    const auto& limits = ReceptionTiming::BinLimits;
    return b < limits.size() ? Bound(limits[b]) : QStringLiteral("> ") + Bound(limits.back());
}

} // namespace

QStringList TimingText(const TimingView& view) {
    const ReceptionTiming::Figures& f = view.figures;
    QStringList out;
    out << TTimingForm::tr("Принято отчётов: %1 за %2 с, %3 в секунду")
               .arg(f.reports)
               .arg(f.span, 0, 'f', 3)
               .arg(f.rate, 0, 'f', 1);
    out << TTimingForm::tr("Потеряно отчётов: %1 (мест потерь: %2)").arg(f.lost).arg(f.lossEvents);
    // A single report makes no interval, so there is no minimum, median or bin to show and the
    // text ends after the totals.
    if (f.intervals == 0) return out;
    out << QString();
    out << TTimingForm::tr("Интервал между отчётами: минимум %1, медиана %2, 99%: %3, максимум %4")
               .arg(Ms(f.minimum), Ms(f.median), Ms(f.p99), Ms(f.maximum));
    if (view.expected)
        out << TTimingForm::tr("Ожидаемый интервал (такт и формат пакета): %1")
                   .arg(Ms(std::chrono::duration<double>(*view.expected).count()));
    out << TTimingForm::tr("Распределение интервалов:");
    const auto& limits = ReceptionTiming::BinLimits;
    // The first and last bins are open on one side and are worded apart, which also keeps limits[b
    // - 1] and limits[b] inside the array.
    for (size_t b = 0; b < f.bins.size(); ++b) {
        if (f.bins[b] == 0) continue;
        const QString range =
            b == 0 ? TTimingForm::tr("до %1").arg(Bound(limits[0]))
            : b == limits.size()
                ? TTimingForm::tr("от %1").arg(Bound(limits.back()))
                : QStringLiteral("%1 – %2").arg(Bound(limits[b - 1]), Bound(limits[b]));
        // The negative width pads the range on the right to 18 characters; with the fixed-width
        // font the counts line up.
        out << QStringLiteral("  %1 %2").arg(range, -18).arg(f.bins[b]);
    }
    out << QString();
    out << TTimingForm::tr("Паузы длиннее %1: %2")
               .arg(Ms(std::chrono::duration<double>(view.pause).count()))
               .arg(f.pauses);
    for (const ReceptionTiming::Pause& p : f.listed)
        out << TTimingForm::tr("  на %1 с: %2").arg(p.start, 0, 'f', 6).arg(Ms(p.seconds));
    // The list is capped while the count goes on: 1200 pauses with 1000 listed leave 200 for this
    // line.
    if (f.pauses > f.listed.size())
        out << TTimingForm::tr("  … и ещё %1").arg(f.pauses - f.listed.size());
    return out;
}

TTimingForm::TTimingForm(Source source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("TimingForm"));
    resize(680, 640);

    Text = new QPlainTextEdit(this);
    Text->setObjectName(QStringLiteral("TimingText"));
    Text->setReadOnly(true);
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Made without a caption; the language callback below sets it.
    CopyButton = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    CopyButton->setObjectName(QStringLiteral("TimingCopy"));
    connect(CopyButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(Text->toPlainText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    Histogram = new QCustomPlot(this);
    Histogram->setObjectName(QStringLiteral("TimingHistogram"));
    Histogram->setMinimumHeight(200);
    OnLanguageChange(Histogram, [this] {
        Histogram->setAccessibleName(tr("Распределение интервалов"));
        Histogram->xAxis->setLabel(tr("Интервал между отчётами, до"));
        Histogram->yAxis->setLabel(tr("отчётов"));
    });
    Histogram->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    Bars = new QCPBars(Histogram->xAxis, Histogram->yAxis);
    Bars->setPen(Qt::NoPen);
    Bars->setBrush(QColor(0x3A, 0x6E, 0xA5));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text, 3);
    layout->addWidget(Histogram, 2);
    layout->addWidget(buttons);

    // Refresh writes to Text, Histogram and Bars, so this is registered after all three exist.
    OnLanguageChange(this, [this, buttons] {
        setWindowTitle(tr("Приём: статистика"));
        Text->setAccessibleName(tr("Приём: статистика"));
        buttons->button(QDialogButtonBox::Close)->setText(tr("Закрыть"));
        CopyButton->setText(tr("Копировать"));
        Refresh();
    });

    timer_ = new QTimer(this);
    timer_->setInterval(RefreshMs);
    connect(timer_, &QTimer::timeout, this, &TTimingForm::Refresh);
    timer_->start();
}

void TTimingForm::Refresh() {
    // Taken once, so that text and bars describe the same moment.
    const TimingView view = source_();
    const QString text = TimingText(view).join(QLatin1Char('\n'));
    // Unchanged text keeps the operator's selection and scroll position.
    if (text == Text->toPlainText()) return;
    Text->setPlainText(text);
    ShowBins(view.figures);
}

// Draws the bins from the first used one to the last. Empty bins between them keep their place as
// zero bars, so the axis has no hidden jumps: with only bins 3 and 5 used, the keys are 3, 4 and
// 5.
void TTimingForm::ShowBins(const ReceptionTiming::Figures& f) {
    const auto used = [](uint64_t n) { return n != 0; };
    const auto first = std::find_if(f.bins.begin(), f.bins.end(), used);
    // The base of a reverse iterator points one past the element found, which makes it the loop's
    // end. With every bin empty, first is end() and last is begin(), so the loop does not run.
    const auto last = std::find_if(f.bins.rbegin(), f.bins.rend(), used).base();
    QVector<double> keys, values;
    // A new ticker each time, so labels of bins no longer shown do not linger.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    uint64_t highest = 0;
    for (auto it = first; it < last; ++it) {
        const auto b = size_t(it - f.bins.begin());
        keys << double(b);
        values << double(*it);
        ticker->addTick(double(b), BinName(b));
        highest = std::max(highest, *it);
    }
    // The keys were added in rising order, so the plot is told it need not sort them.
    Bars->setData(keys, values, true);
    Histogram->xAxis->setTicker(ticker);
    // Without bars there is no front or back key to take a range from, and the axes keep the range
    // they had.
    if (!keys.isEmpty()) {
        // Bars are centred on their keys; the margin keeps the outer ones whole. Keys 3 to 5 give
        // 2.4 to 5.6.
        Histogram->xAxis->setRange(keys.front() - 0.6, keys.back() + 0.6);
        Histogram->yAxis->setRange(0, double(highest) * 1.05);
    }
    Histogram->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace korvalen
