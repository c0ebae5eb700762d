#pragma once
// Acquisition in the window: the chart with its file label and progress, the
// chart settings and series files it owns, the clear, redraw, open and save
// buttons, and the sample store behind them.

#include "acquisition/SeriesSource.h"
#include "acquisition/core/BlockPlot.h"
#include "common/core/Channels.h"

#include <QObject>
#include <QVector>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace korvalen {

class Acquisition;
class ChartSettings;
class SeriesFiles;
class FrameGate;
class Session;
class TChart;
class TSpeedButton;

class AcquisitionPart : public QObject, public SeriesSource {
    Q_OBJECT
public:
    AcquisitionPart(Session* session, QWidget* dialogParent);

    Acquisition& Engine() { return *engine_; }
    TChart* Chart() const { return Chart1; }
    QProgressBar* Progress() const { return ProgressBar1; }
    // Toolbar buttons in their order: redraw, clear, open, save.
    QVector<TSpeedButton*> ToolButtons() const {
        return {SpeedButton2, SpeedButton1, OpenSeries, SaveSeries};
    }
    // The groups under the parameter panel and on the settings page.
    void BuildParameterGroups(QWidget* page);
    void BuildSettingsGroups(QWidget* page);
    ChartSettings& Settings() const { return *settings_; }

    // Channels whose colour selector is on: the ones a chosen variable goes to.
    QVector<int> ChosenChannels() const;
    void SetSeriesTitle(int c, const QString& title);
    bool ByteLayout() const;

    // Draws the newest released block now if it waits for the next screen
    // frame (a stop, or a test that looks at once).
    void FlushFrame();

    // Handlers. PlotWordBlock and PlotByteBlock count block PlotPage and draw
    // it at once.
    void PlotWordBlock();
    void PlotByteBlock();
    void ClearSeries();
    void ClearClick();
    void SpeedButton2Click();
    void ReplotStore();
    // A reader started: the chart shows live data, not a file any more.
    void ReceptionStarted();

    // Frozen, the chart stops following new blocks while reception and the
    // store go on: it holds every stored sample, and what comes joins its
    // lines beyond the view, so zoom, pan, readout and exports reach it.
    // Unfrozen, it shows the newest block again.
    void SetFrozen(bool on);
    bool Frozen() const { return frozen_; }
    // Samples stored since the chart was frozen.
    uint32_t SamplesSinceFrozen() const;
    // The store takes no more frames: reception goes on, the chart and the
    // files stand still until it is cleared.
    bool StoreFull() const;
    // "Память заполнена: N отсчётов" while the store is full, else empty;
    // "(сохранены)" added once every sample in it is in a file.
    QString StoreFullText() const;
    // Brings the notice on the chart up to date with the store (what it
    // holds, what it turned away, what the operator can do) and returns the
    // status bar's short form, StoreFullText().
    QString StoreNotice();
    // Clears the store and the chart without ending reception; asks first
    // when the samples since the last save were never saved.
    void ClearAndGoOn();
    // Whether a reader runs: the store-full choices read "and go on" then.
    void SetReceivingSource(std::function<bool()> receiving) { receiving_ = std::move(receiving); }
    // While `hold` says so, released blocks are counted but not drawn: a
    // trigger chooses what the live chart shows, through ShowRows.
    void SetLiveHold(std::function<bool()> hold) { liveHold_ = std::move(hold); }
    // The live chart shows the block of store rows from `first` on.
    void ShowRows(uint32_t first);

    // What the chart reads behind its lines (values under the cursor, CSV).
    const SampleStore& Store() const override;
    uint32_t Rows() const override;
    const StreamTimeline* Timeline() const override;
    std::vector<StoreRows> RowRanges() const override;
    void Progress(int percent) override;
    void ProgressEnd() override;
    // The sample clock the device was asked for, in seconds.
    double SamplePeriod() const override;

signals:
    // Reception must end (Esc's stop) before the store is cleared or redrawn.
    void StopRequested();
    // The counters were reset: the parameter count starts again as well.
    void Cleared();
    // The store was saved or loaded: what the status bar says of it changed.
    void StoreChanged();
    // The packet layout changed: the device must be told.
    void LayoutChanged();
    void StatusText(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A block counted when it was released, waiting to be drawn.
    struct ReleasedBlock {
        uint16_t page = 0;
        bool byteLayout = false;
        ProgressState progress;
    };

    void BlockDue(bool byteLayout);
    ReleasedBlock Release(bool byteLayout);
    void ShowBlock(const ReleasedBlock& block);
    void ShowBlockCounts(const ReleasedBlock& block);
    void DrawBlockPoints(const ReleasedBlock& block);
    void DrawNewestBlock(bool evenHidden);
    void BeginBlock(uint16_t page);
    ChannelFlags ChannelsOn() const;
    void ApplyProgress(ProgressState state);
    void AddSeriesPoints(const SeriesPoints& points);
    void AddFrozenRows();
    void ShowFrozenMark();
    void ExtendChartMenu(QMenu* menu);
    // Where the decoder puts the next sample: the store counters say so
    // differently in the two layouts.
    uint32_t WritePosition() const;
    // The rows so far become rows held from before; the run, if any, goes on.
    void HoldRows();
    void SeriesSaved();
    void BuildStoreNotice();
    void PlaceStoreNotice();
    QString ClearChoiceText() const;
    void SeriesOpened(const QString& fileName, bool chosen);

    Session* session_;
    Acquisition* engine_;
    QWidget* dialogParent_;
    // What an export holds is kept apart from the store's counters, which a
    // series save resets while the samples stay in the store and on the chart:
    // rows received before the current run (since the last clear or redraw),
    // and the rows of the last redraw or loaded file while the chart shows it.
    std::vector<StoreRows> held_;
    std::optional<StoreRows> replotRows_;
    // The current run of received samples starts at runFirst_ and ends at the
    // write position; none while a redraw shows the store.
    std::optional<uint32_t> runFirst_ = 0;
    std::optional<ProgressState> progressLent_;
    SeriesPoints block_;
    // Blocks may be released thousands of times a second; the chart shows
    // the newest one once per screen frame, and a hidden chart when it is
    // shown again.
    std::optional<ReleasedBlock> newest_;
    FrameGate* chartGate_;
    // The block the live chart shows (or would show), drawn again when a
    // freeze ends.
    std::optional<ReleasedBlock> lastBlock_;
    bool frozen_ = false;
    std::function<bool()> liveHold_;
    uint32_t frozenAt_ = 0;   // StoreCount when frozen
    uint32_t frozenRows_ = 0; // store rows on the frozen chart's lines

    TChart* Chart1;
    QLabel* Label6;
    QLabel* FrozenMark;
    QFrame* StoreNoticeBox = nullptr;
    QLabel* StoreNoticeText = nullptr;
    QPushButton* StoreNoticeSave = nullptr;
    QPushButton* StoreNoticeClear = nullptr;
    std::function<bool()> receiving_;
    QProgressBar* ProgressBar1;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton1;
    TSpeedButton* OpenSeries;
    TSpeedButton* SaveSeries;

    ChartSettings* settings_;
    SeriesFiles* files_;
};

} // namespace korvalen
