/*
 * Finds level crossings in the stored samples and moves the chart to the block around them. The
 * engine's BlockDue signal runs Scan, which feeds the samples added since the last scan to the
 * detector and keeps an accepted crossing in pending_ until enough samples follow it; ShowAround
 * then shows the block and places the mark. The store indexes scanned_, armedFrom_, pending_ and
 * shownEnd_ share one numbering, so they are set back together when the store is cleared. A change
 * of any control builds a new detector and arms again.
 */
#include "acquisition/ChartTrigger.h"

#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/core/BlockPlot.h"
#include "acquisition/engine/Acquisition.h"
#include "widgets/Retranslate.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace korvalen {

namespace {

template <class W> W* Named(QWidget* parent, const char* name, const QString& accessible) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setAccessibleName(accessible);
    return w;
}

// Without a trigger for this many blocks, Auto shows the newest one.
constexpr uint32_t AutoBlocks = 2;

} // namespace

ChartTrigger::ChartTrigger(AcquisitionPart* part, Acquisition* engine, QObject* parent)
    : QObject(parent), part_(part), engine_(engine) {
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("TriggerPage"));
    on_ = Named<QCheckBox>(page_, "TriggerOn", tr("Синхронизация"));
    on_->setText(tr("Синхронизация"));
    channel_ = Named<QComboBox>(page_, "TriggerChannel", tr("Канал"));
    for (int c = 1; c <= ChannelCount; ++c)
        channel_->addItem(QString::number(c));
    level_ = Named<QSpinBox>(page_, "TriggerLevel", tr("Уровень"));
    // Samples are read as uint16_t, so the level spans that type's whole range.
    level_->setRange(0, 65535);
    level_->setValue(2048);
    edge_ = Named<QComboBox>(page_, "TriggerEdge", tr("Фронт"));
    // The item order must follow the values of TriggerEdge, because SettingsChanged casts the
    // index to it; the modes below are tied to TriggerMode in the same way.
    edge_->addItems({tr("Нарастающий"), tr("Спадающий"), tr("Любой")});
    hysteresis_ = Named<QSpinBox>(page_, "TriggerHysteresis", tr("Гистерезис"));
    hysteresis_->setRange(0, 65535);
    hysteresis_->setValue(50);
    pre_ = Named<QSpinBox>(page_, "TriggerPre", tr("Предыстория, %"));
    pre_->setRange(0, 100);
    pre_->setValue(20);
    pre_->setSuffix(QStringLiteral(" %"));
    holdoff_ = Named<QSpinBox>(page_, "TriggerHoldoff", tr("Задержка повтора"));
    holdoff_->setRange(0, 900000);
    holdoff_->setSuffix(tr(" отсч."));
    mode_ = Named<QComboBox>(page_, "TriggerMode", tr("Режим"));
    mode_->addItems({tr("Авто"), tr("Ждущий"), tr("Однократный")});
    mode_->setCurrentIndex(int(TriggerMode::Normal));
    arm_ = Named<QPushButton>(page_, "TriggerArm", tr("Взвести"));
    arm_->setText(tr("Взвести"));
    status_ = Named<QLabel>(page_, "TriggerStatus", tr("Состояние синхронизации"));

    auto* form = new QFormLayout(page_);
    form->addRow(on_);
    form->addRow(tr("Канал"), channel_);
    form->addRow(tr("Уровень (отсчёт)"), level_);
    form->addRow(tr("Фронт"), edge_);
    form->addRow(tr("Гистерезис"), hysteresis_);
    form->addRow(tr("Предыстория"), pre_);
    form->addRow(tr("Задержка повтора"), holdoff_);
    form->addRow(tr("Режим"), mode_);
    form->addRow(arm_, status_);
    // The same texts again in the language chosen, whenever it changes.
    OnLanguageChange(page_, [this, form] {
        const auto name = [form](QWidget* w, const QString& accessible, const QString& label) {
            w->setAccessibleName(accessible);
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(w))) l->setText(label);
        };
        name(on_, tr("Синхронизация"), {});
        on_->setText(tr("Синхронизация"));
        name(channel_, tr("Канал"), tr("Канал"));
        name(level_, tr("Уровень"), tr("Уровень (отсчёт)"));
        name(edge_, tr("Фронт"), tr("Фронт"));
        const QString edges[] = {tr("Нарастающий"), tr("Спадающий"), tr("Любой")};
        // Texts are replaced in place, which keeps the current index. Refilling the box would emit
        // currentIndexChanged and so restart the detector on a mere change of language.
        for (int i = 0; i < 3; ++i)
            edge_->setItemText(i, edges[i]);
        name(hysteresis_, tr("Гистерезис"), tr("Гистерезис"));
        name(pre_, tr("Предыстория, %"), tr("Предыстория"));
        name(holdoff_, tr("Задержка повтора"), tr("Задержка повтора"));
        holdoff_->setSuffix(tr(" отсч."));
        name(mode_, tr("Режим"), tr("Режим"));
        const QString modes[] = {tr("Авто"), tr("Ждущий"), tr("Однократный")};
        for (int i = 0; i < 3; ++i)
            mode_->setItemText(i, modes[i]);
        name(arm_, tr("Взвести"), {});
        arm_->setText(tr("Взвести"));
        name(status_, tr("Состояние синхронизации"), {});
        // The state is read back from the label's property, since the text itself is in the
        // previous language.
        SetStatus(status_->property("fired").toBool());
    });

    TChart* chart = part_->Chart();
    mark_ = new QCPItemStraightLine(chart);
    mark_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    mark_->setVisible(false);

    // Connected after the starting values are set, so building the page does not run
    // SettingsChanged once per control; the single call at the end does it when the mark exists
    // too.
    connect(on_, &QCheckBox::toggled, this, &ChartTrigger::SettingsChanged);
    for (QComboBox* box : {channel_, edge_, mode_})
        connect(box, &QComboBox::currentIndexChanged, this, &ChartTrigger::SettingsChanged);
    for (QSpinBox* spin : {level_, hysteresis_, pre_, holdoff_})
        connect(spin, &QSpinBox::valueChanged, this, &ChartTrigger::SettingsChanged);
    connect(arm_, &QPushButton::clicked, this, &ChartTrigger::Arm);
    connect(engine_, &Acquisition::BlockDue, this, &ChartTrigger::Scan);
    // Indexes into the old store mean nothing after a clear. armed_ is left as it was, so a Single
    // that has already fired still waits for Arm.
    connect(part_, &AcquisitionPart::Cleared, this, [this] {
        scanned_ = armedFrom_ = 0;
        detector_.Reset();
        pending_.reset();
        shown_.reset();
        shownEnd_ = 0;
        mark_->setVisible(false);
    });
    part_->SetLiveHold([this] { return On(); });
    SettingsChanged();
}

