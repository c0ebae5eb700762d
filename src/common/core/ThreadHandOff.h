#pragma once
// Hand-offs between our threads that go through Qt, made visible to
// ThreadSanitizer.
//
// TSan follows synchronisation in code it instruments, in std::atomic and in
// the C library, but not inside Qt: Qt's mutexes, semaphores and event queue
// wait on futexes directly. A call posted to another thread with
// QMetaObject::invokeMethod therefore looks to TSan like two threads touching
// the same memory without order, although Qt orders them. These helpers
// state what Qt guarantees:
//  - everything the caller wrote before the call is visible to the step, and
//    for a blocking call everything the step wrote is visible to the caller
//    after it returns (release/acquire on the context object);
//  - the call object Qt builds and hands over (the functor and its captures)
//    is not recorded on the posting side, so its hand-over is not a race.
// Without TSan they are plain invokeMethod calls.
//
// The end of a thread is such a hand-off too: QThread::wait() on a thread
// that has already finished returns on a flag read under Qt's own lock. A
// thread's body ends with HandOffRelease(thread) and whoever waited for it
// calls HandOffAcquire(thread) before touching what the body used (the
// QThread's destructor is a good place: it runs after the wait).
//
// Shared state that threads touch without such a hand-off (a ring, a flag)
// uses std::atomic, which TSan understands by itself.

#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KORVALEN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVALEN_TSAN 1
#endif
#endif

#ifdef KORVALEN_TSAN
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace korvalen {

// What one thread wrote before HandOffRelease(token) is visible to another
// after its HandOffAcquire(token), for hand-offs TSan cannot see.
inline void HandOffRelease(const void* token) {
#ifdef KORVALEN_TSAN
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void HandOffAcquire(const void* token) {
#ifdef KORVALEN_TSAN
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

namespace detail {

// Posts step to context's thread. The posting thread's own accesses while Qt
// builds and queues the call object are not recorded, so handing that object
// over is no race; the step's own data goes over by release and acquire.
template <class Step> void Call(QObject* context, Step step, Qt::ConnectionType type) {
    HandOffRelease(context);
#ifdef KORVALEN_TSAN
    __tsan_ignore_thread_begin();
#endif
    QMetaObject::invokeMethod(
        context,
        [context, step = std::move(step)]() mutable {
            HandOffAcquire(context);
            step();
            HandOffRelease(context);
        },
        type);
#ifdef KORVALEN_TSAN
    __tsan_ignore_thread_end();
#endif
}

} // namespace detail

// Runs step on context's thread and waits for it to finish
// (Qt::BlockingQueuedConnection). Never call it from context's own thread.
// The step is copied into the call, so the other thread never reads this
// thread's stack, which a later thread may get again.
template <class Step> void BlockingCall(QObject* context, Step step) {
    detail::Call(context, std::move(step), Qt::BlockingQueuedConnection);
    HandOffAcquire(context);
}

// Queues step to run later on context's thread (Qt::QueuedConnection).
template <class Step> void QueuedCall(QObject* context, Step step) {
    detail::Call(context, std::move(step), Qt::QueuedConnection);
}

} // namespace korvalen
