#pragma once
// Reception without a screen: the reader thread, and for each report it
// receives, the R-line (while asked for) and the dispatch by report ID. The
// reader puts reports into a ring; the main thread empties it in batches of
// a few milliseconds, so the window stays responsive at any report rate and
// the reader never waits for it. The window's reception part and the
// command-line tool both drive it.

#include "device/backend/HidController.h"
#include "device/backend/ThreadPriority.h"
#include "reception/core/ReceptionTiming.h"
#include "reception/engine/Dispatcher.h"

#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace korvalen {

class HistoryModel;
class ReportRing;
class TDevThread;

class Reception : public QObject {
    Q_OBJECT
public:
    // Nearly three seconds of the fastest stream a high-speed interrupt
    // endpoint carries (24,000 reports a second), should the main thread stall.
    static constexpr size_t DefaultRingSlots = 65536;
    // How long one batch may keep the main thread.
    static constexpr std::chrono::microseconds DefaultBatchBudget{4000};
    // After a batch that emptied the ring, the main thread looks again this
    // much later before it waits to be woken: a steady stream then costs one
    // batch per millisecond rather than a wake-up per report.
    static constexpr int LingerMs = 1;

    // R-lines and loss marks go into `history`, which outlives this object.
    explicit Reception(HistoryModel* history, QObject* parent = nullptr);
    ~Reception() override;

    Dispatcher& Receivers() { return dispatcher_; }

    // R-lines for received reports ("Показывать принятые данные").
    void SetShowLines(bool on);
    bool ShowLines() const { return showLines_; }

    // The ring of the next reader, and the length of a batch (tests).
    void SetRingSlots(size_t count) { ringSlots_ = count; }
    void SetBatchBudget(std::chrono::microseconds budget) { batchBudget_ = budget; }

    // Starts a reader on dev; a reader left from before is ended first.
    void Start(HidDevicePtr dev);
    // Handles every report received up to now, before the device is told to
    // stop.
    void HandleReceived();
    // Ends the reader, if there is one, handles what it received, and frees it.
    void EndReader();
    TDevThread* ReadThread() const { return reader_; }
    // The scheduling class the last reader got, known once Start returns.
    const std::optional<ThreadPriority>& ReaderPriority() const { return readerPriority_; }

    // What one received report comes to, on the main thread: its R-line while
    // asked for, then its dispatch.
    void HandOff(const uint8_t* report, int bytes, ReportTime time = {});
    // Reports lost at this place in the stream: every gap receiver hears of it.
    void HandGap(uint64_t lost, ReportTime time);

    // The clock the reports of the running reader are stamped by (the steady
    // clock when none runs), and when that reader started by it and by the
    // wall clock: the one anchor that turns stamps into dates.
    ReportTime Now() const;
    ReportTime StartTime() const { return startTime_; }
    QDateTime StartWallTime() const { return startWall_; }

    // Reports lost since the last ResetLost: kept out of the full ring, and
    // lost by the device layer's own input queue while a reader ran.
    uint64_t Lost();
    void ResetLost();

    // How the reports of the last reception arrived, by their stamps.
    const ReceptionTiming& Timing() const { return timing_; }
    // The device's pace changed: what counts as a pause from here on.
    void SetPauseThreshold(ReportTime pause) { timing_.SetPauseThreshold(pause); }

    struct Stats {
        uint64_t handled = 0; // reports handed off
        uint64_t batches = 0; // batches of the event loop that handled any
        std::chrono::nanoseconds longestBatch{0};
    };
    const Stats& BatchStats() const { return stats_; }

signals:
    // A batch of reports has been handled.
    void Handled();

protected:
    bool event(QEvent* e) override;

private:
    static const QEvent::Type DrainEvent;
    ReceptionTiming timing_;

    void Finish(bool handleRest);
    void PostDrain();
    void RunBatch();
    // Hands off the reports in the ring, up to `until` taken in all, for at
    // most `budget`. True when the budget ran out with reports left.
    bool Drain(ReportRing& ring, uint64_t until, std::chrono::nanoseconds budget);
    uint64_t ReaderLost();

    HistoryModel* history_;
    Dispatcher dispatcher_;
    TDevThread* reader_ = nullptr;
    std::optional<ThreadPriority> readerPriority_;
    bool showLines_ = false;
    bool draining_ = false;
    QTimer linger_;
    std::atomic<uint64_t> posted_{0};
    size_t ringSlots_ = DefaultRingSlots;
    std::chrono::microseconds batchBudget_ = DefaultBatchBudget;

    // Losses of readers gone since the last reset, and where the running
    // reader's own counts stood at its start or the last reset.
    uint64_t lostBefore_ = 0;
    uint64_t ringLostBase_ = 0;
    uint64_t deviceLostBase_ = 0;
    // The running reader's losses so far handed on as gaps, and the device's
    // own count at its start: what is counted and not placed at its end is
    // a gap at the end.
    uint64_t placed_ = 0;
    uint64_t deviceDroppedAtStart_ = 0;
    ReportTime startTime_{0};
    QDateTime startWall_;
    Stats stats_;
};

} // namespace korvalen
