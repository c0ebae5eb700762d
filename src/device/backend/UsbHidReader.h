#pragma once
// The USB transport: a HID interface's interrupt IN endpoint read by the
// program itself through libusb's asynchronous API, with many transfers
// queued at the host controller. The controller fills them while the program
// is held up (scheduled out, stopped), so a stall costs nothing as long as
// the queue lasts; hidraw keeps 64 reports.
//
// The kernel's HID driver lets go of the interface while it is read here (its
// hidraw node goes away) and gets it back when the reader closes. The kernel
// does not give it back by itself when the program dies, so a small guard
// process, forked when the interface is taken, holds the same USB handle and
// waits for the program: when it ends without closing the reader (killed,
// crashed), the guard releases the interface and binds the kernel's driver
// again.

#include "common/core/ReportTime.h"
#include "device/backend/UsbStrings.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace korvalen {

// The endpoints of one interface, as its descriptors give them.
struct UsbHidEndpoints {
    uint8_t in = 0;   // interrupt IN address; 0: none
    int inPacket = 0; // wMaxPacketSize, its packet size
    int inPacketsPerInterval = 1;
    int inInterval = 1; // bInterval
    uint8_t out = 0;    // interrupt OUT address; 0: none (reports go as SET_REPORT)
};

// The most reports a second the IN endpoint can bring: one per service
// interval, at high speed and above counted in 125 µs microframes (bInterval
// as an exponent), at full and low speed in 1 ms frames.
double UsbEndpointRate(const UsbHidEndpoints& e, bool highSpeed);

// The length of each IN transfer. A transfer ends with a packet shorter than
// the endpoint's or when its buffer is full, so a report that fits one packet
// gets a packet's room, and a longer one exactly its length: room for more
// would let the next report run into it.
int UsbInTransferLength(int reportBytesOnWire, int packetSize);

// Completed transfers waiting to be read, in order; each holds one report.
// Kept apart from libusb so that the rules are tested without a device.
class UsbCompletionQueue {
public:
    struct Completion {
        int slot = 0;   // which transfer
        int bytes = -1; // what it brought; -1: it failed (a report lost)
        ReportTime time{0};
    };
    void Push(const Completion& c) {
        std::lock_guard lock(mutex_);
        queue_.push_back(c);
    }
    bool Pop(Completion& c) {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        c = queue_.front();
        queue_.pop_front();
        return true;
    }
    bool Empty() {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

private:
    std::mutex mutex_;
    std::deque<Completion> queue_;
};

// What a report read from the endpoint becomes for the program: the report
// ID in byte 0 (0 for a device without numbered reports, whose reports come
// without one), cut to size. -1 when the report belongs to another collection
// of the interface (ownIds not empty and its ID not among them).
int UsbReportToBuffer(const uint8_t* data, int bytes, bool usesReportIds,
                      const std::vector<uint8_t>& ownIds, uint8_t* buf, int size);

class UsbHidReader {
public:
    struct Options {
        UsbDeviceAddress where;
        int interfaceNumber = 0;
        int inputReportBytes = 0; // the longest input report, ID byte counted
        bool usesReportIds = true;
        std::vector<uint8_t> ownIds;
        int transfers = 0; // 0: enough for 50 ms at the endpoint's rate
    };
    // Opens the USB node, takes the interface from the kernel's driver and
    // queues the transfers. Null with the reason in `why` when any step fails;
    // then the driver has the interface again.
    static std::unique_ptr<UsbHidReader> Open(const Options& options, QString& why);
    // Cancels the transfers, lets go of the interface and gives it back to
    // the kernel's driver.
    ~UsbHidReader();
    UsbHidReader(const UsbHidReader&) = delete;
    UsbHidReader& operator=(const UsbHidReader&) = delete;

    // As HidDevice::ReadReport; `time` is when the report's transfer
    // completed.
    int Read(uint8_t* buf, int size, int timeoutMs, ReportTime& time);
    // Any thread: a Read waiting for a report returns now.
    void Wake();
    // Any thread: one output report (buf[0] the report ID) to the OUT
    // endpoint, or as SET_REPORT; bytes written, 0 on failure.
    int Write(const uint8_t* buf, int count);
    // Any thread: the report descriptor by GET_DESCRIPTOR.
    QByteArray ReportDescriptor();
    int Transfers() const { return int(transfers_.size()); }

private:
    struct Slot {
        UsbHidReader* owner;
        int index;
    };
    UsbHidReader() = default;
    static void Completed(libusb_transfer* transfer);
    void Resubmit(int slot);
    void CancelAll();
    void StartGuard();
    void StopGuard();

    Options options_;
    int fd_ = -1;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    bool claimed_ = false;
    int guardPid_ = -1;
    int guardPipe_ = -1; // its end closes with the program
    UsbHidEndpoints endpoints_;
    std::vector<Slot> slots_;
    std::vector<libusb_transfer*> transfers_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    UsbCompletionQueue done_;
    std::mutex flightLock_;
    int inFlight_ = 0;
    bool gone_ = false;
    bool closing_ = false;
    std::atomic_bool woken_{false};
};

} // namespace korvalen
