// Reception in the window: the reader's start and stop as the Read and Esc
// buttons ask, the history view, and raw output reports typed byte by byte.

#include "reception/ReceptionPart.h"

#include "control/core/ModeCommand.h"
#include "device/core/HistoryLines.h"
#include "device/core/HistoryModel.h"
#include "reception/TimingForm.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"
#include "widgets/Build.h"
#include "widgets/FrameGate.h"
#include "widgets/HistoryView.h"
#include "widgets/Retranslate.h"
#include "widgets/SpeedButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

namespace korvalen {

namespace {
// Report ID and the 64 data bytes the entry grid can hold.
constexpr int RawReportBytes = 65;
constexpr QSize kPageClient(865, 606);
} // namespace

ReceptionPart::ReceptionPart(Session* session, QWidget* dialogParent)
    : QObject(dialogParent), session_(session), engine_(&session->reception()),
      dialogParent_(dialogParent), countersGate_(new FrameGate([this] { ShowCounters(); }, this)) {
    Read = MakeSpeedButton(QStringLiteral("Read"), QString(), QStringLiteral("read"), true);
    Esc = MakeSpeedButton(QStringLiteral("Esc"), QString(), QStringLiteral("esc"), false);
    BuildPage();
    OnLanguageChange(this, [this] {
        Read->SetName(tr("Прием"));
        Esc->SetName(tr("Стоп"));
        HistoryListBox->setAccessibleName(tr("История"));
        Write->setText(tr("Передать"));
        // A button's text brings its own mnemonic in place of the key.
        const QKeySequence key = Save->shortcut();
        Save->setText(tr("Сохранить"));
        Save->setShortcut(key);
        Save->setToolTip(
            tr("Сохранить историю (%1)")
                .arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
        JvGroupBox9->setTitle(tr("Вывод данных"));
        OutListBoxEn->setText(tr("Показывать принятые данные"));
        for (int k = 0; k < 64; ++k)
            if (ByteEdits[k]) ByteEdits[k]->setAccessibleName(tr("Байт %1").arg(k + 1));
        // The status panel's words as well, not only from the next count on.
        ShowCounters();
        priorityShown_.clear();
        ShowPriority();
    });

    connect(Read, &QToolButton::clicked, this, &ReceptionPart::ReadClick);
    connect(Esc, &QToolButton::clicked, this, &ReceptionPart::EscClick);
    connect(Write, &QPushButton::clicked, this, &ReceptionPart::WriteClick);
    connect(Save, &QPushButton::clicked, this, &ReceptionPart::SaveClick);
    connect(OutListBoxEn, &QCheckBox::toggled, engine_, &Reception::SetShowLines);
    connect(engine_, &Reception::Handled, countersGate_, &FrameGate::Request);
    // The model tells views about new lines once per screen refresh, so the
    // newest line is selected at that rate, not per report. Making it current
    // also scrolls to it, at once when the list is shown, else when it is next
    // shown.
    connect(History(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                FitHistoryWidth(first, last);
                HistoryListBox->setCurrentIndex(History()->index(last));
            });
    connect(History(), &QAbstractItemModel::modelReset, this, [this] {
        widestLine_ = 0;
        HistoryListBox->SetContentWidth(0);
    });

    SaveDialog1.Title = QStringLiteral("Save History");
    SaveDialog1.DefaultExt = QStringLiteral("txt");
    SaveDialog1.Filter = QStringLiteral("Text Files *.txt|*.txt|All Files *.*|*.*");
}

HistoryModel* ReceptionPart::History() const {
    return session_->History();
}

bool ReceptionPart::Receiving() const {
    return Read->Down();
}

void ReceptionPart::BuildPage() {
    page_ = Page(QStringLiteral("TabSheet2"), kPageClient);
    // Qt's table and list views keep something per row; a history of hours
    // has tens of millions of rows, so its view keeps nothing per row.
    HistoryListBox = Make<THistoryView>(page_, QStringLiteral("HistoryListBox"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(13);
    HistoryListBox->setFont(mono);
    HistoryListBox->SetRowHeight(QFontMetrics(mono).height() + 3);
    HistoryListBox->setModel(History());
    Place(HistoryListBox, {8, 8, 849, 330}, akAll);

    ReportID = Make<QLineEdit>(page_, QStringLiteral("ReportID"));
    ReportID->setAccessibleName(QStringLiteral("ReportID"));
    Place(ReportID, {16, 349, 25, 24}, akLeft | akBottom);
    Label1 = Make<QLabel>(page_, QStringLiteral("Label1"), QStringLiteral("ReportID"));
    Place(Label1, {46, 353, 80, 16}, akLeft | akBottom);

    Edit1 = Make<QLineEdit>(page_, QStringLiteral("Edit1"));
    Edit1->setAlignment(Qt::AlignCenter);
    Place(Edit1, {16, 381, 25, 24}, akLeft | akBottom);
    Edit1->hide();

    Write = Make<QPushButton>(page_, QStringLiteral("Write"));
    Place(Write, {24, 547, 81, 22}, akLeft | akBottom);
    Save = Make<QPushButton>(page_, QStringLiteral("Save"));
    // The page's own save: the series' Ctrl+S is on the other page, and a
    // button's key works only while it is on screen.
    Save->setShortcut(QKeySequence::Save);
    Place(Save, {144, 547, 81, 22}, akLeft | akBottom);

    JvGroupBox9 = Group(page_, QStringLiteral("JvGroupBox9"), QString(), {560, 384, 260, 56},
                        akLeft | akBottom);
    OutListBoxEn = Make<QCheckBox>(JvGroupBox9, QStringLiteral("OutListBoxEn"));
    Place(OutListBoxEn, {10, 24, 244, 22});
}

void ReceptionPart::FitHistoryWidth(int first, int last) {
    int widest = widestLine_;
    for (int row = first; row <= last; ++row)
        widest = std::max(widest, History()->TextLength(row));
    if (widest == widestLine_) return;
    widestLine_ = widest;
    const QFontMetrics metrics(HistoryListBox->font());
    // Every character of a line is as wide as a digit (a fixed-pitch font);
    // the rest leaves room for the row's margins.
    HistoryListBox->SetContentWidth(widest * metrics.horizontalAdvance(QLatin1Char('0')) +
                                    4 * metrics.averageCharWidth());
}

void ReceptionPart::BuildByteGrid() {
    if (GridBuilt()) return;
    ByteEdits[0] = Edit1;
    for (int k = 1; k < 64; ++k) {
        auto* box = new QLineEdit(page_);
        box->setObjectName(QStringLiteral("ByteEdit%1").arg(k));
        ByteEdits[k] = box;
    }
    const QRect e1(16, 381, 25, 24);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 16; ++c) {
            const int k = 16 * r + c;
            QLineEdit* box = ByteEdits[k];
            box->hide();
            box->setFont(Edit1->font());
            box->setAlignment(Edit1->alignment());
            box->setAccessibleName(tr("Байт %1").arg(k + 1));
            Place(box,
                  {e1.left() + c * (e1.width() + 2), e1.top() + r * (e1.height() + 2), e1.width(),
                   e1.height()},
                  akLeft | akBottom);
        }
    // Tab order: report ID, history, the grid row by row, the output group.
    QWidget::setTabOrder(ReportID, HistoryListBox);
    QWidget::setTabOrder(HistoryListBox, ByteEdits[0]);
    for (int k = 1; k < 64; ++k)
        QWidget::setTabOrder(ByteEdits[k - 1], ByteEdits[k]);
    QWidget::setTabOrder(ByteEdits[63], OutListBoxEn);
}

void ReceptionPart::ReadClick() {
    // The requests go up before the session's stop sends the stop command.
    if (!Read->Down()) emit Stopping();
    RunReadUSB();
}

void ReceptionPart::RunReadUSB() {
    // The session's one start and one stop path. A refused mode command
    // leaves Read down: the operator sees the W-line without data bytes.
    const bool selected = session_->TakeSelectedDevice() != nullptr;
    if (Read->Down()) {
        if (selected) emit ListEnabled(false);
        session_->Start(commandSource_ ? std::optional(commandSource_()) : std::nullopt);
        FollowSampleClock();
        if (selected) {
            ShowPriority();
            emit Started();
        }
    } else {
        session_->Stop();
        if (selected) emit ListEnabled(true);
        ShowCounters();
    }
}

void ReceptionPart::EscClick() {
    if (!Read->Down()) return;
    Read->SetDown(false);
    ReadClick();
}

void ReceptionPart::EndReception() {
    session_->End();
    ShowCounters();
    Read->SetDown(false);
    emit ListEnabled(true);
}

void ReceptionPart::SelectionStarting() {
    session_->End();
    Read->SetDown(false);
    History()->Clear();
}

void ReceptionPart::Cleared() {
    session_->ResetCounts();
    ShowCounters();
}

void ReceptionPart::AddNotice(std::function<QString()> text) {
    notices_.push_back(std::move(text));
}

QString ReceptionPart::CountersText() {
    // A count shows once it is not 0. The counts come first: a long notice
    // may be cut at the panel's end, a count must not be.
    QStringList shown;
    auto show = [&shown](const QString& label, uint64_t n) {
        if (n != 0) shown << label + QString::number(n);
    };
    show(tr("Потеряно: "), session_->Lost());
    show(tr("Коротких: "), session_->ShortReports());
    for (const auto& notice : notices_)
        if (QString text = notice(); !text.isEmpty()) shown << text;
    return shown.join(QStringLiteral("   "));
}

void ReceptionPart::ShowCountersToolTip() {
    QStringList lines = countersShown_.split(QStringLiteral("   "), Qt::SkipEmptyParts);
    if (!priorityToolTip_.isEmpty()) lines << priorityToolTip_;
    emit StatusToolTip(3, lines.join(QLatin1Char('\n')));
}

void ReceptionPart::ShowPriority() {
    const std::optional<ThreadPriority>& p = engine_->ReaderPriority();
    if (!p) return;
    // Which way the reports come in, and why: the panel says the way, its
    // tool tip why.
    const HidDevicePtr dev = session_->TakeSelectedDevice();
    const QString transport = dev ? dev->TransportName() : QString();
    const QString why = transport.isEmpty()
                            ? QString()
                            : tr("Приём через %1: %2.").arg(transport, dev->TransportReason());
    // The whole story is in the panel's tool tip, after the counts. The
    // transport and a normal priority, which the operator may want to
    // change, are also said in the panel, once, and again only when they
    // change: the counts take the panel back as soon as there is something
    // to count.
    QString text = p->realtime ? QString() : PriorityStatusText(*p);
    if (!transport.isEmpty())
        text = text.isEmpty() ? tr("Приём: ") + transport : text + ", " + transport;
    if (text + why == priorityShown_) return;
    priorityShown_ = text + why;
    priorityToolTip_ = why.isEmpty() ? PriorityToolTip(*p) : PriorityToolTip(*p) + '\n' + why;
    ShowCountersToolTip();
    if (!text.isEmpty() && countersShown_.isEmpty()) emit StatusText(3, text);
}

void ReceptionPart::ShowCounters() {
    countersGate_->Cancel();
    QString text = CountersText();
    if (text == countersShown_) return;
    countersShown_ = std::move(text);
    emit StatusText(3, countersShown_);
    ShowCountersToolTip();
}

void ReceptionPart::DeviceSelected(const HidDevicePtr& dev) {
    const int L = dev->GetCaps().OutputReportByteLength;
    // Reports longer than the grid show every box; the bytes past it are sent
    // as zeros.
    if (L > 0)
        for (int k = 0; k < 64; ++k)
            ByteEdits[k]->setVisible(k <= L - 2);
    Write->setEnabled(L != 0);
    Read->setEnabled(L != 0);
}

void ReceptionPart::WriteClick() {
    const HidDevicePtr dev = session_->TakeSelectedDevice();
    if (!dev) return;
    const int L = dev->GetCaps().OutputReportByteLength;
    // A device with reports longer than the grid gets zeros past it, rather
    // than a write past the end of the buffer.
    std::vector<uint8_t> report(size_t(std::max(L, RawReportBytes)), 0);

    auto take = [](QLineEdit* box) -> uint8_t {
        if (!box) return 0;
        const uint8_t value = ParseHexEntry(box->text());
        box->setText(FormatHexByte(value));
        return value;
    };
    report[0] = take(ReportID);
    for (int k = 1; k < std::min(L, RawReportBytes); ++k)
        report[k] = take(ByteEdits[k - 1]);

    session_->WriteAndLog(report.data(), L);
}

void ReceptionPart::SaveClick() {
    TFileDialog::StartInCurrentDir = true;
    if (!SaveDialog1.Execute(dialogParent_)) return;
    if (const HistorySaveResult saved = SaveHistory(*History(), SaveDialog1.FileName); !saved.ok)
        ShowError(
            dialogParent_,
            QStringLiteral("Cannot create file %1: %2").arg(SaveDialog1.FileName, saved.error));
}

std::optional<ReportTime> ReceptionPart::ExpectedInterval() const {
    // The pace the last mode command asked the device for.
    return ExpectedReportInterval(session_->control().Vars().ModeCmd);
}

void ReceptionPart::FollowSampleClock() {
    engine_->SetPauseThreshold(ReceptionTiming::PauseFor(ExpectedInterval()));
}

void ReceptionPart::ExtendChartMenu(QMenu* menu) {
    QAction* timing = menu->addAction(tr("Приём: статистика…"), this, &ReceptionPart::ShowTiming);
    timing->setObjectName(QStringLiteral("TimingAction"));
}

void ReceptionPart::ShowTiming() {
    // One window; asking again brings it to the front.
    auto* form = dialogParent_->findChild<TTimingForm*>();
    if (!form) {
        form = new TTimingForm(
            [this] {
                const ReceptionTiming& timing = engine_->Timing();
                return TimingView{timing.Result(), timing.PauseThreshold(), ExpectedInterval()};
            },
            dialogParent_);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->Refresh();
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace korvalen
