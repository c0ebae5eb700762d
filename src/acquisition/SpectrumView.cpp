/*
 * Shows the amplitude spectra of the channels visible in the chart and saves them as a picture or
 * as CSV. Due blocks, chart redraws and changed settings go through Request to the frame gate,
 * which runs Step. Step calls Analyse, which feeds stored samples into stream_ and leaves result_,
 * rate_ and the note, and then Draw, which turns result_ into graphs and peak texts. The cursor
 * readout and the CSV export read the same result_, so they match the last analysis. fed_ and
 * liveFirst_ carry a live run from one step to the next; an empty fed_ makes the next live step
 * begin a new run.
 */
#include "acquisition/SpectrumView.h"

#include "acquisition/Chart.h"
#include "acquisition/SeriesSource.h"
#include "acquisition/core/SeriesFile.h"
#include "acquisition/engine/Acquisition.h"
#include "common/core/ErrorText.h"
#include "common/core/SafeFile.h"
#include "widgets/Dialogs.h"
#include "widgets/FrameGate.h"
#include "widgets/Retranslate.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace korvalen {

namespace {

// In the order of SpectrumWindow and SpectrumAveraging.
const char* const WindowTexts[] = {
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Прямоугольное"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Ханна"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Хэмминга"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Блэкмана — Харриса"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "С плоской вершиной")};
const char* const AveragingTexts[] = {
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Нет"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Линейное"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Экспоненциальное"),
    QT_TRANSLATE_NOOP("korvalen::SpectrumView", "Удержание пиков")};

// Decimals shrink as the value grows: 9.5 reads 9.500, 50 reads 50.00 and 1500 reads 1500.0.
QString Hz(double hz) {
    return QString::number(hz, 'f', hz < 10 ? 3 : (hz < 1000 ? 2 : 1)) + SpectrumView::tr(" Гц");
}

// The amplitude comes in linear; decibels are made here for the text alone, so result_ can serve
// both settings of the switch.
QString Level(double amplitude, bool db) {
    return db ? QString::number(LevelDb(amplitude), 'f', 1) + SpectrumView::tr(" дБ")
              : QString::number(amplitude, 'g', 5);
}

// Empty when written, else why not; an existing file stays as it was then.
QString WriteOrSayWhy(const QString& path, const QByteArray& bytes) {
    QString reason;
    if (WriteFileSafely(path, bytes, &reason)) return {};
    return SpectrumView::tr("Не удалось записать файл %1: %2").arg(path, ReasonText(reason));
}

// The parent owns the widget, so the raw pointers the view keeps need no delete.
template <class W> W* Named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