bool ChartTrigger::On() const {
    return on_->isChecked();
}

QString ChartTrigger::Status() const {
    return status_->text();
}

// Runs for every control, so a change of mode or pre-trigger share also drops a waiting crossing
// and arms a Single again. Switching on comes through here as well, which makes scanning begin at
// the present end of the store.
void ChartTrigger::SettingsChanged() {
    TriggerSettings s;
    s.level = level_->value();
    s.edge = TriggerEdge(edge_->currentIndex());
    s.hysteresis = hysteresis_->value();
    s.holdoff = uint64_t(holdoff_->value());
    detector_ = TriggerDetector(s);
    // What was stored before the change is not looked at again.
    scanned_ = engine_->Vars().StoreCount;
    pending_.reset();
    if (!On()) {
        mark_->setVisible(false);
        part_->Chart()->replot(QCustomPlot::rpQueuedReplot);
    }
    Arm();
}

// Leaves scanned_ and the detector alone, so samples not yet scanned still shape the detector's
// state but cannot fire. With scanned_ at 4800 and StoreCount at 5000, a crossing at 4900 is
// ignored and one at 5000 is taken.
void ChartTrigger::Arm() {
    armed_ = true;
    armedFrom_ = engine_->Vars().StoreCount;
    pending_.reset();
    SetStatus(false);
}

void ChartTrigger::SetStatus(bool fired) {
    status_->setProperty("fired", fired);
    status_->setText(fired ? tr("Сработал") : tr("Ожидание"));
}

void ChartTrigger::Scan() {
    if (!On()) return;
    const AcquisitionVars& acq = engine_->Vars();
    const uint32_t count = std::min(acq.StoreCount, StoreSlots);
    if (count < scanned_) scanned_ = 0; // the store started again
    const uint16_t* samples = acq.ChData.channel(channel_->currentIndex() + 1);
    const auto& gaps = acq.Times.Gaps();
    // The first gap at or after the scan's start; the search relies on the gaps being ordered by
    // sample. From there the iterator only moves forward along with i.
    auto gap =
        std::lower_bound(gaps.begin(), gaps.end(), scanned_,
                         [](const StreamTimeline::Gap& g, uint32_t s) { return g.sample < s; });
    // Every sample, in order; a crossing is never pieced together across a loss.
    for (uint32_t i = scanned_; i < count; ++i) {
        for (; gap != gaps.end() && gap->sample <= i; ++gap)
            if (gap->sample == i) detector_.Disarm();
        // Feed stands first so that it sees every sample even when its result is not wanted;
        // behind a false condition it would be skipped and miss part of the signal. While one
        // crossing is pending, later ones are passed over.
        if (detector_.Feed(samples[i], i) && armed_ && i >= armedFrom_ && !pending_) pending_ = i;
    }
    scanned_ = count;
    const TriggerWindow w = SplitTriggerBlock(BlockPoints, pre_->value());
    // The block is shown only once its part after the trigger is stored: with a crossing at 3000
    // and w.post = 800, that is when count reaches 3800. Until then pending_ is carried over from
    // scan to scan.
    if (pending_ && count >= *pending_ + w.post) {
        ShowAround(*pending_);
        pending_.reset();
        SetStatus(true);
        // Blocks further triggers until Arm is called; in the other modes armed_ stays true and
        // the next crossing counts.
        if (TriggerMode(mode_->currentIndex()) == TriggerMode::Single) armed_ = false;
    } else if (TriggerMode(mode_->currentIndex()) == TriggerMode::Auto &&
               count >= shownEnd_ + AutoBlocks * BlockPoints && count >= BlockPoints && !pending_) {
        // Free-running: the newest block, without a mark.
        part_->ShowRows(count - BlockPoints);
        shown_.reset();
        shownEnd_ = count;
        mark_->setVisible(false);
        SetStatus(false);
    }
}

void ChartTrigger::ShowAround(uint32_t trigger) {
    const TriggerWindow w = SplitTriggerBlock(BlockPoints, pre_->value());
    // Near the start of the store there may be too few samples before the trigger. With w.pre =
    // 200, a trigger at 3000 starts the block at 2800 and puts the mark at x = 201; one at 50
    // starts it at 0 with the mark at 51.
    const uint32_t first = trigger >= w.pre ? trigger - uint32_t(w.pre) : 0;
    part_->ShowRows(first);
    shown_ = trigger;
    shownEnd_ = first + BlockPoints;
    // X = 1 is the block's first row.
    const double x = double(trigger - first) + 1;
    // Two points with the same x make the line vertical; their y values only have to differ.
    mark_->point1->setCoords(x, 0);
    mark_->point2->setCoords(x, 1);
    mark_->setVisible(true);
    part_->Chart()->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace korvalen
