/*
 * Reads a USB HID interface's input reports through libusb with many interrupt transfers queued at
 * once, so the host goes on collecting while the program is held up. Open takes the interface from
 * the kernel's driver and submits the transfers; Completed, called back during libusb event
 * handling, stamps a finished one and puts it in done_, and Read copies the report out and
 * resubmits its slot. flightLock_ guards inFlight_, closing_ and gone_, which decide whether a
 * slot may be queued again and whether Read can still expect data. A forked guard process returns
 * the interface to the kernel if the program dies.
 */
#include "device/backend/UsbHidReader.h"

#include "device/backend/Transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <libusb.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalen {

namespace {

constexpr unsigned kControlTimeoutMs = 1000;
constexpr unsigned kWriteTimeoutMs = 1000;
// How long closing waits for the cancelled transfers to come back.
constexpr auto kCancelWait = std::chrono::seconds(2);
constexpr uint8_t kHidReportDescriptor = 0x22;
constexpr uint8_t kSetReport = 0x09;
constexpr uint16_t kOutputReport = 2;
constexpr int kMaxReportDescriptor = 4096;

UsbHidEndpoints FindEndpoints(const libusb_interface_descriptor& alt) {
    // Takes the first interrupt endpoint in each direction. Address 0 can stand for none, as an IN
    // address has bit 0x80 set and endpoint 0 is for control.
    UsbHidEndpoints e;
    for (int i = 0; i < alt.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[i];
        if ((ep.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_INTERRUPT) continue;
        if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
            if (e.in) continue;
            e.in = ep.bEndpointAddress;
            // The low 11 bits hold the packet size and the two above them the extra packets per
            // interval: 0x1400 means 1024 bytes and 1 + 2 = 3 packets.
            e.inPacket = ep.wMaxPacketSize & 0x7FF;
            e.inPacketsPerInterval = 1 + ((ep.wMaxPacketSize >> 11) & 0x3);
            e.inInterval = std::max<int>(ep.bInterval, 1);
        } else if (!e.out) {
            e.out = ep.bEndpointAddress;
        }
    }
    return e;
}

QString UsbError(int code) {
    return QString::fromUtf8(libusb_strerror(code));
}

} // namespace

// At high speed the interval is an exponent over 125 µs microframes: interval 1 with 3 packets
// gives 24000 a second, interval 4 with one packet 1000. Below that it counts milliseconds, so 10
// gives 100. The clamp keeps the shift and the division in range.
double UsbEndpointRate(const UsbHidEndpoints& e, bool highSpeed) {
    const int interval = std::clamp(e.inInterval, 1, highSpeed ? 16 : 255);
    if (highSpeed) return 8000.0 / double(1 << (interval - 1)) * e.inPacketsPerInterval;
    return 1000.0 / interval;
}

// A transfer ends at a short packet or when its length is filled. A 10-byte report on 64-byte
// packets gets 64, so a full packet still fits, while a 100-byte report gets 100.
int UsbInTransferLength(int reportBytesOnWire, int packetSize) {
    if (packetSize <= 0) return std::max(reportBytesOnWire, 1);
    if (reportBytesOnWire <= packetSize) return packetSize;
    return reportBytesOnWire;
}

// Returns the length with the ID byte in front, or -1 for a report to skip. Without report IDs a 0
// is put there, so 64 bytes from the device become 65; what does not fit is cut off. An empty
// ownIds lets every ID pass, and buf is overwritten even when the ID is then rejected.
int UsbReportToBuffer(const uint8_t* data, int bytes, bool usesReportIds,
                      const std::vector<uint8_t>& ownIds, uint8_t* buf, int size) {
    if (!data || bytes <= 0 || !buf || size <= 0) return -1;
    int n;
    if (usesReportIds) {
        n = std::min(bytes, size);
        std::memcpy(buf, data, size_t(n));
    } else {
        buf[0] = 0;
        n = 1 + std::min(bytes, size - 1);
        std::memcpy(buf + 1, data, size_t(n - 1));
    }
    if (!ownIds.empty() && std::find(ownIds.begin(), ownIds.end(), buf[0]) == ownIds.end())
        return -1;
    return n;
}

