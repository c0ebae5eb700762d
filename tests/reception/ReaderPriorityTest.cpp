// The reader's scheduling class: what the decision asks for in each case of
// permission, and what a reader thread really runs at.

#include "device/backend/SimulatedDevice.h"
#include "device/backend/ThreadPriority.h"
#include "reception/engine/TDevThread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

using namespace korvalen;

namespace {

TEST(ReaderPriority, PlanFollowsThePermission) {
    using R = PriorityRoute;
    struct Case {
        const char* what;
        RealtimePermission permission;
        int wanted;
        std::vector<PriorityStep> plan;
    };
    const Case cases[] = {
        {"capability", {true, 0}, 10, {{R::Direct, 10}, {R::RealtimeKit, 10}}},
        {"limit above", {false, 99}, 10, {{R::Direct, 10}, {R::RealtimeKit, 10}}},
        {"limit below the wish", {false, 5}, 10, {{R::Direct, 5}, {R::RealtimeKit, 10}}},
        {"unlimited", {false, UINT64_MAX}, 10, {{R::Direct, 10}, {R::RealtimeKit, 10}}},
        {"nothing: rtkit alone", {false, 0}, 10, {{R::RealtimeKit, 10}}},
        {"priority 0 is no real-time class", {true, 0}, 0, {{R::Direct, 1}, {R::RealtimeKit, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanRealtime(c.permission, c.wanted), c.plan) << c.what;
}

TEST(ReaderPriority, TheReaderThreadRunsAtWhatItReports) {
    // RealtimeKit is asked over D-Bus, which wants an application object.
    static int argc = 1;
    static char arg0[] = "reception_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
    auto dev = std::make_shared<SimulatedDevice>();
    TDevThread reader(dev, dev->GetCaps().InputReportByteLength, 16, nullptr);
    reader.start();
    const ThreadPriority p = reader.WaitPriority();
    ASSERT_GT(p.tid, 0);
    const int policy = sched_getscheduler(p.tid);
    sched_param param{};
    ASSERT_EQ(sched_getparam(p.tid, &param), 0);
    reader.RequestEnd();
    reader.wait();

    const RealtimePermission permission = CurrentRealtimePermission();
    std::printf("reader: %s\n", qPrintable(PriorityReport(p)));
    if (permission.capSysNice || permission.rtprioLimit > 0) {
        // Root in CI, or limits.d: the class is the process's to take.
        EXPECT_TRUE(p.realtime) << p.why.toStdString();
        EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
        EXPECT_EQ(param.sched_priority,
                  std::min<uint64_t>(ReaderRealtimePriority, permission.capSysNice
                                                                 ? ReaderRealtimePriority
                                                                 : permission.rtprioLimit));
    } else {
        // Whatever rtkit said, the report and the kernel agree.
        EXPECT_EQ(p.realtime, (policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO);
        if (!p.realtime) {
            EXPECT_FALSE(p.why.isEmpty());
        }
    }
    // Only the reader: the thread that started it keeps its class.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

} // namespace