// Widgets get their starting values before their signals are connected, so building the page
// starts no analysis. Texts are left to the language callback, which can then set them again at a
// change of language.
SpectrumView::SpectrumView(Acquisition* engine, SeriesSource* source, TChart* chart, Links links,
                           QWidget* parent)
    : QWidget(parent), engine_(engine), source_(source), chart_(chart), links_(std::move(links)) {
    setObjectName(QStringLiteral("SpectrumPage"));
    gate_ = new FrameGate([this] { Step(); }, this);

    length_ = Named<QComboBox>(this, "SpectrumLength");
    // The length is kept as item data as well as text; Settings reads the data.
    for (int n = SpectrumMinLength; n <= SpectrumMaxLength; n *= 2)
        length_->addItem(QString::number(n), n);
    // 4096 must stay one of the doubled lengths: findData gives -1 for a missing entry, which
    // would leave the box without a choice and the length at 0.
    length_->setCurrentIndex(length_->findData(4096));
    window_ = Named<QComboBox>(this, "SpectrumWindow");
    // Empty entries hold the places, so an index can be chosen now and the texts can follow from
    // the language callback.
    for (int i = 0; i < int(std::size(WindowTexts)); ++i)
        window_->addItem(QString());
    window_->setCurrentIndex(int(SpectrumWindow::Hann));
    averaging_ = Named<QComboBox>(this, "SpectrumAveraging");
    for (int i = 0; i < int(std::size(AveragingTexts)); ++i)
        averaging_->addItem(QString());
    averaging_->setCurrentIndex(int(SpectrumAveraging::Linear));
    averages_ = Named<QSpinBox>(this, "SpectrumAverages");
    averages_->setRange(1, 1000);
    averages_->setValue(8);
    db_ = Named<QCheckBox>(this, "SpectrumDb");
    logHz_ = Named<QCheckBox>(this, "SpectrumLogHz");
    reset_ = Named<QPushButton>(this, "SpectrumReset");

    note_ = Named<QLabel>(this, "SpectrumNote");
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    peaks_ = Named<QLabel>(this, "SpectrumPeaks");
    peaks_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cursor_ = Named<QLabel>(this, "SpectrumCursor");
    cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    plot_ = Named<QCustomPlot>(this, "SpectrumPlot");
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, a widget gets move events only while a button is held, and the readout
    // would not follow the pointer.
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = CreateContextMenu();
        // popup returns at once, so the menu has to outlive this handler and delete itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(plot_->mapToGlobal(pos));
    });

    auto* controls = new QHBoxLayout;
    // The buddy lets the letter marked with & in the caption move the focus to its box.
    const auto caption = [&](QWidget* w) {
        auto* l = new QLabel(this);
        l->setBuddy(w);
        controls->addWidget(l);
        controls->addWidget(w);
        return l;
    };
    QLabel* lengthCaption = caption(length_);
    QLabel* windowCaption = caption(window_);
    QLabel* averagingCaption = caption(averaging_);
    controls->addWidget(averages_);
    controls->addWidget(db_);
    controls->addWidget(logHz_);
    controls->addWidget(reset_);
    controls->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(note_);
    layout->addWidget(plot_, 1);
    layout->addWidget(peaks_);
    layout->addWidget(cursor_);

    for (QComboBox* box : {length_, window_, averaging_})
        connect(box, &QComboBox::currentIndexChanged, this, &SpectrumView::SettingsChanged);
    connect(averages_, &QSpinBox::valueChanged, this, &SpectrumView::SettingsChanged);
    // Both switches change only how result_ is shown, so they redraw at once and leave the stream
    // and its average alone.
    connect(db_, &QCheckBox::toggled, this, &SpectrumView::Draw);
    connect(logHz_, &QCheckBox::toggled, this, &SpectrumView::Draw);
    connect(reset_, &QPushButton::clicked, this, &SpectrumView::ResetAverage);
    // The caption pointers are locals and are captured by copy, because the callback runs again
    // after the constructor has returned.
    OnLanguageChange(this, [=, this] {
        length_->setAccessibleName(tr("Длина"));
        window_->setAccessibleName(tr("Окно"));
        // Texts are replaced in place; clearing and refilling the box would move its index and so
        // reset the average.
        for (int i = 0; i < int(std::size(WindowTexts)); ++i)
            window_->setItemText(i, tr(WindowTexts[i]));
        averaging_->setAccessibleName(tr("Усреднение"));
        for (int i = 0; i < int(std::size(AveragingTexts)); ++i)
            averaging_->setItemText(i, tr(AveragingTexts[i]));
        averages_->setAccessibleName(tr("Спектров в среднем"));
        averages_->setToolTip(tr("Линейное: спектров в среднем потока (в видимом "
                                 "диапазоне усредняются все); экспоненциальное: "
                                 "постоянная времени в спектрах"));
        db_->setAccessibleName(tr("дБ"));
        db_->setText(tr("дБ"));
        logHz_->setAccessibleName(tr("Логарифмическая частота"));
        logHz_->setText(tr("Лог. частота"));
        reset_->setAccessibleName(tr("Сбросить среднее"));
        reset_->setText(tr("Сброс"));
        note_->setAccessibleName(tr("Частота отсчётов"));
        peaks_->setAccessibleName(tr("Пики"));
        cursor_->setAccessibleName(tr("Курсор"));
        plot_->setAccessibleName(tr("Спектр"));
        plot_->xAxis->setLabel(tr("Частота, Гц"));
        lengthCaption->setText(tr("&Длина"));
        windowCaption->setText(tr("&Окно"));
        averagingCaption->setText(tr("&Усреднение"));
        // The figures' words too, where there are figures already.
        if (stream_) Step();
    });

    // New samples, and a new view of the stored ones.
    connect(engine_, &Acquisition::BlockDue, this, &SpectrumView::Request);
    // rangeChanged has two overloads; this picks the one that passes the new range alone.
    connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &SpectrumView::Request);
    // Channel visibility, titles and colours are read from the chart and can change without its x
    // range moving, so a redraw counts as well.
    connect(chart_, &QCustomPlot::afterReplot, this, &SpectrumView::Request);
    // Sets the enabled state of averages_ for the starting choice. The page is not visible yet, so
    // the request this makes is dropped.
    SettingsChanged();
}

SpectrumView::~SpectrumView() = default;

// The indexes are cast straight to the enums, so moving an entry in a text table would make its
// name select another setting.
SpectrumSettings SpectrumView::Settings() const {
    SpectrumSettings s;
    s.length = length_->currentData().toInt();
    s.window = SpectrumWindow(window_->currentIndex());
    s.averaging = SpectrumAveraging(averaging_->currentIndex());
    s.averages = averages_->value();
    return s;
}

