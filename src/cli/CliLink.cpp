#include "cli/CliLink.h"

#include "cli/CliIo.h"
#include "device/core/HistoryModel.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen::cli {

Link::Link(HidDevicePtr device) : device_(std::move(device)) {
    // The tool has one device, always selected.
    session_.SetSelector([this] { return device_; });
    // Every report the tool writes shows as its W-line on stderr, so the
    // commands sent around the data can be seen and checked.
    QObject::connect(&session_, &Session::Written, [this](int n) {
        lastWritten_ = n;
        if (!Quiet()) ErrRaw(LastLine() + QLatin1Char('\n'));
    });
}

Link::~Link() {
    if (Receiving()) Stop();
}

bool Link::Start(const std::optional<ModeSwitches>& command) {
    const bool taken = session_.Start(command);
    // Said once per run, after the command's W-line that scripts look for
    // first, whatever the number of starts. A normal priority may cost
    // reports, so --quiet does not hide it.
    static bool prioritySaid = false;
    if (const auto& p = reception().ReaderPriority(); p && !prioritySaid) {
        prioritySaid = true;
        if (p->realtime)
            Note(PriorityReport(*p));
        else
            Message(PriorityReport(*p));
    }
    // Which way the reports come and why, once per run as well.
    static bool transportSaid = false;
    if (const QString name = device_->TransportName(); !name.isEmpty() && !transportSaid) {
        transportSaid = true;
        Note(QStringLiteral("transport: %1 (%2)").arg(name, device_->TransportReason()));
    }
    if (!command) return true;
    if (!taken) Stop();
    return taken;
}

void Link::Stop() {
    session_.Stop();
}

QString Link::LastLine() const {
    const HistoryModel* h = session_.History();
    return h->LineCount() > 0 ? h->LineText(h->LineCount() - 1) : QString();
}

namespace {

int signalPipe[2] = {-1, -1};
// The handler runs with the other watched signals blocked (sa_mask), so it
// is the only writer of the count.
volatile sig_atomic_t interrupts = 0;
volatile sig_atomic_t guarded = 0;
constexpr int WatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int sig) {
    interrupts = interrupts + 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    if (!guarded) std::signal(sig, SIG_DFL);
}

// Raised on the main thread when a signal's byte arrives.
class InterruptNotifier : public QObject {
    Q_OBJECT
public:
    static InterruptNotifier& Instance() {
        static InterruptNotifier n;
        return n;
    }
    void Arm() {
        if (notifier_) return;
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buf[16];
            while (::read(signalPipe[0], buf, sizeof buf) > 0) {
            }
            emit Raised();
        });
    }
signals:
    void Raised();

private:
    QSocketNotifier* notifier_ = nullptr;
};

void InstallHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : WatchedSignals)
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (const int sig : WatchedSignals)
        sigaction(sig, &sa, nullptr);
}

} // namespace

void WatchInterrupts() {
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    InstallHandler();
    InterruptNotifier::Instance().Arm();
}

bool Interrupted() {
    return interrupts != 0;
}

int InterruptCount() {
    return interrupts;
}

void GuardTheEnd() {
    guarded = 1;
    // A signal that came before, and put its default action back, is
    // handled again: the first one only ended the wait for the device.
    if (signalPipe[0] >= 0) InstallHandler();
}

Loop::Loop() : deadlineTimer_(new QTimer(this)), limitTimer_(new QTimer(this)) {
    deadlineTimer_->setSingleShot(true);
    // A coarse timer may end a run of --seconds early by up to a twentieth.
    deadlineTimer_->setTimerType(Qt::PreciseTimer);
    connect(deadlineTimer_, &QTimer::timeout, this, [this] { Finish(End::Deadline); });
    limitTimer_->setInterval(20);
    connect(limitTimer_, &QTimer::timeout, this, [this] {
        if (sinceTouch_.elapsed() >= qint64(silence_ * 1000)) Finish(End::Silent);
    });
    connect(&InterruptNotifier::Instance(), &InterruptNotifier::Raised, this,
            [this] { Finish(End::Interrupted); });
}

void Loop::SetDeadline(double seconds) {
    // Rounded up to the timer's millisecond: 0 would mean no deadline.
    deadlineTimer_->setInterval(std::max(1, int(std::ceil(seconds * 1000))));
}

void Loop::Touch() {
    sinceTouch_.restart();
    if (firstTouch_.isValid()) return;
    firstTouch_.start();
    if (deadlineTimer_->isActive()) deadlineTimer_->start();
}

void Loop::SetSilenceLimit(double seconds) {
    silence_ = seconds;
}

void Loop::Every(int ms, std::function<void()> work) {
    auto* t = new QTimer(this);
    t->setInterval(ms);
    work_.emplace_back(t, std::move(work));
    const size_t i = work_.size() - 1;
    connect(t, &QTimer::timeout, this, [this, i] { work_[i].second(); });
}

void Loop::Finish(End why) {
    if (!finished_) finished_ = why;
    loop_.quit();
}

Loop::End Loop::Run() {
    started_.start();
    sinceTouch_.start();
    if (Interrupted()) Finish(End::Interrupted);
    if (finished_) return *finished_;

    if (deadlineTimer_->interval() > 0) deadlineTimer_->start();
    if (silence_ > 0) limitTimer_->start();
    for (auto& [timer, work] : work_)
        timer->start();
    loop_.exec();
    deadlineTimer_->stop();
    limitTimer_->stop();
    for (auto& [timer, work] : work_)
        timer->stop();
    return finished_.value_or(End::Done);
}

} // namespace korvalen::cli

#include "CliLink.moc"