// On failure returns null with the reason in why. The half-built reader is then destroyed, so each
// member must show just what has been acquired by that point.
std::unique_ptr<UsbHidReader> UsbHidReader::Open(const Options& options, QString& why) {
    // Only wrapped descriptors are used, so libusb need not scan the bus or
    // watch hotplug.
    static std::once_flag noDiscovery;
    std::call_once(noDiscovery,
                   [] { libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY); });

    std::unique_ptr<UsbHidReader> r(new UsbHidReader);
    r->options_ = options;
    const QByteArray node = UsbNodePath(options.where).toLatin1();
    r->fd_ = ::open(node.constData(), O_RDWR | O_CLOEXEC);
    if (r->fd_ < 0) {
        why = QStringLiteral("cannot open %1: %2")
                  .arg(QString::fromLatin1(node), QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    if (int e = libusb_init(&r->context_); e != 0) {
        r->context_ = nullptr;
        why = QStringLiteral("libusb: %1").arg(UsbError(e));
        return nullptr;
    }
    if (int e = libusb_wrap_sys_device(r->context_, intptr_t(r->fd_), &r->handle_); e != 0) {
        r->handle_ = nullptr;
        why =
            QStringLiteral("libusb cannot use %1: %2").arg(QString::fromLatin1(node), UsbError(e));
        return nullptr;
    }
    libusb_device* dev = libusb_get_device(r->handle_);
    libusb_config_descriptor* config = nullptr;
    if (int e = libusb_get_active_config_descriptor(dev, &config); e != 0) {
        why = QStringLiteral("no configuration descriptor: %1").arg(UsbError(e));
        return nullptr;
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting > 0 && itf.altsetting[0].bInterfaceNumber == options.interfaceNumber)
            r->endpoints_ = FindEndpoints(itf.altsetting[0]);
    }
    libusb_free_config_descriptor(config);
    if (!r->endpoints_.in) {
        why = QStringLiteral("interface %1 has no interrupt IN endpoint")
                  .arg(options.interfaceNumber);
        return nullptr;
    }

    // The kernel gives the interface back to its HID driver when it is
    // released.
    libusb_set_auto_detach_kernel_driver(r->handle_, 1);
    if (int e = libusb_claim_interface(r->handle_, options.interfaceNumber); e != 0) {
        why = QStringLiteral("cannot take interface %1 from the kernel's driver: %2")
                  .arg(options.interfaceNumber)
                  .arg(UsbError(e));
        return nullptr;
    }
    r->claimed_ = true;
    r->StartGuard();

    const bool highSpeed = libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH;
    const int count = options.transfers > 0
                          ? std::min(options.transfers, MaxUsbTransfers)
                          : UsbTransfersFor(UsbEndpointRate(r->endpoints_, highSpeed));
    // inputReportBytes counts the ID byte even when the device sends none, so 65 becomes 64 on the
    // wire.
    const int onWire = options.usesReportIds ? options.inputReportBytes
                                             : std::max(options.inputReportBytes - 1, 0);
    const int length = UsbInTransferLength(onWire, r->endpoints_.inPacket);
    // Sized once: each transfer keeps the address of its slot, which growing the vector would
    // move.
    r->slots_.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        libusb_transfer* t = libusb_alloc_transfer(0);
        if (!t) {
            why = QStringLiteral("out of memory for USB transfers");
            return nullptr;
        }
        r->transfers_.push_back(t);
        r->buffers_.push_back(std::make_unique<uint8_t[]>(size_t(length)));
        r->slots_[size_t(i)] = {r.get(), i};
        libusb_fill_interrupt_transfer(t, r->handle_, r->endpoints_.in, r->buffers_.back().get(),
                                       length, &UsbHidReader::Completed, &r->slots_[size_t(i)], 0);
    }
    for (int i = 0; i < count; ++i) {
        const int e = libusb_submit_transfer(r->transfers_[size_t(i)]);
        if (e != 0) {
            why = QStringLiteral("cannot queue USB transfer %1 of %2: %3")
                      .arg(i + 1)
                      .arg(count)
                      .arg(UsbError(e));
            return nullptr;
        }
        // Counting after the submit is enough here, because Completed runs only during event
        // handling, which does not start before Open returns.
        std::lock_guard lock(r->flightLock_);
        ++r->inFlight_;
    }
    return r;
}

