#pragma once
// What a command needs around a device: the window's headless parts put
// together as the window puts them together (session, reception with its
// dispatcher, device control, acquisition), and an event loop that ends on
// a condition, a deadline, a silent device or Ctrl-C.

#include "acquisition/engine/Acquisition.h"
#include "control/engine/DeviceControl.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <functional>
#include <optional>

class QTimer;

namespace korvalen::cli {

// Writes go to stderr as W-lines as they happen.
class Link {
public:
    explicit Link(HidDevicePtr device);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    Session& session() { return session_; }
    Reception& reception() { return session_.reception(); }
    DeviceControl& control() { return session_.control(); }
    Acquisition& acquisition() { return session_.acquisition(); }
    const HidDevicePtr& device() const { return device_; }

    // Reception on through the session's start path, with the mode command
    // for `command` (none when not given). False when the device took none
    // of the command; reception is then off again, by the stop path.
    bool Start(const std::optional<ModeSwitches>& command);
    // The session's stop path, as a release of Read.
    void Stop();
    bool Receiving() const { return session_.Receiving(); }

    // Bytes the device took of the last report written.
    int LastWritten() const { return lastWritten_; }
    // The newest line of the history (a W-line after a write).
    QString LastLine() const;

private:
    HidDevicePtr device_;
    Session session_;
    int lastWritten_ = 0;
};

// From the first call on, SIGINT, SIGTERM and SIGHUP (a closed terminal) are
// an event of the loop: the handler only writes a byte into a pipe. After
// the first signal the default action is back, so a second Ctrl-C ends a
// stuck program at once, unless GuardTheEnd() was called.
void WatchInterrupts();
bool Interrupted();
// The signals that arrived so far.
int InterruptCount();
// From now on every signal is only noted: the run's end (the stop command,
// the recording's write, the summary) is short and bounded, and a second
// Ctrl-C in the middle of it would lose what the first one meant to keep.
// Called once the device is open, when nothing left can wait for ever;
// SIGKILL and SIGQUIT still end the program at once.
void GuardTheEnd();

class Loop : public QObject {
    Q_OBJECT
public:
    enum class End { Done, Deadline, Silent, Interrupted, OutputClosed };

    Loop();

    // Ends the loop with Deadline `seconds` after the first Touch(), so that
    // the time it takes the device to start its stream is not taken from the
    // data; when no Touch() comes in that time, `seconds` after Run began.
    // Any positive time ends the loop, however short.
    void SetDeadline(double seconds);
    // Ends it with Silent when Touch() has not been called for `seconds`.
    void SetSilenceLimit(double seconds);
    // A report came.
    void Touch();
    // Runs `work` every `ms` milliseconds while the loop runs.
    void Every(int ms, std::function<void()> work);

    End Run();
    // Ends the loop (the first reason given counts).
    void Finish(End why);
    bool Finished() const { return finished_.has_value(); }
    // Seconds since Run began.
    double Elapsed() const { return started_.isValid() ? started_.elapsed() / 1000.0 : 0; }
    // Seconds since the first Touch(), 0 before it.
    double SinceFirstTouch() const {
        return firstTouch_.isValid() ? firstTouch_.nsecsElapsed() / 1e9 : 0;
    }

private:
    QEventLoop loop_;
    QTimer* deadlineTimer_;
    QTimer* limitTimer_;
    std::optional<End> finished_;
    QElapsedTimer started_;
    QElapsedTimer sinceTouch_;
    QElapsedTimer firstTouch_;
    double silence_ = 0;
    std::vector<std::pair<QTimer*, std::function<void()>>> work_;
};

} // namespace korvalen::cli
