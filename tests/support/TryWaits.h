#pragma once
// Qt Test's QTRY_ macros give up after five seconds, which a busy machine
// (two cores shared with a build, a sanitizer run) can take for what a test
// waits on. The bound is a safety net only: a wait ends as soon as its
// condition holds, so a passing run is no slower.

#include <QTest>
#include <QThread>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

// Waits, without serving the main thread's events, until cond holds (a
// reader filling its ring while the window is busy).
template <class Cond> bool WaitWithoutEvents(Cond cond) {
    for (int i = 0; i < 20000 && !cond(); ++i)
        QThread::msleep(1);
    return cond();
}
