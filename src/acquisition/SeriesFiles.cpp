// Series files: the sample store saved as text and loaded back, and the
// whole-store replot.

#include "acquisition/AcquisitionPart.h"
#include "acquisition/Chart.h"
#include "acquisition/core/SeriesFile.h"
#include "acquisition/engine/Acquisition.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <algorithm>

namespace korvalen {

namespace {

// Drops stream frames for as long as it lives, or until released.
class FrameHold {
public:
    explicit FrameHold(Acquisition& a) : a_(a) { a_.SetHold(true); }
    ~FrameHold() { release(); }
    void release() { a_.SetHold(false); }

private:
    Acquisition& a_;
};

} // namespace

void AcquisitionPart::SaveSeriesClick() {
    TFileDialog::StartInCurrentDir = true;
    SaveDialog2.Title = QStringLiteral("Save History");
    SaveDialog2.DefaultExt = QStringLiteral("txt");
    SaveDialog2.Filter = QStringLiteral("Text Files *.txt|*.txt|All Files *.*|*.*");
    if (!SaveDialog2.Execute(dialogParent_)) return;

    const QString stamp = SeriesDateTimeText(QLocale::system(), QDateTime::currentDateTime());
    SeriesTitles titles;
    for (int c = 1; c <= ChannelCount; ++c)
        titles[c] = Chart1->SeriesTitle(c);
    const SeriesStatus st = WriteSeriesFile(SaveDialog2.FileName, stamp, titles,
                                            RadioButton15->isChecked(), engine_->Vars());
    if (!st.ok()) {
        ShowError(dialogParent_, st.message());
        return;
    }
    // The counter starts again; the samples saved stay where they are.
    HoldRows();
    engine_->Vars().StoreCount = 0;
    runFirst_ = WritePosition();
}

void AcquisitionPart::OpenSeriesClick() {
    OpenDialog1.Filter = QStringLiteral("Text Files *.txt|*.txt");
    const bool chosen = OpenDialog1.Execute(dialogParent_);
    // From here until the loaded store is drawn, no frame may slip into it.
    FrameHold hold(*engine_);
    if (chosen) {
        SeriesFileReader reader;
        SeriesStatus st = reader.open(OpenDialog1.FileName);
        if (!st.ok()) {
            hold.release();
            ShowError(dialogParent_, st.message());
            return;
        }
        const SeriesHeader header = reader.readHeader();
        // Checking a packet button runs its handler at once (clear, gains,
        // mode command); checking the one already checked does nothing.
        if (header.mode == SeriesMode::Byte)
            RadioButton15->setChecked(true);
        else if (header.mode == SeriesMode::Word)
            RadioButton16->setChecked(true);
        st = reader.readCount(engine_->Vars());
        if (st.ok()) st = reader.readRows(engine_->Vars());
        if (!st.ok()) {
            hold.release();
            ShowError(dialogParent_, st.message());
            return;
        }
        for (int c = 1; c <= ChannelCount; ++c)
            Chart1->SetSeriesTitle(c, header.titles[c]);
    }
    // The name alone: the folder is the dialog's business.
    Label6->setText(QFileInfo(OpenDialog1.FileName).fileName());
    Label6->adjustSize();
    Label6->show();
    ReplotStore();
    engine_->Vars().StoreCount = 0;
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