// The number of averages matters to linear and exponential averaging alone. Any changed setting
// drops the average, since spectra made with different settings do not belong in one mean.
void SpectrumView::SettingsChanged() {
    averages_->setEnabled(averaging_->currentIndex() == int(SpectrumAveraging::Linear) ||
                          averaging_->currentIndex() == int(SpectrumAveraging::Exponential));
    ResetAverage();
}

// result_ is kept, so the old spectrum stays on screen until the next step replaces it.
void SpectrumView::ResetAverage() {
    stream_.reset();
    fed_.reset();
    Request();
}

// Requests made while the page is hidden are dropped, not saved up; showEvent asks for a fresh
// step instead.
void SpectrumView::Request() {
    if (isVisible()) gate_->Request();
}

void SpectrumView::Flush() {
    gate_->Flush();
}

// Clearing fed_ is enough although stream_ stays: the live branch of Analyse builds a new stream
// when either is missing, and the other branch builds one each time.
void SpectrumView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What came while the page was hidden was not followed: start afresh.
    fed_.reset();
    gate_->Request();
}

// The place in this list becomes the index of the spectrum: with channels 2 and 5 shown, levels[1]
// belongs to channel 5.
std::vector<int> SpectrumView::ShownChannels() const {
    std::vector<int> shown;
    for (int c = 1; c <= ChannelCount; ++c)
        if (chart_->Series[c]->visible()) shown.push_back(c);
    return shown;
}

// Follows channels_ as the last analysis left it, not the chart's present visibility, so the names
// fit the spectra in result_.
QStringList SpectrumView::Titles() const {
    QStringList titles;
    for (int c : channels_)
        titles << (chart_->SeriesTitle(c).isEmpty() ? UntitledSeriesName(c)
                                                    : chart_->SeriesTitle(c));
    return titles;
}

// The page may have been hidden since the request, so visibility is tested again. Analyse goes
// first because Draw reads the result_ and channels_ it leaves.
void SpectrumView::Step() {
    if (!isVisible()) return;
    Analyse();
    Draw();
}

// Live, the stream is kept and takes just the rows from *fed_ up to the store's count; otherwise a
// new stream takes the whole visible range on each call. Both branches set first and end, the rows
// over which the sample rate is then measured.
void SpectrumView::Analyse() {
    const std::vector<int> channels = ShownChannels();
    // A stream is built for a fixed number of channels, and its average belongs to the channels
    // fed so far, so another selection needs a new one.
    if (channels != channels_) {
        channels_ = channels;
        stream_.reset();
        fed_.reset();
    }
    SpectrumSettings settings = Settings();
    const StreamTimeline* timeline = source_->Timeline();
    const bool live = links_.live && links_.live();
    // Read once, so the rows fed, the new fed_ and the range for the rate agree with one another.
    const uint32_t count = engine_->Vars().StoreCount;
    uint32_t first = 0, end = 0;
    if (live) {
        // The stream: every stored sample once, from where the view began.
        if (!fed_ || !stream_ || count < *fed_) {
            // A count below *fed_ means the store was emptied or refilled, so the old position no
            // longer points at the rows that follow.
            stream_ = std::make_unique<SpectrumStream>(settings, int(channels_.size()));
            // Goes back one window length, so the first spectrum need not wait for new samples:
            // 10000 stored rows and a length of 4096 start at row 5904. With fewer rows than one
            // window it starts at 0.
            liveFirst_ = count >= uint32_t(settings.length) ? count - uint32_t(settings.length) : 0;
            fed_ = liveFirst_;
        }
        // A loss just before *fed_ falls between two feeds and has to be passed on. At the first
        // row of the run nothing has been fed yet that the loss could separate.
        const bool lossAtFirst = *fed_ > liveFirst_ && timeline && timeline->LostBefore(*fed_) > 0;
        FeedStoreRows(*stream_, source_->Store(), channels_, *fed_, count, timeline, lossAtFirst);
        fed_ = count;
        first = liveFirst_;
        end = count;
    } else {
        // The chart's visible range, averaged whole.
        fed_.reset();
        const auto [from, rows] = chart_->VisibleRows();
        first = from;
        end = from + rows;
        // Linear averaging here covers every spectrum of the range, so the spin box's number is
        // overruled, in this local copy only.
        if (settings.averaging == SpectrumAveraging::Linear) settings.averages = INT_MAX;
        stream_ = std::make_unique<SpectrumStream>(settings, int(channels_.size()));
        FeedStoreRows(*stream_, source_->Store(), channels_, first, end, timeline);
    }
    const double measured =
        timeline && !timeline->Empty() ? TimelineSampleRate(*timeline, first, end) : 0;
    // An empty std::function throws when called, so a missing clockHz link is turned into 0, which
    // means no clock.
    rate_ = ChooseSampleRate(links_.clockHz ? links_.clockHz() : 0, measured);
    // With no known rate, 1 makes the axis run in fractions of the sample rate, up to 0.5.
    result_ = stream_->Result(rate_.hz > 0 ? rate_.hz : 1);

    // end lies one past the last row: rows 100 to 199 have end 200 and are named 100…199. An empty
    // range names first twice instead of counting backwards.
    QString note =
        live ? tr("Поток")
             : tr("Видимый диапазон: отсчёты %1…%2").arg(first).arg(end > first ? end - 1 : first);
    // Disagreement is tested before the source, because then both rates have to be named.
    if (rate_.disagrees)
        note += tr(". Частота отсчётов по приёму %1 отличается от такта (%2) больше "
                   "чем на 1 %: ось частот по приёму")
                    .arg(Hz(rate_.measuredHz), Hz(rate_.clockHz));
    else if (rate_.source == RateSource::Clock)
        note += tr(". Частота отсчётов %1 (такт)").arg(Hz(rate_.hz));
    else if (rate_.source == RateSource::Measured)
        note += tr(". Частота отсчётов %1 (по приёму)").arg(Hz(rate_.hz));
    else
        note += tr(". Частота отсчётов неизвестна: ось в долях частоты отсчётов");
    note += tr(". Спектров в среднем: %1").arg(result_.averaged);
    if (stream_->Skipped() > 0)
        note += tr(". Не учтено окон с потерями: %1").arg(stream_->Skipped());
    if (result_.Empty()) note += tr(". Мало отсчётов: нужно %1").arg(settings.length);
    note_->setText(note + QLatin1Char('.'));
    // The empty sheet takes the warning colour away again once the rates agree and no window is
    // left out.
    note_->setStyleSheet(rate_.disagrees || stream_->Skipped() > 0
                             ? QStringLiteral("color: #b00000; font-weight: bold")
                             : QString());
}

