#include "ScriptedDevice.h"

#include <chrono>
#include <cstring>

namespace korvalen {

void ScriptedDevice::Feed(const QByteArray& report) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(report);
    }
    cv_.notify_all();
}

void ScriptedDevice::FeedReadError() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::nullopt);
    }
    cv_.notify_all();
}

void ScriptedDevice::SetGenerator(std::function<QByteArray()> gen) {
    {
        std::lock_guard lock(mutex_);
        generator_ = std::move(gen);
    }
    cv_.notify_all();
}

int ScriptedDevice::Pending() {
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}

int ScriptedDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    ++reads;
    if (readFails) return ReadFailed;
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                 [&] { return !queue_.empty() || generator_ || readFails || woken_; });
    if (readFails) return ReadFailed;
    QByteArray report;
    if (!queue_.empty()) {
        const std::optional<QByteArray> next = queue_.front();
        queue_.pop_front();
        if (!next) return ReadError;
        report = *next;
    } else if (generator_) {
        // Made without the lock, as a device makes its reports without
        // holding the host back: a reader at real-time priority that let go
        // of the lock only to take it again at once would keep a writer on
        // the main thread out for good.
        const std::function<QByteArray()> generate = generator_;
        lock.unlock();
        report = generate();
    } else {
        return ReadTimeout;
    }
    const int n = std::min<int>(size, int(report.size()));
    std::memcpy(buf, report.constData(), size_t(n));
    return n;
}

void ScriptedDevice::BeginReading() {
    std::lock_guard lock(mutex_);
    woken_ = false;
}

void ScriptedDevice::WakeReader() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

int ScriptedDevice::WriteReport(const uint8_t* buf, int count) {
    const int n = writeLimit < 0 ? count : std::min(count, writeLimit);
    std::lock_guard lock(mutex_);
    written_.push_back(QByteArray(reinterpret_cast<const char*>(buf), count));
    return n;
}

QVector<QByteArray> ScriptedDevice::Written() {
    std::lock_guard lock(mutex_);
    return written_;
}

} // namespace korvalen
