/*
 * Merges requests into single runs of step_, started at least FrameMs apart unless Flush() forces
 * a waiting one early.
 */
#include "widgets/FrameGate.h"

#include <algorithm>

namespace korvalen {

FrameGate::FrameGate(std::function<void()> step, QObject* parent)
    : QObject(parent), step_(std::move(step)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameGate::Run);
}

void FrameGate::Request() {
    if (pending_) return;
    pending_ = true;
    const qint64 since = last_.isValid() ? last_.elapsed() : FrameMs;
    timer_.start(int(std::clamp<qint64>(FrameMs - since, 0, FrameMs)));
}

void FrameGate::Flush() {
    if (pending_) Run();
}

void FrameGate::Cancel() {
    timer_.stop();
    pending_ = false;
}

void FrameGate::Run() {
    timer_.stop();
    if (!pending_) return;
    // Cleared before step_ so that a request made inside it schedules another run.
    pending_ = false;
    last_.start();
    step_();
}

} // namespace korvalen
