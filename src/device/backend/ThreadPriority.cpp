/*
 * Tries to move the calling thread into the SCHED_FIFO class and turns the outcome into text for a
 * terminal and a window. MakeCurrentThreadRealtime reads the current permissions, has PlanRealtime
 * turn them into an ordered list of attempts, and runs these through SetFifo or AskRtkit until the
 * kernel confirms the class or the list ends. Refusals are gathered as text, so a failed run ends
 * with an explanation rather than an error code. Nothing is remembered between calls, though
 * AskRtkit may lower a limit of the whole process.
 */
#include "device/backend/ThreadPriority.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvalen {

namespace {

const QString RtkitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString RtkitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
// Bounds each blocking D-Bus call separately; AskRtkit can make three of them in a row.
constexpr int RtkitTimeoutMs = 1000;
// rtkit's own default for the CPU time a real-time thread may take without
// sleeping; it refuses processes whose RLIMIT_RTTIME allows more.
constexpr qlonglong RtkitDefaultRtTimeUsec = 200000;

// Looks at the effective set, since a capability that is merely permitted does not count when the
// kernel checks. Version 3 splits the set into 32-bit words: CAP_SYS_NICE is 23, so it is bit 23
// of word 0. A failed call counts as not having it.
bool HasCapSysNice() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

QString Errno(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// Pid 0 means the calling thread on Linux, not the whole process, so this must run on the thread
// to be raised.
bool SetFifo(int priority, QString& error) {
    sched_param param{};
    param.sched_priority = priority;
    // Children of the process (none today) start at normal priority.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return true;
    error = Errno(errno);
    return false;
}

// A failure gives an invalid QVariant, whose number conversions then set ok to false; AskRtkit
// relies on that to fall back. The value arrives wrapped in a D-Bus variant, hence the double
// unpacking.
QVariant RtkitProperty(QDBusConnection& bus, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        RtkitService, RtkitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << RtkitService << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, RtkitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool AskRtkit(int tid, int priority, QString& error) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        error = QStringLiteral("no system D-Bus");
        return false;
    }
    // rtkit grants only to processes that cap a runaway real-time thread's
    // CPU time; a reader that blocks in every read never comes near it.
    bool ok = false;
    qlonglong rtTime = RtkitProperty(bus, QStringLiteral("RTTimeUSecMax")).toLongLong(&ok);
    if (!ok || rtTime <= 0) rtTime = RtkitDefaultRtTimeUsec;
    rlimit limit{};
    // The limit is only ever lowered: with an unlimited hard limit and 200000 µs from rtkit both
    // values become 200000, while a hard limit of 100000 stays. This binds the whole process, and
    // without privilege the hard limit cannot be raised again.
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(rtTime))) {
        limit.rlim_cur = limit.rlim_max = rlim_t(rtTime);
        setrlimit(RLIMIT_RTTIME, &limit);
    }
    const int maxPriority = RtkitProperty(bus, QStringLiteral("MaxRealtimePriority")).toInt(&ok);
    // A wanted 30 against a maximum of 20 becomes 20. If the property cannot be read, the wanted
    // value goes out as it is.
    if (ok && maxPriority > 0) priority = std::min(priority, maxPriority);

    QDBusMessage call = QDBusMessage::createMethodCall(RtkitService, RtkitPath, RtkitService,
                                                       QStringLiteral("MakeThreadRealtime"));
    call << quint64(tid) << quint32(priority);
    const QDBusMessage reply = bus.call(call, QDBus::Block, RtkitTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        error = QStringLiteral("RealtimeKit (rtkit) is not installed or not running");
    return false;
}

} // namespace

// With wanted 10, no capability and a limit of 5, the plan is Direct at 5, then RealtimeKit at 10;
// with a limit of 0 only the RealtimeKit step remains. The minimum is taken in 64 bits before
// narrowing, so an unlimited UINT64_MAX cannot turn into a negative int.
std::vector<PriorityStep> PlanRealtime(const RealtimePermission& permission, int wanted) {
    wanted = std::max(wanted, 1);
    std::vector<PriorityStep> plan;
    if (permission.capSysNice)
        plan.push_back({PriorityRoute::Direct, wanted});
    else if (permission.rtprioLimit > 0)
        plan.push_back({PriorityRoute::Direct,
                        int(std::min<uint64_t>(uint64_t(wanted), permission.rtprioLimit))});
    // Also after a direct attempt: a container or a cgroup without a
    // real-time budget refuses what the limits allow, and rtkit may know how.
    plan.push_back({PriorityRoute::RealtimeKit, wanted});
    return plan;
}

