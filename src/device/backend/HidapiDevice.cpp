#include "device/backend/HidapiDevice.h"

#include "device/backend/LanguageNames.h"

#include <algorithm>
#include <chrono>
#include <hidapi/hidapi.h>

namespace korvalen {

std::mutex& HidapiGlobalMutex() {
    static std::mutex m;
    return m;
}

HidapiDevice::HidapiDevice(HidapiDeviceInfo info) : info_(std::move(info)) {}

HidapiDevice::~HidapiDevice() {
    if (writeHandle_) hid_close(writeHandle_);
    if (readHandle_) hid_close(readHandle_);
}

hid_device* HidapiDevice::Handle(bool reading) {
    std::lock_guard lock(mutex_);
    // hidraw hands a report only to the handles open when it arrives. Both
    // are opened together, so the read handle is there before the first
    // command goes out, and a reader started just before it misses nothing.
    // Retried on every use until it works, so access granted later (a udev
    // rule applied on replug, a group added) is picked up.
    if ((!writeHandle_ || !readHandle_) && !info_.NodePath.isEmpty()) {
        std::lock_guard global(HidapiGlobalMutex());
        for (hid_device** h : {&writeHandle_, &readHandle_})
            if (!*h) *h = hid_open_path(info_.NodePath.constData());
    }
    return reading ? readHandle_ : writeHandle_;
}

HidCaps HidapiDevice::GetCaps() {
    if (!Handle(false)) return {};
    return info_.Caps;
}

UsbStringReader* HidapiDevice::Usb() {
    if (!info_.Usb) return nullptr;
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

int HidapiDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    hid_device* h = Handle(true);
    if (!h) return ReadFailed;
    const auto raw = [h](uint8_t* dst, int n, int wait) {
        return hid_read_timeout(h, dst, size_t(n), wait);
    };
    return ReadHidrawReport(raw, info_.UsesReportIds, info_.OwnInputReportIds, buf, size,
                            timeoutMs);
}

int HidapiDevice::WriteReport(const uint8_t* buf, int count) {
    if (!buf || count <= 0) return 0;
    hid_device* h = Handle(false);
    if (!h) return 0;
    const int n = hid_write(h, buf, size_t(count));
    return n < 0 ? 0 : n;
}

} // namespace korvalen
