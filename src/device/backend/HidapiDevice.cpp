/*
 * Reads, writes and queries one listed HID device, either over its hidraw node or over a USB
 * reader that takes the interface from the kernel. Before the hidraw node is opened, its present
 * identity is compared with the stored one, so a node number reused by another device is refused.
 * ReadReport opens the transport on demand through BeginReading, which settles the choice with
 * Decide and records it for TransportName and TransportReason; EndReading undoes it.
 * transportLock_ covers the transport state and mutex_ covers node_ and usb_, while reader_ is
 * used without a lock and so must stay with the reading thread.
 */
#include "device/backend/HidapiDevice.h"

#include "device/backend/HidapiScan.h"
#include "device/backend/LanguageNames.h"
#include "device/backend/UsbHidReader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalen {

std::mutex& HidapiGlobalMutex() {
    static std::mutex m;
    return m;
}

HidNodeIdentity ReadNodeIdentity(const QByteArray& nodePath, const QString& nodeName,
                                 const QString& sysfsRoot) {
    HidNodeIdentity id;
    struct stat st {};
    // A failed stat leaves both numbers 0. If sysfs has no entry either, Known() is false and
    // NodeIsOurs refuses the node instead of matching two empty identities.
    if (::stat(nodePath.constData(), &st) == 0) {
        id.Rdev = uint64_t(st.st_rdev);
        id.Inode = uint64_t(st.st_ino);
    }
    if (!nodeName.isEmpty())
        id.Instance =
            QFileInfo(sysfsRoot + "/class/hidraw/" + nodeName + "/device").canonicalFilePath();
    return id;
}

namespace {

class HidapiNode final : public HidNodeHandle {
public:
    explicit HidapiNode(hid_device* h) : h_(h) {}
    ~HidapiNode() override { hid_close(h_); }
    int Read(uint8_t* dst, int size, int timeoutMs) override {
        return hid_read_timeout(h_, dst, size_t(size), timeoutMs);
    }
    int Write(const uint8_t* src, int count) override { return hid_write(h_, src, size_t(count)); }

private:
    hid_device* const h_;
};

} // namespace

std::unique_ptr<HidNodeHandle> OpenHidapiNode(const QByteArray& nodePath) {
    std::lock_guard global(HidapiGlobalMutex());
    hid_device* h = hid_open_path(nodePath.constData());
    return h ? std::make_unique<HidapiNode>(h) : nullptr;
}

namespace {

// Joins path, device number, inode, sysfs directory and serial, as in
// "/dev/hidraw3|60931:412|/sys/...|SER1". The last two go in with one arg call, so a percent
// sequence inside the sysfs path is not taken for a placeholder.
QString ListingIdentity(const HidapiDeviceInfo& info) {
    const HidNodeIdentity& n = info.Node;
    return QStringLiteral("%1|%2:%3|%4|%5")
        .arg(info.Path)
        .arg(n.Rdev)
        .arg(n.Inode)
        .arg(n.Instance, info.Serial);
}

} // namespace

// identity_ and node_ are built from info_, not from the parameter, which has been moved from by
// then. This relies on info_ being declared first in the class. An empty opener falls back to
// hidapi.
HidapiDevice::HidapiDevice(HidapiDeviceInfo info, HidNodeOpener opener)
    : info_(std::move(info)), opener_(opener ? std::move(opener) : OpenHidapiNode),
      identity_(ListingIdentity(info_)), node_(info_.Node) {}

HidapiDevice::~HidapiDevice() {
    // Whatever happened to the reader, the interface goes back to the kernel.
    EndReading();
}

QString HidapiDevice::Identity() const {
    return identity_;
}

bool HidapiDevice::NodeIsOurs() {
    HidNodeIdentity node;
    {
        // Only the copy is made under the lock; the file system lookups below run without it. As
        // this takes mutex_ itself, callers must not hold that mutex.
        std::lock_guard lock(mutex_);
        node = node_;
    }
    if (info_.NodePath.isEmpty() || !node.Known()) return false;
    return ReadNodeIdentity(info_.NodePath, info_.NodeName, info_.SysfsRoot) == node;
}