// Graphs, tickers and ranges are rebuilt on each call, so a channel that is no longer shown leaves
// no line behind.
void SpectrumView::Draw() {
    const bool db = db_->isChecked();
    const bool logHz = logHz_->isChecked();
    plot_->clearGraphs();
    plot_->yAxis->setLabel(db ? tr("Уровень, дБ") : tr("Амплитуда"));
    if (logHz) {
        // Scale and ticker change together: the logarithmic ticker sets its ticks at powers of its
        // base, which would be badly spread on a linear axis.
        plot_->xAxis->setScaleType(QCPAxis::stLogarithmic);
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    } else {
        plot_->xAxis->setScaleType(QCPAxis::stLinear);
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    QStringList peakLines;
    const QStringList titles = Titles();
    // Stops at the shorter list, so channels_[i] stays in range.
    for (size_t i = 0; i < result_.levels.size() && i < channels_.size(); ++i) {
        const auto& levels = result_.levels[i];
        QVector<double> keys, values;
        keys.reserve(qsizetype(levels.size()));
        values.reserve(qsizetype(levels.size()));
        // DC has no place on a log axis.
        for (size_t k = logHz ? 1 : 0; k < levels.size(); ++k) {
            keys << double(k) * result_.BinHz();
            values << (db ? LevelDb(levels[k]) : levels[k]);
        }
        QCPGraph* g = plot_->addGraph();
        g->setPen(QPen(chart_->SeriesColor(channels_[i])));
        g->setName(titles.value(int(i)));
        // The keys rise with k, so the plot is told that they are sorted already.
        g->setData(keys, values, true);
        const auto peaks = FindPeaks(result_, int(i), 1);
        if (!peaks.empty())
            peakLines << tr("%1: пик %2, %3")
                             .arg(titles.value(int(i)), Hz(peaks[0].hz), Level(peaks[0].level, db));
    }
    peaks_->setText(peakLines.isEmpty() ? tr("Пиков нет") : peakLines.join(QStringLiteral(";  ")));
    const double top = result_.sampleRateHz / 2;
    // A logarithmic axis cannot begin at 0, so it begins at bin 1, the first one drawn. The upper
    // end is half the sample rate, or 1 while that is not above 0.
    plot_->xAxis->setRange(logHz ? result_.BinHz() : 0, top > 0 ? top : 1);
    if (plot_->graphCount() > 0) {
        bool found = false;
        QCPRange r;
        for (int i = 0; i < plot_->graphCount(); ++i) {
            const QCPRange g = plot_->graph(i)->data()->valueRange(found);
            // The first graph sets the range and the others widen it. Starting from 0..0 would
            // pull zero into view even when all levels lie far below it.
            r = i == 0 ? g : QCPRange(std::min(r.lower, g.lower), std::max(r.upper, g.upper));
        }
        // A floor far below the strongest line would squeeze everything else.
        if (db) r.lower = std::max(r.lower, r.upper - 140);
        // Leaves 5 % of room at the top: values from 0 to 2 get an axis up to 2.1. The tiny addend
        // keeps the range from being empty when all values are equal.
        plot_->yAxis->setRange(r.lower, r.upper + (r.upper - r.lower) * 0.05 + 1e-9);
    }
    // Queued, so several draws before control returns to the event loop end in one repaint.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Takes the nearest bin and does not interpolate: with bins 0.25 Hz apart, a pointer at 10.1 Hz
// gives k = 40 and reads 10.00 Hz. Outside the spectrum the text is empty, which clears the label.
QString SpectrumView::CursorText(double pixelX) const {
    if (result_.Empty() || result_.BinHz() <= 0) return {};
    const double hz = plot_->xAxis->pixelToCoord(pixelX);
    const auto k = qint64(std::llround(hz / result_.BinHz()));
    // The first channel's size stands for all of them; the loop below indexes each channel with
    // this k.
    if (k < 0 || k >= qint64(result_.levels[0].size())) return {};
    QString text = Hz(double(k) * result_.BinHz()) + QLatin1Char(':');
    const QStringList titles = Titles();
    for (size_t i = 0; i < result_.levels.size(); ++i)
        text += QStringLiteral("  %1 %2").arg(
            titles.value(int(i)), Level(result_.levels[i][size_t(k)], db_->isChecked()));
    return text;
}

// The event is only looked at and then passed on, so the plot still handles the mouse itself.
bool SpectrumView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::MouseMove)
        cursor_->setText(CursorText(static_cast<QMouseEvent*>(event)->position().x()));
    return QWidget::eventFilter(watched, event);
}