RealtimePermission CurrentRealtimePermission() {
    RealtimePermission p;
    p.capSysNice = HasCapSysNice();
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0)
        p.rtprioLimit = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
    return p;
}

ThreadPriority MakeCurrentThreadRealtime(int wanted) {
    ThreadPriority result;
    result.tid = int(gettid());
    const RealtimePermission permission = CurrentRealtimePermission();
    QStringList refusals;
    // PlanRealtime leaves out the direct step in this case, so its reason is recorded here.
    if (!permission.capSysNice && permission.rtprioLimit == 0)
        refusals << QStringLiteral("RLIMIT_RTPRIO is 0 and there is no CAP_SYS_NICE");
    for (const PriorityStep& step : PlanRealtime(permission, wanted)) {
        QString error;
        const bool got = step.route == PriorityRoute::Direct
                             ? SetFifo(step.priority, error)
                             : AskRtkit(result.tid, step.priority, error);
        if (got) {
            // rtkit may have granted less than asked; the kernel knows.
            sched_param param{};
            result.priority = sched_getparam(0, &param) == 0 ? param.sched_priority : step.priority;
            // The kernel hands the reset flag that SetFifo adds back together with the policy, so
            // it is masked off before comparing.
            result.realtime = (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO;
            result.route = step.route;
            if (result.realtime) return result;
            // Falls through to the next step. Route and priority are already filled in by now, so
            // users of the result must test realtime first.
            error = QStringLiteral("granted, but the thread is not real-time");
        }
        refusals << (step.route == PriorityRoute::Direct
                         ? QStringLiteral("SCHED_FIFO %1: %2").arg(step.priority).arg(error)
                         : QStringLiteral("RealtimeKit: %1").arg(error));
    }
    result.why = refusals.join(QStringLiteral("; "));
    return result;
}

QString PriorityReport(const ThreadPriority& p) {
    if (p.realtime)
        return QStringLiteral("reader priority: real-time (SCHED_FIFO %1, %2)")
            .arg(p.priority)
            .arg(p.route == PriorityRoute::Direct ? QStringLiteral("allowed to the process")
                                                  : QStringLiteral("granted by RealtimeKit"));
    return QStringLiteral("reader priority: normal (%1); reports may be lost on a busy "
                          "machine. To allow real-time: install rtkit, or allow rtprio "
                          "in /etc/security/limits.d/ and log in again (see the manual)")
        .arg(p.why);
}

QString PriorityStatusText(const ThreadPriority& p) {
    return p.realtime ? QCoreApplication::translate("ThreadPriority", "Приём: реальное время (%1)")
                            .arg(p.priority)
                      : QCoreApplication::translate("ThreadPriority", "Приём: обычный приоритет");
}

QString PriorityToolTip(const ThreadPriority& p) {
    if (p.realtime)
        return QCoreApplication::translate("ThreadPriority",
                                           "Поток приёма работает с приоритетом реального "
                                           "времени (SCHED_FIFO %1, %2).")
            .arg(p.priority)
            .arg(p.route == PriorityRoute::Direct
                     ? QCoreApplication::translate("ThreadPriority", "разрешено процессу")
                     : QCoreApplication::translate("ThreadPriority", "выдано RealtimeKit"));
    // The reason is inserted as it was collected, so its own text does not pass through translate.
    return QCoreApplication::translate(
               "ThreadPriority",
               "Поток приёма работает с обычным приоритетом: %1.\n"
               "На загруженной машине часть отчётов может теряться.\n"
               "Чтобы разрешить приоритет реального времени, установите rtkit "
               "или разрешите rtprio в /etc/security/limits.d/ и войдите в систему заново.")
        .arg(p.why);
}

} // namespace korvalen