// Changes only what NodeIsOurs compares against. identity_ keeps the value from the listing.
void HidapiDevice::AdoptNode(const HidNodeIdentity& node) {
    std::lock_guard lock(mutex_);
    node_ = node;
}

bool HidapiDevice::UsbPresent() const {
    return info_.Usb && ::access(QFile::encodeName(UsbNodePath(*info_.Usb)).constData(), F_OK) == 0;
}

bool HidapiDevice::Queryable() {
    // Reading proves it; otherwise the permission decides, asked without an
    // open. Asked afresh each time, so access granted later (a udev rule
    // applied on replug, a group added) is picked up.
    if (readerOpen_.load()) return true;
    // AT_EACCESS checks with the effective user and group, the ones a real open would use; plain
    // access() would check the real ones.
    return NodeIsOurs() &&
           ::faccessat(AT_FDCWD, info_.NodePath.constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

HidCaps HidapiDevice::GetCaps() {
    if (!Queryable()) return {};
    return info_.Caps;
}

QByteArray HidapiDevice::GetReportDescriptor() {
    // Asked first because the hidraw node is away while the USB transport holds the interface, so
    // the check below would fail.
    if (const auto usb = UsbReader()) return usb->ReportDescriptor();
    // Another device under the same node would answer with its own.
    if (!NodeIsOurs()) return {};
    return ReadHidrawReportDescriptor(info_.NodeName, info_.SysfsRoot);
}

UsbStringReader* HidapiDevice::Usb() {
    // While the USB transport holds the interface the node is away, but the
    // device is the one listed.
    if (!info_.Usb || (!usbOpen_.load() && !NodeIsOurs())) return nullptr;
    // Taken only after NodeIsOurs has returned, since that locks the same non-recursive mutex. The
    // string reader is made once and kept, so the returned pointer stays valid as long as this
    // device.
    std::lock_guard lock(mutex_);
    if (!usb_) usb_ = std::make_unique<UsbStringReader>(*info_.Usb);
    return usb_.get();
}

QString HidapiDevice::GetIndexedString(int index) {
    auto* usb = Usb();
    return usb ? usb->IndexedString(index) : QString();
}

QStringList HidapiDevice::GetLanguageNames() {
    QStringList names;
    if (auto* usb = Usb())
        for (uint16_t id : usb->LanguageIds())
            names << LanguageIdName(id);
    return names;
}

int ReadHidrawReport(const RawHidRead& read, bool usesReportIds, const std::vector<uint8_t>& ownIds,
                     uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return HidDevice::ReadFailed;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so reports that are passed over do not extend the wait. A
    // negative timeout is clamped only here; it reaches the raw read unchanged and the deadline is
    // then never consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int wait = timeoutMs;
    for (;;) {
        int n;
        if (usesReportIds) {
            n = read(buf, size, wait);
        } else {
            // hidraw hands unnumbered reports over without an ID byte.
            uint8_t scratch[1];
            buf[0] = 0;
            // With a 9-byte buffer, 8 raw bytes land at buf + 1 and the result is 9. With a 1-byte
            // buffer there is no room behind the ID, so the report is drained into scratch and
            // min(2, 1) gives 1.
            n = size > 1 ? read(buf + 1, size - 1, wait) : read(scratch, 1, wait);
            if (n > 0) n = std::min(n + 1, size);
        }
        if (n < 0) return HidDevice::ReadFailed;
        if (n == 0) return HidDevice::ReadTimeout;
        if (ownIds.empty() || std::find(ownIds.begin(), ownIds.end(), buf[0]) != ownIds.end())
            return n;
        // A report of another collection on the same node: wait on for ours.
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With a timeout of 100 ms and a foreign report after 30 ms, the next wait is at most
            // 70 ms. Less than a millisecond left is cut to 0 and ends as a timeout; passing a
            // negative rest on would wait without end.
            if (left.count() <= 0) return HidDevice::ReadTimeout;
            wait = int(left.count());
        }
    }
}

// Picks the transport without opening anything. It reads choice_, so the caller must hold
// transportLock_. Left to itself, the result can change between calls, as the access to the USB
// node is looked up each time.
HidapiDevice::Decision HidapiDevice::Decide() {
    const Transport asked = choice_.transport;
    if (asked == Transport::Hidraw) return {Transport::Hidraw, QStringLiteral("asked for")};
    if (!info_.Usb || info_.Usb->Interface < 0) {
        if (asked == Transport::Usb)
            return {Transport::Usb, QStringLiteral("asked for, but the device is not on USB")};
        return {Transport::Hidraw, QStringLiteral("the device is not on USB")};
    }
    const QString node = UsbNodePath(*info_.Usb);
    if (::faccessat(AT_FDCWD, QFile::encodeName(node).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return {Transport::Usb, asked == Transport::Usb
                                    ? QStringLiteral("asked for")
                                    : QStringLiteral("its USB node %1 may be opened").arg(node)};
    // USB that was asked for is kept even without access, so that the open is tried and its error
    // ends up in the reason.
    if (asked == Transport::Usb) return {Transport::Usb, QStringLiteral("asked for")};
    return {Transport::Hidraw,
            QStringLiteral("no access to its USB node %1 (the udev rule shipped with Korvalen "
                           "gives it)")
                .arg(node)};
}

void HidapiDevice::SetTransport(TransportChoice choice) {
    std::lock_guard lock(transportLock_);
    choice_ = choice;
}

void HidapiDevice::SetOnRelease(std::function<void()> onRelease) {
    std::lock_guard lock(transportLock_);
    onRelease_ = std::move(onRelease);
}

// Hands out a shared copy, so a caller can finish its request on the reader even if EndReading
// drops usbReader_ in the meantime.
std::shared_ptr<UsbHidReader> HidapiDevice::UsbReader() {
    std::lock_guard lock(transportLock_);
    return usbReader_;
}

QString HidapiDevice::TransportName() {
    std::lock_guard lock(transportLock_);
    // Auto in used_ means no BeginReading has settled a transport yet; what it would choose now is
    // shown instead. Afterwards the recorded choice stands, even once reading has ended.
    return korvalen::TransportName(used_ != Transport::Auto ? used_ : Decide().transport);
}

QString HidapiDevice::TransportReason() {
    std::lock_guard lock(transportLock_);
    return used_ != Transport::Auto ? reason_ : Decide().reason;
}

int HidapiDevice::QueueDepth() {
    if (const auto usb = UsbReader()) return usb->Transfers();
    return HidrawQueueDepth;
}

void HidapiDevice::BeginReading() {
    // ReadReport calls this before each read, so an open transport must make it a cheap return.
    if (reader_ || usbOpen_.load()) return;
    // Never a node that another device has taken over since the listing.
    if (!NodeIsOurs()) return;
    std::unique_lock lock(transportLock_);
    Decision d = Decide();
    if (d.transport == Transport::Usb) {
        UsbHidReader::Options o;
        o.where = info_.Usb.value_or(UsbDeviceAddress{});
        o.interfaceNumber = o.where.Interface;
        o.inputReportBytes = info_.Caps.InputReportByteLength;
        o.usesReportIds = info_.UsesReportIds;
        o.ownIds = info_.OwnInputReportIds;
        o.transfers = choice_.usbTransfers;
        QString why;
        // Without a USB address or an interface number nothing is opened and why stays empty, so
        // the reason given by Decide is kept as it is.
        std::shared_ptr<UsbHidReader> usb =
            info_.Usb && o.interfaceNumber >= 0 ? UsbHidReader::Open(o, why) : nullptr;
        if (usb) {
            used_ = Transport::Usb;
            reason_ = QStringLiteral("%1; %2 transfers queued").arg(d.reason).arg(usb->Transfers());
            usbReader_ = std::move(usb);
            // Set after usbReader_ is in place, so whoever sees the flag while reading is on finds
            // a reader behind it.
            usbOpen_.store(true);
            readerOpen_.store(true);
            return;
        }
        if (choice_.transport == Transport::Usb) {
            // Asked for, it is that or nothing: reading fails and says why.
            used_ = Transport::Usb;
            reason_ = why.isEmpty() ? d.reason : QStringLiteral("%1, but %2").arg(d.reason, why);
            return;
        }
        d = {Transport::Hidraw, QStringLiteral("the USB transport failed: %1").arg(why)};
    }
    used_ = Transport::Hidraw;
    reason_ = d.reason;
    // The names and reasons are settled, so the lock is released before the open, which can block
    // on the hidapi lock. reader_ itself is not covered by transportLock_.
    lock.unlock();
    reader_ = opener_(info_.NodePath);
    if (reader_) readerOpen_.store(true);
}

HidDevice::ReadMark HidapiDevice::LastRead() {
    return lastRead_;
}

void HidapiDevice::WakeReader() {
    // Only a USB read is woken. A read on the hidraw node runs on until a report, its timeout or a
    // failure.
    if (const auto usb = UsbReader()) usb->Wake();
}

int HidapiDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    BeginReading();
    if (usbOpen_.load()) {
        const auto usb = UsbReader();
        ReportTime time{-1};
        const int n = usb ? usb->Read(buf, size, timeoutMs, time) : ReadFailed;
        lastRead_ = ReadMark{time, 0};
        // Gone: the interface goes back (to nothing) at once.
        if (n == ReadFailed) EndReading();
        return n;
    }
    lastRead_ = ReadMark{};
    if (!reader_) return ReadFailed;
    HidNodeHandle* h = reader_.get();
    const auto raw = [h](uint8_t* dst, int n, int wait) { return h->Read(dst, n, wait); };
    const int n =
        ReadHidrawReport(raw, info_.UsesReportIds, info_.OwnInputReportIds, buf, size, timeoutMs);
    // Timeouts leave here too, with the handle kept open for the next read.
    if (n != ReadFailed) return n;
    // Let go of the handle at once: a node that is gone must not be held.
    // Whether the device is still there is told by opening its node again
    // (a node whose device left refuses every open): then only this read
    // failed, and the next one reads on the fresh handle.
    EndReading();
    BeginReading();
    return reader_ || usbOpen_.load() ? ReadError : ReadFailed;
}

void HidapiDevice::EndReading() {
    std::shared_ptr<UsbHidReader> usb;
    std::function<void()> released;
    {
        // Reader and callback are taken out under the lock but destroyed and called after it.
        // Otherwise a callback that calls back into this device for its transport would deadlock.
        std::lock_guard lock(transportLock_);
        usb = std::move(usbReader_);
        released = onRelease_;
    }
    readerOpen_.store(false);
    reader_.reset();
    if (!usb) return;
    // The interface goes back to the kernel's driver here (or with the last
    // write still running on it).
    returning_.store(true);
    usb.reset();
    usbOpen_.store(false);
    if (released) released();
}

// Uses the USB reader if one is open, else opens the node for this one report and closes it on
// return. Every failure found here is reported as 0 bytes written.
int HidapiDevice::WriteReport(const uint8_t* buf, int count) {
    if (!buf || count <= 0) return 0;
    if (const auto usb = UsbReader()) return usb->Write(buf, count);
    if (!NodeIsOurs()) return 0;
    const auto h = opener_(info_.NodePath);
    if (!h) return 0;
    const int n = h->Write(buf, count);
    return n < 0 ? 0 : n;
}

} // namespace korvalen
