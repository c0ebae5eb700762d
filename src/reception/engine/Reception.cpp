#include "reception/engine/Reception.h"

#include "device/core/HistoryModel.h"
#include "reception/engine/ReportRing.h"
#include "reception/engine/TDevThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <limits>

namespace korvalen {

namespace {
constexpr uint64_t Everything = std::numeric_limits<uint64_t>::max();
constexpr auto NoBudget = std::chrono::nanoseconds::max();
// The clock is read after this many reports, not after each.
constexpr unsigned ClockStride = 16;
} // namespace

const QEvent::Type Reception::DrainEvent = QEvent::Type(QEvent::registerEventType());

Reception::Reception(HistoryModel* history, QObject* parent) : QObject(parent), history_(history) {
    linger_.setSingleShot(true);
    linger_.setTimerType(Qt::PreciseTimer);
    linger_.setInterval(LingerMs);
    connect(&linger_, &QTimer::timeout, this, &Reception::RunBatch);
}

Reception::~Reception() {
    // The receivers may be gone already; what is left in the ring goes with
    // the reader.
    Finish(false);
}

void Reception::SetShowLines(bool on) {
    showLines_ = on;
}

void Reception::Start(HidDevicePtr dev) {
    // A reader left from before (Read put up by a device change or a
    // selection step) must not go on reading beside the new one.
    EndReader();
    if (!dev) return;
    // The ring is sized once for the device's input reports: a device does
    // not change its report lengths while it is open.
    const int inputLength = dev->GetCaps().InputReportByteLength;
    deviceLostBase_ = dev->DroppedReports();
    deviceDroppedAtStart_ = deviceLostBase_;
    ringLostBase_ = 0;
    placed_ = 0;
    // Before anything is sent: the reports that answer a command written
    // right after this must find the device already listening.
    dev->BeginReading();
    startTime_ = dev->Now();
    timing_.Clear();
    startWall_ = QDateTime::currentDateTimeUtc();
    // Posted, so that the reader never waits for the main thread. The reader
    // ends before this object goes, so the pointer stays good.
    auto* reader = new TDevThread(std::move(dev), inputLength, ringSlots_, [this] { PostDrain(); });
    reader_ = reader;
    reader->start();
    // Known before the first command goes out, so that a front end can say
    // what it got before anything is received.
    readerPriority_ = reader->WaitPriority();
}

void Reception::PostDrain() {
    auto* e = new QEvent(DrainEvent);
    // Qt's event queue orders the event's making before its delivery with a
    // lock that race checkers do not see; this makes the order visible.
    posted_.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, e);
}

bool Reception::event(QEvent* e) {
    posted_.load(std::memory_order_acquire);
    if (e->type() != DrainEvent) return QObject::event(e);
    RunBatch();
    return true;
}

void Reception::RunBatch() {
    if (!reader_ || draining_) return;
    ReportRing& ring = reader_->Ring();
    ring.BeginBatch();
    const uint64_t before = ring.Taken();
    // What is left waits for the next turn of the event loop, so that input,
    // timers and painting come in between.
    if (Drain(ring, Everything, batchBudget_)) {
        if (ring.ClaimWake()) PostDrain();
    } else if (ring.Taken() != before && ring.ClaimWake()) {
        // Reports are flowing: rather than be woken for the next one, look
        // again shortly. A look that finds nothing lets the reader wake us.
        linger_.start();
    }
}

bool Reception::Drain(ReportRing& ring, uint64_t until, std::chrono::nanoseconds budget) {
    draining_ = true;
    QElapsedTimer clock;
    clock.start();
    unsigned n = 0;
    bool left = false;
    ReportRing::Mark mark;
    while (ring.Taken() < until) {
        const uint8_t* report = ring.Front(mark);
        if (!report) break;
        if (mark.lostBefore != 0) {
            placed_ += mark.lostBefore;
            HandGap(mark.lostBefore, mark.time);
        }
        HandOff(report, mark.bytes, mark.time);
        ring.Pop();
        if (++n % ClockStride == 0 && std::chrono::nanoseconds(clock.nsecsElapsed()) >= budget) {
            left = true;
            break;
        }
    }
    draining_ = false;
    if (n == 0) return left;
    const std::chrono::nanoseconds took(clock.nsecsElapsed());
    stats_.handled += n;
    // A stop's drains are not bounded; the figure is about the event loop's.
    if (budget != NoBudget) {
        ++stats_.batches;
        if (took > stats_.longestBatch) stats_.longestBatch = took;
    }
    emit Handled();
    return left;
}

void Reception::HandleReceived() {
    if (!reader_ || draining_) return;
    ReportRing& ring = reader_->Ring();
    // Only what has arrived so far: a device that goes on sending must not
    // keep the stop from going out.
    Drain(ring, ring.Published(), NoBudget);
}

void Reception::EndReader() {
    Finish(true);
}

void Reception::Finish(bool handleRest) {
    TDevThread* t = reader_;
    if (!t) return;
    // The reader never waits for this thread, so a plain wait ends within
    // one read slice and cannot deadlock.
    t->RequestEnd();
    t->wait();
    // The wait orders the body's end before what follows with a lock race
    // checkers do not see; reading the reader's own flag shows them the order.
    t->Ended();
    linger_.stop();
    if (handleRest && !draining_) {
        Drain(t->Ring(), Everything, NoBudget);
        // Losses after the last report taken: ring-full ones the reader
        // could not hand over, and the device's that no report followed.
        const uint64_t counted = t->Lost() + (t->Device->DroppedReports() - deviceDroppedAtStart_);
        if (counted > placed_) HandGap(counted - placed_, t->Device->Now());
    }
    lostBefore_ += ReaderLost();
    reader_ = nullptr;
    delete t;
}

uint64_t Reception::ReaderLost() {
    if (!reader_) return 0;
    return reader_->Lost() - ringLostBase_ + (reader_->Device->DroppedReports() - deviceLostBase_);
}

uint64_t Reception::Lost() {
    return lostBefore_ + ReaderLost();
}

void Reception::ResetLost() {
    lostBefore_ = 0;
    if (!reader_) return;
    ringLostBase_ = reader_->Lost();
    deviceLostBase_ = reader_->Device->DroppedReports();
}

void Reception::HandOff(const uint8_t* report, int bytes, ReportTime time) {
    if (showLines_) history_->AppendR(report, bytes);
    timing_.AddReport(time);
    dispatcher_.SortingDataRX(report, bytes, time);
}

void Reception::HandGap(uint64_t lost, ReportTime time) {
    // The mark stands among the R-lines it interrupts.
    if (showLines_) history_->AppendLost(lost);
    timing_.AddLoss(lost);
    dispatcher_.SortingGap(lost, time);
}

ReportTime Reception::Now() const {
    return reader_ && reader_->Device ? reader_->Device->Now() : SteadyReportTime();
}

} // namespace korvalen