// The view is the menu's parent, so a menu that is not deleted on closing lives as long as the
// view.
QMenu* SpectrumView::CreateContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SpectrumMenu"));
    QAction* image = menu->addAction(tr("Сохранить изображение…"), this, [this] {
        TFileDialog dialog(TFileDialog::Save, QStringLiteral("SpectrumImageDialog"));
        dialog.Title = tr("Сохранить изображение спектра");
        dialog.DefaultExt = QStringLiteral("png");
        dialog.Filter = QStringLiteral("PNG *.png|*.png");
        if (!dialog.Execute(window())) return;
        if (const QString e = SaveImage(dialog.FileName); !e.isEmpty()) ShowError(this, e);
    });
    image->setObjectName(QStringLiteral("SpectrumImageAction"));
    QAction* csv = menu->addAction(tr("Экспорт спектра в CSV…"), this, [this] {
        TFileDialog dialog(TFileDialog::Save, QStringLiteral("SpectrumCsvDialog"));
        dialog.Title = tr("Экспорт спектра в CSV");
        dialog.DefaultExt = QStringLiteral("csv");
        dialog.Filter = QStringLiteral("CSV *.csv|*.csv|All Files *.*|*.*");
        if (!dialog.Execute(window())) return;
        if (const QString e = ExportCsv(dialog.FileName); !e.isEmpty()) ShowError(this, e);
    });
    csv->setObjectName(QStringLiteral("SpectrumCsvAction"));
    // Settled when the menu is made; ExportCsv tests for an empty result again.
    csv->setEnabled(!result_.Empty());
    return menu;
}

// The picture is encoded in memory first, so the file is written in one go from finished bytes.
QString SpectrumView::SaveImage(const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Width and height 0 stand for the plot's present size, and the scale doubles both: an 800 by
    // 400 plot gives 1600 by 800 pixels.
    plot_->toPixmap(0, 0, 2.0).save(&buffer, "PNG");
    return WriteOrSayWhy(path, bytes);
}

// Exports what the last analysis left, with levels in the unit the dB switch shows.
QString SpectrumView::ExportCsv(const QString& path) const {
    if (result_.Empty()) return tr("Спектра ещё нет.");
    return WriteOrSayWhy(path, SpectrumCsv(result_, Titles(), db_->isChecked()));
}

} // namespace korvalen
