#pragma once
// Runs a drawing step at most once per screen frame, however often it is
// asked for: a request within a frame of the last run waits for the rest of
// that frame, and further requests meanwhile ride along with it. The step
// then shows whatever is newest.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace korvalen {

class FrameGate : public QObject {
    Q_OBJECT
public:
    // One frame of a 60 Hz screen, rounded down.
    static constexpr int FrameMs = 16;

    FrameGate(std::function<void()> step, QObject* parent);

    void Request();
    // Runs the step now if one is pending (a stop, a test that looks at once).
    void Flush();
    // Forgets a pending step (what it would show has been wiped).
    void Cancel();
    bool Pending() const { return pending_; }

private:
    void Run();

    std::function<void()> step_;
    QTimer timer_;
    QElapsedTimer last_;
    bool pending_ = false;
};

} // namespace korvalen
