// Stream frames into the sample store and onto the chart, block by block,
// and the whole-store replot.

#include "acquisition/AcquisitionPart.h"

#include "acquisition/Chart.h"
#include "acquisition/ChartSettings.h"
#include "acquisition/SeriesFiles.h"
#include "acquisition/core/FrameDecode.h"
#include "acquisition/engine/Acquisition.h"
#include "control/core/ModeCommand.h"
#include "control/engine/DeviceControl.h"
#include "session/Session.h"
#include "widgets/Build.h"
#include "widgets/Dialogs.h"
#include "widgets/FrameGate.h"
#include "widgets/Retranslate.h"
#include "widgets/SpeedButton.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvalen {

AcquisitionPart::AcquisitionPart(Session* session, QWidget* dialogParent)
    : QObject(dialogParent), session_(session), engine_(&session->acquisition()),
      dialogParent_(dialogParent),
      chartGate_(new FrameGate([this] { DrawNewestBlock(false); }, this)) {
    Chart1 = new TChart;
    Label6 = Make<QLabel>(Chart1, QStringLiteral("Label6"));
    Label6->setAutoFillBackground(true);
    Label6->setStyleSheet(
        QStringLiteral("QLabel { background: silver; color: red; padding: 1px 4px; }"));
    Label6->move(4, 4);
    Label6->hide();
    FrozenMark = Make<QLabel>(Chart1, QStringLiteral("FrozenMark"));
    FrozenMark->setAutoFillBackground(true);
    FrozenMark->setStyleSheet(
        QStringLiteral("QLabel { background: #1f4e9c; color: white; padding: 1px 6px; }"));
    FrozenMark->hide();

    ProgressBar1 = Make<QProgressBar>(nullptr, QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    SpeedButton2 =
        MakeSpeedButton(QStringLiteral("SpeedButton2"), QString(), QStringLiteral("redraw"), false);
    SpeedButton1 =
        MakeSpeedButton(QStringLiteral("SpeedButton1"), QString(), QStringLiteral("clear"), false);
    OpenSeries = MakeSpeedButton(QStringLiteral("OpenSeries"), QString(),
                                 QStringLiteral("open_series"), false);
    SaveSeries = MakeSpeedButton(QStringLiteral("SaveSeries"), QString(),
                                 QStringLiteral("save_series"), false);
    SpeedButton2->SetKey(QKeySequence(Qt::Key_F5));
    OpenSeries->SetKey(QKeySequence::Open);
    SaveSeries->SetKey(QKeySequence::Save);
    OnLanguageChange(this, [this] {
        ProgressBar1->setAccessibleName(tr("Прогресс"));
        SpeedButton2->SetName(tr("Перерисовать"));
        SpeedButton1->SetName(tr("Очистить"));
        OpenSeries->SetName(tr("Открыть серию"));
        SaveSeries->SetName(tr("Сохранить серию"));
        ShowFrozenMark();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &AcquisitionPart::ClearClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &AcquisitionPart::SpeedButton2Click);
    settings_ = new ChartSettings(session, Chart1, this);
    connect(settings_, &ChartSettings::ClearNeeded, this, &AcquisitionPart::ClearSeries);
    connect(settings_, &ChartSettings::LayoutChanged, this, &AcquisitionPart::LayoutChanged);
    files_ = new SeriesFiles(engine_, Chart1, settings_, dialogParent, this);
    // The legend shows the session's titles, whoever set them (a variable
    // chosen, a series file opened, a script on the session).
    connect(session, &Session::TitleChanged, Chart1, &TChart::SetSeriesTitle);
    connect(files_, &SeriesFiles::TitleRead, session, &Session::SetChannelTitle);
    connect(files_, &SeriesFiles::Saved, this, &AcquisitionPart::SeriesSaved);
    connect(files_, &SeriesFiles::Opened, this, &AcquisitionPart::SeriesOpened);
    connect(SaveSeries, &QToolButton::clicked, files_, &SeriesFiles::SaveSeriesClick);
    connect(OpenSeries, &QToolButton::clicked, files_, &SeriesFiles::OpenSeriesClick);
    connect(engine_, &Acquisition::BlockDue, this, &AcquisitionPart::BlockDue);

    // Drawing stops while the chart is out of sight (another page in
    // front); the newest block is drawn as it comes back.
    Chart1->installEventFilter(this);
    Chart1->SetSource(this);

    // The file name sits in the plot area's corner, clear of the legend,
    // wherever the layout (or the depth view) puts that corner.
    connect(Chart1, &QCustomPlot::afterLayout, this, [this] {
        Label6->move(Chart1->axisRect()->topLeft() + QPoint(4, 4));
        ShowFrozenMark();
        PlaceStoreNotice();
    });
    BuildStoreNotice();
    connect(Chart1, &TChart::MenuBuilt, this, &AcquisitionPart::ExtendChartMenu);
    connect(Chart1, &TChart::ShowAllRequested, this, [this] { SetFrozen(false); });
    // Space over the chart freezes and unfreezes, the menu key opens its
    // menu: Tab or a click gives it the keys.
    Chart1->setFocusPolicy(Qt::StrongFocus);
}

void AcquisitionPart::SetSeriesTitle(int c, const QString& title) {
    session_->SetChannelTitle(c, title);
}

QVector<int> AcquisitionPart::ChosenChannels() const {
    return settings_->ChosenChannels();
}

bool AcquisitionPart::ByteLayout() const {
    return settings_->ByteLayout();
}

ChannelFlags AcquisitionPart::ChannelsOn() const {
    return settings_->ChannelsOn();
}

void AcquisitionPart::ApplyProgress(ProgressState state) {
    ProgressBar1->setVisible(state.visible);
    if (ProgressBar1->value() == state.position) return;
    ProgressBar1->setValue(state.position);
    // The bar lies over the status panels. A panel's repaint paints the part
    // of the bar it covers, and QProgressBar takes that for a paint of the
    // whole: a step of one percent then never reached the rest of the fill.
    ProgressBar1->update();
}

void AcquisitionPart::AddSeriesPoints(const SeriesPoints& points) {
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->AddPoints(c, points.keys[c], points.values[c]);
}

// A new block starts on a cleared chart whose time axis follows the points.
void AcquisitionPart::BeginBlock(uint16_t page) {
    // The redraw or file the chart showed is gone from it.
    replotRows_.reset();
    Chart1->NewBlock(BlockSampleIndex(page, 0));
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->ClearSeries(c);
}

// Every block is counted as it is released; the chart draws the newest one
// when the screen is next refreshed.
void AcquisitionPart::BlockDue(bool byteLayout) {
    newest_ = Release(byteLayout);
    chartGate_->Request();
}

void AcquisitionPart::DrawNewestBlock(bool evenHidden) {
    if (!newest_) return;
    ShowBlockCounts(*newest_);
    if (frozen_) {
        // The view stands; the samples join the lines beyond it.
        lastBlock_ = newest_;
        newest_.reset();
        AddFrozenRows();
        return;
    }
    if (!evenHidden && !Chart1->isVisible()) return;
    if (liveHold_ && liveHold_()) {
        lastBlock_ = newest_;
        newest_.reset();
        return;
    }
    const ReleasedBlock block = *newest_;
    newest_.reset();
    lastBlock_ = block;
    BeginBlock(block.page);
    DrawBlockPoints(block);
}

void AcquisitionPart::SetFrozen(bool on) {
    if (on == frozen_) return;
    AcquisitionVars& acq = engine_->Vars();
    if (!on) {
        frozen_ = false;
        FrozenMark->hide();
        if (newest_) lastBlock_ = newest_;
        newest_.reset();
        chartGate_->Cancel();
        if (lastBlock_) {
            BeginBlock(lastBlock_->page);
            DrawBlockPoints(*lastBlock_);
        } else {
            // A replot or a file was shown: it is still on the lines.
            Chart1->ShowAll();
        }
        return;
    }
    // The counts of a block waiting for the screen are shown; its points
    // come with the store below.
    if (newest_) {
        ShowBlockCounts(*newest_);
        lastBlock_ = newest_;
        newest_.reset();
    }
    chartGate_->Cancel();
    const QCPRange view = Chart1->BottomRange();
    const double shift = Chart1->FirstSample();
    frozen_ = true;
    frozenAt_ = acq.StoreCount;
    // Everything stored, each sample at X = index + 1, one channel at a time.
    const uint32_t rows = std::min(acq.StoreCount, StoreSlots);
    const ChannelFlags enabled = ChannelsOn();
    Chart1->NewReplot();
    for (int c = 1; c <= ChannelCount; ++c) {
        ChannelFlags only{};
        only[c] = enabled[c];
        FillStoreRows(acq, only, 0, rows, block_);
        Chart1->SetPoints(c, block_.keys[c], block_.values[c]);
        block_.keys[c].clear();
        block_.values[c].clear();
    }
    frozenRows_ = rows;
    // The same samples stay in view, now in store positions.
    Chart1->HoldBottomRange(view.lower + shift, view.upper + shift);
    ShowFrozenMark();
}

uint32_t AcquisitionPart::SamplesSinceFrozen() const {
    const uint32_t count = engine_->Vars().StoreCount;
    return frozen_ && count > frozenAt_ ? count - frozenAt_ : 0;
}

void AcquisitionPart::AddFrozenRows() {
    const uint32_t rows = std::min(engine_->Vars().StoreCount, StoreSlots);
    if (rows > frozenRows_) {
        FillStoreRows(engine_->Vars(), ChannelsOn(), frozenRows_, rows - frozenRows_, block_);
        AddSeriesPoints(block_);
        frozenRows_ = rows;
    }
    ShowFrozenMark();
}

void AcquisitionPart::ShowFrozenMark() {
    if (!frozen_) return;
    FrozenMark->setText(tr("Заморожено: +%1 отсчётов").arg(SamplesSinceFrozen()));
    FrozenMark->adjustSize();
    const QRect plot = Chart1->axisRect()->rect();
    FrozenMark->move(plot.right() - FrozenMark->width() - 4, plot.top() + 4);
    FrozenMark->show();
    FrozenMark->raise();
}

bool AcquisitionPart::StoreFull() const {
    const AcquisitionVars& acq = engine_->Vars();
    return engine_->ByteLayout() ? !ByteFrameAdmitted(acq) : !WordFrameAdmitted(acq);
}

QString AcquisitionPart::StoreFullText() const {
    if (!StoreFull()) return {};
    // After a series save the counter starts again while the samples stay:
    // the store is still full of them, and they are in the file.
    const AcquisitionVars& acq = engine_->Vars();
    const uint32_t held = std::min(std::max(acq.StoreCount, WritePosition()), StoreLimit);
    QString text = tr("Память заполнена: %1 отсчётов").arg(held);
    if (acq.StoreCount == 0) text += tr(" (сохранены)");
    return text;
}

QString AcquisitionPart::ClearChoiceText() const {
    return receiving_ && receiving_() ? tr("Очистить и продолжить") : tr("Очистить");
}

void AcquisitionPart::BuildStoreNotice() {
    StoreNoticeBox = Make<QFrame>(Chart1, QStringLiteral("StoreNotice"));
    StoreNoticeBox->setFrameShape(QFrame::StyledPanel);
    StoreNoticeBox->setAutoFillBackground(true);
    StoreNoticeBox->setStyleSheet(
        QStringLiteral("QFrame#StoreNotice { background: #fff4ce; border: 1px solid #c9a400; }"
                       "QFrame#StoreNotice QLabel { color: black; }"));
    auto* column = new QVBoxLayout(StoreNoticeBox);
    column->setContentsMargins(8, 6, 8, 6);
    StoreNoticeText = Make<QLabel>(StoreNoticeBox, QStringLiteral("StoreNoticeText"));
    StoreNoticeText->setTextFormat(Qt::PlainText);
    column->addWidget(StoreNoticeText);
    auto* row = new QHBoxLayout;
    StoreNoticeSave = Make<QPushButton>(StoreNoticeBox, QStringLiteral("StoreNoticeSave"));
    StoreNoticeClear = Make<QPushButton>(StoreNoticeBox, QStringLiteral("StoreNoticeClear"));
    row->addWidget(StoreNoticeSave);
    row->addWidget(StoreNoticeClear);
    row->addStretch(1);
    column->addLayout(row);
    connect(StoreNoticeSave, &QPushButton::clicked, files_, &SeriesFiles::SaveSeriesClick);
    connect(StoreNoticeClear, &QPushButton::clicked, this, &AcquisitionPart::ClearAndGoOn);
    StoreNoticeBox->hide();
    OnLanguageChange(StoreNoticeBox, [this] {
        StoreNoticeBox->setAccessibleName(tr("Память заполнена"));
        StoreNoticeSave->setText(tr("Сохранить серию…"));
        if (!StoreNoticeBox->isHidden()) StoreNotice();
    });
}

QString AcquisitionPart::StoreNotice() {
    const QString full = StoreFullText();
    if (full.isEmpty()) {
        StoreNoticeBox->hide();
        return full;
    }
    const AcquisitionVars& acq = engine_->Vars();
    const bool saved = acq.StoreCount == 0;
    QStringList lines{full + QStringLiteral("."),
                      tr("Новые отсчёты не записываются: пропущено %1.").arg(acq.NotStored)};
    lines << (saved ? tr("Очистите память, чтобы записывать дальше.")
                    : tr("Сохраните серию, затем очистите память, чтобы записывать "
                         "дальше."));
    const QString text = lines.join(QLatin1Char('\n'));
    const QString clear = ClearChoiceText();
    if (StoreNoticeText->text() != text || StoreNoticeClear->text() != clear ||
        StoreNoticeSave->isHidden() != saved || StoreNoticeBox->isHidden()) {
        StoreNoticeText->setText(text);
        StoreNoticeBox->setAccessibleDescription(text);
        StoreNoticeClear->setText(clear);
        StoreNoticeSave->setVisible(!saved);
        StoreNoticeBox->adjustSize();
        PlaceStoreNotice();
        StoreNoticeBox->show();
        StoreNoticeBox->raise();
    }
    return full;
}

void AcquisitionPart::PlaceStoreNotice() {
    if (!StoreNoticeBox) return;
    const QRect plot = Chart1->axisRect()->rect();
    StoreNoticeBox->move(plot.center().x() - StoreNoticeBox->width() / 2, plot.top() + 28);
}

void AcquisitionPart::ClearAndGoOn() {
    if (const uint32_t unsaved = engine_->Vars().StoreCount; unsaved > 0) {
        const QString question =
            tr("В памяти %1 отсчётов, которые не сохранены в файл. Очистить память?").arg(unsaved);
        if (!Ask(dialogParent_, question, tr("Очистить"))) return;
    }
    ClearSeries();
}

void AcquisitionPart::ExtendChartMenu(QMenu* menu) {
    QAction* freeze = menu->addAction(tr("Заморозить"), this, [this](bool on) { SetFrozen(on); });
    freeze->setObjectName(QStringLiteral("FreezeAction"));
    freeze->setCheckable(true);
    freeze->setChecked(frozen_);
    // Named in the menu; Space itself is taken over the chart.
    freeze->setShortcut(Qt::Key_Space);
    freeze->setShortcutContext(Qt::WidgetShortcut);
    if (StoreFull()) {
        menu->addSeparator();
        QAction* clear = menu->addAction(StoreFullText() + QStringLiteral(". ") + ClearChoiceText(),
                                         this, &AcquisitionPart::ClearAndGoOn);
        clear->setObjectName(QStringLiteral("ClearAndGoOnAction"));
    }
}

void AcquisitionPart::FlushFrame() {
    chartGate_->Cancel();
    DrawNewestBlock(true);
}

bool AcquisitionPart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Chart1 && event->type() == QEvent::Show && newest_) chartGate_->Request();
    if (watched == Chart1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
            !key->isAutoRepeat()) {
            SetFrozen(!frozen_);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

AcquisitionPart::ReleasedBlock AcquisitionPart::Release(bool byteLayout) {
    AcquisitionVars& acq = engine_->Vars();
    // FrameCount stands still in the 8-bit layout; the bar follows the store.
    const int position =
        byteLayout ? ByteProgressPosition(acq.StoreCount) : WordProgressPosition(acq.FrameCount);
    return {ReleaseBlock(acq), byteLayout, BlockProgress(position)};
}

void AcquisitionPart::ShowBlock(const ReleasedBlock& block) {
    if (frozen_)
        AddFrozenRows();
    else
        DrawBlockPoints(block);
    ShowBlockCounts(block);
}

void AcquisitionPart::ShowRows(uint32_t first) {
    replotRows_.reset();
    Chart1->NewBlock(first);
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->ClearSeries(c);
    FillStoreRows(engine_->Vars(), ChannelsOn(), first, BlockPoints, block_);
    // A block's X runs from 1 at its first row.
    for (auto& keys : block_.keys)
        for (double& x : keys)
            x -= first;
    AddSeriesPoints(block_);
}

void AcquisitionPart::DrawBlockPoints(const ReleasedBlock& block) {
    FillBlock(engine_->Vars(), block.page, ChannelsOn(), block_);
    AddSeriesPoints(block_);
}

void AcquisitionPart::ShowBlockCounts(const ReleasedBlock& block) {
    ApplyProgress(block.progress);
    // The 8-bit layout has no block counter.
    if (!block.byteLayout)
        emit StatusText(1, QStringLiteral("  CSgr=") + QString::number(block.page + 1));
}

void AcquisitionPart::PlotWordBlock() {
    ShowBlock(Release(false));
}

void AcquisitionPart::PlotByteBlock() {
    ShowBlock(Release(true));
}

void AcquisitionPart::ClearSeries() {
    // A block waiting to be drawn belongs to the counts being reset.
    newest_.reset();
    lastBlock_.reset();
    frozen_ = false;
    FrozenMark->hide();
    chartGate_->Cancel();
    for (int c = 1; c <= ChannelCount; ++c)
        Chart1->ClearSeries(c);
    Label6->hide();
    Chart1->Cleared();
    engine_->ResetCounters();
    held_.clear();
    replotRows_.reset();
    runFirst_ = WritePosition();
    emit Cleared();
    emit StatusText(1, QString());
    emit StatusText(2, QString());
    ApplyProgress({0, false});
}

void AcquisitionPart::ClearClick() {
    // Esc's own stop: all three buttons up, then the stop path.
    emit StopRequested();
    ClearSeries();
}

void AcquisitionPart::ReceptionStarted() {
    Label6->hide();
    lastBlock_.reset();
    // The store fills from its start again: a frozen view of the old
    // samples would grow by the new ones in the wrong places.
    frozen_ = false;
    FrozenMark->hide();
    HoldRows();
}

uint32_t AcquisitionPart::WritePosition() const {
    const AcquisitionVars& acq = engine_->Vars();
    return engine_->ByteLayout() ? acq.StoreCount : acq.FrameCount;
}

void AcquisitionPart::HoldRows() {
    if (runFirst_ && WritePosition() > *runFirst_)
        held_.push_back({*runFirst_, std::min(WritePosition(), StoreSlots) - *runFirst_});
    runFirst_ = WritePosition();
}

const SampleStore& AcquisitionPart::Store() const {
    return engine_->Vars().ChData;
}

std::vector<StoreRows> AcquisitionPart::RowRanges() const {
    std::vector<StoreRows> rows = held_;
    if (replotRows_) rows.push_back(*replotRows_);
    if (runFirst_ && WritePosition() > *runFirst_)
        rows.push_back({*runFirst_, std::min(WritePosition(), StoreSlots) - *runFirst_});
    std::sort(rows.begin(), rows.end(),
              [](const StoreRows& a, const StoreRows& b) { return a.first < b.first; });
    std::vector<StoreRows> merged;
    for (const StoreRows& r : rows) {
        if (r.count == 0) continue;
        if (!merged.empty() && r.first <= merged.back().end()) {
            const uint32_t last = std::max(merged.back().end(), r.end());
            merged.back().count = last - merged.back().first;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

uint32_t AcquisitionPart::Rows() const {
    const std::vector<StoreRows> rows = RowRanges();
    return rows.empty() ? 0 : rows.back().end();
}

const StreamTimeline* AcquisitionPart::Timeline() const {
    return &engine_->Vars().Times;
}

// A long export borrows the acquisition's progress bar and gives it back as
// it was.
void AcquisitionPart::Progress(int percent) {
    if (!progressLent_)
        progressLent_ = ProgressState{ProgressBar1->value(), !ProgressBar1->isHidden()};
    ApplyProgress({percent, true});
}

double AcquisitionPart::SamplePeriod() const {
    // Samples from the device came at the clock asked for; a file's have no
    // time.
    if (engine_->Vars().Times.Empty()) return 0;
    const auto clock = SampleClock(session_->control().Vars().ModeCmd);
    return clock ? std::chrono::duration<double>(*clock).count() : 0;
}

void AcquisitionPart::ProgressEnd() {
    if (progressLent_) ApplyProgress(*progressLent_);
    progressLent_.reset();
}

void AcquisitionPart::BuildParameterGroups(QWidget* page) {
    settings_->BuildParameterGroups(page);
}

void AcquisitionPart::BuildSettingsGroups(QWidget* page) {
    settings_->BuildSettingsGroups(page);
}

void AcquisitionPart::SeriesSaved() {
    // The counter starts again; the samples saved stay where they are.
    HoldRows();
    engine_->Vars().StoreCount = 0;
    runFirst_ = WritePosition();
    emit StoreChanged();
}

void AcquisitionPart::SeriesOpened(const QString& fileName, bool chosen) {
    // A cancel while receiving changes nothing: the redraw it would lead to
    // ends reception, which the operator did not ask for.
    if (!chosen && receiving_ && receiving_()) return;
    // The name alone: the folder is the dialog's business. No file opened
    // yet: no empty label.
    Label6->setText(QFileInfo(fileName).fileName());
    Label6->adjustSize();
    Label6->setVisible(!fileName.isEmpty());
    ReplotStore();
    engine_->Vars().StoreCount = 0;
    emit StoreChanged();
}

void AcquisitionPart::SpeedButton2Click() {
    // A release of Read, which ends reception when it is on.
    emit StopRequested();
    ReplotStore();
}

void AcquisitionPart::ReplotStore() {
    // The whole store replaces any frozen view and the last block.
    frozen_ = false;
    FrozenMark->hide();
    lastBlock_.reset();
    Chart1->NewReplot();
    emit StopRequested(); // ends reception when it is on
    // The last live block counts (block counter, progress) before the store
    // replaces it on the chart.
    FlushFrame();

    // One channel at a time through one pair of buffers, so a full store
    // never needs more than one channel's worth of points besides what the
    // chart keeps, and fresh memory is touched only once.
    const ChannelFlags on = ChannelsOn();
    SeriesPoints points;
    int filled = 0;
    for (int c = 1; c <= ChannelCount; ++c) {
        // A switched-off channel is left empty; the others are replaced
        // whole, which clears them in the same step and lets the chart reuse
        // the memory it frees.
        if (!on[c]) {
            Chart1->ClearSeries(c);
            continue;
        }
        if (filled != 0) {
            points.keys[c].swap(points.keys[filled]);
            points.values[c].swap(points.values[filled]);
        }
        ChannelFlags only{};
        only[c] = true;
        FillStorePoints(engine_->Vars(), only, points);
        Chart1->SetPoints(c, points.keys[c], points.values[c]);
        filled = c;
    }
    // The redraw's last point (index StoreCount) was never received.
    const uint32_t received = std::min(engine_->Vars().StoreCount, StoreSlots);
    held_.clear();
    replotRows_ = StoreRows{0, received};
    runFirst_.reset();
    const ProgressState before{ProgressBar1->value(), !ProgressBar1->isHidden()};
    ApplyProgress(ReplotProgress(before, engine_->Vars().StoreCount));
}

} // namespace korvalen
