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

// Posts step to context's thread; the posting thread's own accesses while Qt
// builds and queues the call object are not recorded.
template <class Step> void Post(QObject* context, Step&& step, Qt::ConnectionType type) {
#ifdef KORVALEN_TSAN
    __tsan_ignore_thread_begin();
#endif
    QMetaObject::invokeMethod(context, std::forward<Step>(step), type);
#ifdef KORVALEN_TSAN
    __tsan_ignore_thread_end();
#endif
}

} // namespace detail

// Runs step on context's thread and waits for it to finish
// (Qt::BlockingQueuedConnection). Never call it from context's own thread.
template <class Step> void BlockingCall(QObject* context, Step step) {
    HandOffRelease(context);
    detail::Post(
        context,
        [context, &step] {
            HandOffAcquire(context);
            step();
            HandOffRelease(context);
        },
        Qt::BlockingQueuedConnection);
    HandOffAcquire(context);
}

// Queues step to run later on context's thread (Qt::QueuedConnection).
template <class Step> void QueuedCall(QObject* context, Step step) {
    HandOffRelease(context);
    detail::Post(
        context,
        [context, step = std::move(step)]() mutable {
            HandOffAcquire(context);
            step();
        },
        Qt::QueuedConnection);
}

} // namespace korvalen
