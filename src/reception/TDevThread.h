#pragma once
// The reader: receives the selected device's input reports one at a time on a
// thread of its own and hands each one to reception on the main thread,
// waiting until it has been dealt with. While a hand-off runs the reader is
// blocked, so the main thread reads Report and BytesRead without a lock.

#include "device/backend/HidController.h"

#include <QThread>
#include <atomic>
#include <cstdint>
#include <vector>

namespace korvalen {

class Reception;

class TDevThread : public QThread {
    Q_OBJECT
public:
    // Smallest report buffer; a device with longer input reports gets a
    // buffer of its own length, so a read never writes past the end.
    static constexpr int ReportBufferBytes = 68;
    // How long one read may wait before the end flag is looked at again.
    static constexpr int WaitSliceMs = 200;

    explicit TDevThread(Reception* reception);
    // Only after the body has ended (the stop waits for it first).
    ~TDevThread() override;

    // Shared with the device list: a device change may release the list's
    // hold while the reader still finishes its last read.
    HidDevicePtr Device;
    // Bytes of the last completed read, report ID included.
    int BytesRead = 0;
    // Report[0] is the report ID.
    std::vector<uint8_t> Report;

    // Main thread: asks the body to end; it notices after the current slice.
    void RequestEnd() { end_.store(true); }
    bool EndRequested() const { return end_.load(); }

    // Main thread only: set while a stop is waiting for this reader, so that
    // a stop entered again from inside that wait does not free it twice.
    bool Ending = false;

protected:
    void run() override;

private:
    Reception* reception_;
    std::atomic_bool end_{false};
};

} // namespace korvalen
