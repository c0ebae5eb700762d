#include "device/backend/HidapiDevice.h"

#include "device/backend/HidapiScan.h"
#include "device/backend/LanguageNames.h"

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

HidapiDevice::HidapiDevice(HidapiDeviceInfo info, HidNodeOpener opener)
    : info_(std::move(info)), opener_(opener ? std::move(opener) : OpenHidapiNode) {}

HidapiDevice::~HidapiDevice() = default;

QString HidapiDevice::Identity() const {
    const HidNodeIdentity& n = info_.Node;
    return QStringLiteral("%1|%2:%3|%4|%5")
        .arg(info_.Path)
        .arg(n.Rdev)
        .arg(n.Inode)
        .arg(n.Instance, info_.Serial);
}

bool HidapiDevice::NodeIsOurs() const {
    if (info_.NodePath.isEmpty() || !info_.Node.Known()) return false;
    return ReadNodeIdentity(info_.NodePath, info_.NodeName, info_.SysfsRoot) == info_.Node;
}

bool HidapiDevice::Queryable() {
    // Reading proves it; otherwise the permission decides, asked without an
    // open. Asked afresh each time, so access granted later (a udev rule
    // applied on replug, a group added) is picked up.
    if (readerOpen_.load()) return true;
    return NodeIsOurs() &&
           ::faccessat(AT_FDCWD, info_.NodePath.constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

HidCaps HidapiDevice::GetCaps() {
    if (!Queryable()) return {};
    return info_.Caps;
}

QByteArray HidapiDevice::GetReportDescriptor() {
    // Another device under the same node would answer with its own.
    if (!NodeIsOurs()) return {};
    return ReadHidrawReportDescriptor(info_.NodeName, info_.SysfsRoot);
}

UsbStringReader* HidapiDevice::Usb() {
    if (!info_.Usb || !NodeIsOurs()) return nullptr;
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
            if (left.count() <= 0) return HidDevice::ReadTimeout;
            wait = int(left.count());
        }
    }
}

void HidapiDevice::BeginReading() {
    if (reader_) return;
    // Never a node that another device has taken over since the listing.
    if (!NodeIsOurs()) return;
    reader_ = opener_(info_.NodePath);
    if (reader_) readerOpen_.store(true);
}

int HidapiDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    BeginReading();
    if (!reader_) return ReadFailed;
    HidNodeHandle* h = reader_.get();
    const auto raw = [h](uint8_t* dst, int n, int wait) { return h->Read(dst, n, wait); };
    const int n =
        ReadHidrawReport(raw, info_.UsesReportIds, info_.OwnInputReportIds, buf, size, timeoutMs);
    if (n != ReadFailed) return n;
    // Let go of the handle at once: a node that is gone must not be held.
    // Whether the device is still there is told by opening its node again
    // (a node whose device left refuses every open): then only this read
    // failed, and the next one reads on the fresh handle.
    EndReading();
    BeginReading();
    return reader_ ? ReadError : ReadFailed;
}

void HidapiDevice::EndReading() {
    readerOpen_.store(false);
    reader_.reset();
}

int HidapiDevice::WriteReport(const uint8_t* buf, int count) {
    if (!buf || count <= 0 || !NodeIsOurs()) return 0;
    const auto h = opener_(info_.NodePath);
    if (!h) return 0;
    const int n = h->Write(buf, count);
    return n < 0 ? 0 : n;
}

} // namespace korvalen