// Reading must have ended before this runs. Once closing_ is set, Resubmit queues nothing more;
// then the cancelled transfers are collected, in waits of at most 100 ms, until none is in flight
// or kCancelWait is over.
UsbHidReader::~UsbHidReader() {
    {
        std::lock_guard lock(flightLock_);
        closing_ = true;
    }
    CancelAll();
    const auto until = std::chrono::steady_clock::now() + kCancelWait;
    for (;;) {
        {
            std::lock_guard lock(flightLock_);
            if (inFlight_ == 0) break;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        timeval tv{0, 100000};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
    bool settled;
    {
        std::lock_guard lock(flightLock_);
        settled = inFlight_ == 0;
    }
    // A transfer that never came back may still be written to by libusb:
    // it and its buffer are left rather than freed under it.
    if (settled)
        for (libusb_transfer* t : transfers_)
            libusb_free_transfer(t);
    else
        for (auto& b : buffers_)
            b.release();
    if (claimed_) libusb_release_interface(handle_, options_.interfaceNumber);
    StopGuard();
    if (handle_) libusb_close(handle_); // leaves the wrapped descriptor open
    if (context_ && settled) libusb_exit(context_);
    if (fd_ >= 0) ::close(fd_);
}

// The child waits on the pipe and never returns from here. If the pipe or the fork fails, the
// reader works on without a guard.
void UsbHidReader::StartGuard() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const int fd = fd_;
    const int interface = options_.interfaceNumber;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the program has other threads.
        ::close(pipeFds[1]);
        // A Ctrl-C in the terminal goes to the whole process group; the
        // guard outlives it, and whatever ends the program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            ::sigaction(sig, &ignore, nullptr);
        char byte;
        // The child has closed its own copy of the write end; otherwise the end of file that
        // signals the program's death would not come.
        while (::read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // The program closed the reader (a byte) or ended (end of file).
        // After a close both calls find nothing to do; after a death they
        // give the interface back.
        unsigned int number = unsigned(interface);
        ::ioctl(fd, USBDEVFS_RELEASEINTERFACE, &number);
        usbdevfs_ioctl connect{interface, USBDEVFS_CONNECT, nullptr};
        ::ioctl(fd, USBDEVFS_IOCTL, &connect);
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    if (pid < 0) {
        ::close(pipeFds[1]);
        return;
    }
    guardPid_ = pid;
    guardPipe_ = pipeFds[1];
}

void UsbHidReader::StopGuard() {
    if (guardPid_ <= 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(guardPipe_, &byte, 1);
    ::close(guardPipe_);
    while (::waitpid(guardPid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    guardPid_ = -1;
}

void UsbHidReader::CancelAll() {
    for (libusb_transfer* t : transfers_)
        libusb_cancel_transfer(t);
}

// Called by libusb on whichever thread is handling events. Cancelled transfers and those of a
// vanished device leave the count and are not queued; other failures go to Read with -1 bytes.
void UsbHidReader::Completed(libusb_transfer* transfer) {
    // Stamped here, as the completion is taken from the kernel; a report
    // read later keeps this time.
    const ReportTime now = SteadyReportTime();
    const auto* slot = static_cast<const Slot*>(transfer->user_data);
    UsbHidReader* self = slot->owner;
    {
        std::lock_guard lock(self->flightLock_);
        --self->inFlight_;
        if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) self->gone_ = true;
        if (self->closing_ || transfer->status == LIBUSB_TRANSFER_CANCELLED ||
            transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
            return;
    }
    const bool ok = transfer->status == LIBUSB_TRANSFER_COMPLETED;
    self->done_.Push({slot->index, ok ? transfer->actual_length : -1, now});
}

// The lock is held across the submit, so the destructor cannot set closing_ between the check and
// the call.
void UsbHidReader::Resubmit(int slot) {
    std::lock_guard lock(flightLock_);
    if (closing_ || gone_) return;
    const int e = libusb_submit_transfer(transfers_[size_t(slot)]);
    if (e == 0)
        ++inFlight_;
    else if (e == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
}

// Returns the report's length, 0 on timeout or wake-up, -1 when no report can come any more and -2
// after a failed transfer. Finished reports are taken before gone_ is checked, so those received
// before an unplugging still reach the caller.
int UsbHidReader::Read(uint8_t* buf, int size, int timeoutMs, ReportTime& time) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (bool looked = false;; looked = true) {
        UsbCompletionQueue::Completion c;
        while (done_.Pop(c)) {
            if (c.bytes < 0) {
                // A failed transfer: its report is lost, the queue reads on.
                Resubmit(c.slot);
                return -2; // HidDevice::ReadError
            }
            const int n = UsbReportToBuffer(buffers_[size_t(c.slot)].get(), c.bytes,
                                            options_.usesReportIds, options_.ownIds, buf, size);
            // Only after the copy, as the next report may be written into the same buffer at once.
            Resubmit(c.slot);
            if (n < 0) continue;
            time = c.time;
            return n;
        }
        {
            std::lock_guard lock(flightLock_);
            // Gone, or nothing left queued that could bring a report.
            if (gone_ || inFlight_ == 0) return -1; // HidDevice::ReadFailed
        }
        // Woken to end: the caller looks at its end flag.
        if (woken_.exchange(false)) return 0;
        const auto now = Clock::now();
        // looked makes a call with timeout 0 handle pending events once before it gives up.
        if (looked && now >= deadline) return 0;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max(deadline - now, Clock::duration::zero()));
        timeval tv{long(left.count() / 1000000), long(left.count() % 1000000)};
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
}

// The flag is set before the interruption, so the interrupted Read finds it. If no Read is waiting
// it persists, and the next one returns 0 once no finished reports are left.
void UsbHidReader::Wake() {
    woken_.store(true);
    libusb_interrupt_event_handler(context_);
}

// Both count and the result include the ID byte: without report IDs 65 bytes go out as 64 and 65
// is returned. A failed transfer gives 0.
int UsbHidReader::Write(const uint8_t* buf, int count) {
    if (!buf || count <= 0) return 0;
    // A device without numbered reports takes the data bytes alone.
    const bool skipId = !options_.usesReportIds;
    auto* data = const_cast<uint8_t*>(buf) + (skipId ? 1 : 0);
    const int length = count - (skipId ? 1 : 0);
    if (length <= 0) return 0;
    int sent = 0;
    if (endpoints_.out) {
        const int e = libusb_interrupt_transfer(handle_, endpoints_.out, data, length, &sent,
                                                kWriteTimeoutMs);
        if (e != 0) return 0;
    } else {
        // Without an interrupt OUT endpoint the report goes out as a SET_REPORT request; wValue
        // holds the report type above the ID, so output report 1 gives 0x0201.
        sent = libusb_control_transfer(
            handle_,
            uint8_t(LIBUSB_ENDPOINT_OUT) | uint8_t(LIBUSB_REQUEST_TYPE_CLASS) |
                uint8_t(LIBUSB_RECIPIENT_INTERFACE),
            kSetReport, uint16_t(kOutputReport << 8 | buf[0]), uint16_t(options_.interfaceNumber),
            data, uint16_t(length), kControlTimeoutMs);
        if (sent < 0) return 0;
    }
    return sent > 0 ? sent + (skipId ? 1 : 0) : 0;
}

// Asks the interface itself, with the descriptor type in the high byte of wValue and index 0 in
// the low one. An error or an empty answer gives an empty array.
QByteArray UsbHidReader::ReportDescriptor() {
    uint8_t buf[kMaxReportDescriptor];
    const int n = libusb_control_transfer(
        handle_,
        uint8_t(LIBUSB_ENDPOINT_IN) | uint8_t(LIBUSB_REQUEST_TYPE_STANDARD) |
            uint8_t(LIBUSB_RECIPIENT_INTERFACE),
        LIBUSB_REQUEST_GET_DESCRIPTOR, uint16_t(kHidReportDescriptor << 8),
        uint16_t(options_.interfaceNumber), buf, sizeof buf, kControlTimeoutMs);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(buf), n) : QByteArray();
}

} // namespace korvalen
