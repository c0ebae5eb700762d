// Series files: the sample store saved as text and loaded back.

#include "acquisition/SeriesFiles.h"

#include "acquisition/Chart.h"
#include "acquisition/ChartSettings.h"
#include "acquisition/core/SeriesFile.h"
#include "acquisition/engine/Acquisition.h"

#include <QDateTime>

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

SeriesFiles::SeriesFiles(Acquisition* engine, TChart* chart, ChartSettings* settings,
                         QWidget* dialogParent, QObject* parent)
    : QObject(parent), engine_(engine), Chart1(chart), settings_(settings),
      dialogParent_(dialogParent) {}

void SeriesFiles::SaveSeriesClick() {
    // The counter starts again after every save, load and clear, while the
    // chart still shows the samples: a file without a sample would then
    // replace the operator's file unseen.
    if (engine_->Vars().StoreCount == 0 &&
        !Ask(dialogParent_,
             tr("Новых отсчётов нет: счёт памяти начат заново после сохранения, "
                "загрузки или очистки, и график показывает уже сохранённые или "
                "загруженные данные. Файл будет записан без отсчётов (N = 0). "
                "Записать?"),
             tr("Записать")))
        return;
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
                                            settings_->ByteLayout(), engine_->Vars());
    if (!st.ok()) {
        ShowError(dialogParent_, st.message());
        return;
    }
    emit Saved();
}

void SeriesFiles::OpenSeriesClick() {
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
        if (header.mode != SeriesMode::Other)
            settings_->ChooseLayout(header.mode == SeriesMode::Byte);
        st = reader.readCount(engine_->Vars());
        if (st.ok()) st = reader.readRows(engine_->Vars());
        if (!st.ok()) {
            hold.release();
            ShowError(dialogParent_, st.message());
            return;
        }
        for (int c = 1; c <= ChannelCount; ++c)
            emit TitleRead(c, header.titles[c]);
    }
    emit Opened(OpenDialog1.FileName, chosen);
}

} // namespace korvalen
