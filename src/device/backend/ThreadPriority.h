#pragma once
// A real-time scheduling class for the one thread that must keep up with a
// device: the reader. The kernel keeps only a short queue of input reports
// per reader (64 reports, under 3 ms at 24,000 reports/s), so a reader that
// waits for a CPU behind a compiler or a browser loses reports. A real-time
// class lets it run as soon as a report arrives; since the reader blocks in
// every read, it takes no more CPU than it did.
//
// The process may set the class itself when it holds CAP_SYS_NICE or a
// non-zero RLIMIT_RTPRIO (limits.d); otherwise the desktop's RealtimeKit
// grants it over D-Bus, as it does for audio servers. Without either, the
// thread keeps its normal class and the caller says why.

#include <QString>
#include <cstdint>
#include <vector>

namespace korvalen {

// SCHED_FIFO priority asked for: above the default of audio threads that
// rtkit hands out (which go up to 20 but usually take less) would be
// greedy; 1 would rank below every other real-time thread.
constexpr int ReaderRealtimePriority = 10;

// What the process may do about scheduling, as the kernel sees it.
struct RealtimePermission {
    bool capSysNice = false;
    uint64_t rtprioLimit = 0; // soft RLIMIT_RTPRIO; RLIM_INFINITY counts as large
};

enum class PriorityRoute { Direct, RealtimeKit };

struct PriorityStep {
    PriorityRoute route = PriorityRoute::Direct;
    int priority = 0;
    bool operator==(const PriorityStep&) const = default;
};

// The ways to try, in order, for a thread wanting `wanted`: the process's own
// permission first (within its limit), then RealtimeKit. Never empty.
std::vector<PriorityStep> PlanRealtime(const RealtimePermission& permission, int wanted);

// What a thread got.
struct ThreadPriority {
    bool realtime = false;
    int priority = 0; // SCHED_FIFO priority when realtime
    PriorityRoute route = PriorityRoute::Direct;
    int tid = 0; // the kernel's id of the thread
    // When not realtime: what was tried and what stood in the way.
    QString why;
};

RealtimePermission CurrentRealtimePermission();

// Asks for SCHED_FIFO at `wanted` for the calling thread. Never fails: at
// worst the thread stays as it was and the result says why. A D-Bus call to
// RealtimeKit is bounded to about a second.
ThreadPriority MakeCurrentThreadRealtime(int wanted = ReaderRealtimePriority);

// One line for the command-line tool's stderr, and how to allow more when
// the reader stays at normal priority.
QString PriorityReport(const ThreadPriority& p);
// The same for the window's status bar (short) and its tool tip (whole).
QString PriorityStatusText(const ThreadPriority& p);
QString PriorityToolTip(const ThreadPriority& p);

} // namespace korvalen
