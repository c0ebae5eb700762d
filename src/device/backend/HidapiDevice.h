#pragma once
// A hidraw device reached through hidapi: identity from the enumeration,
// report lengths from the report descriptor, reports through two handles of
// the node (one read by the reader thread, one written by the main thread),
// indexed strings and languages straight from the USB parent.

#include "device/backend/HidDevice.h"
#include "device/backend/UsbStrings.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct hid_device_;

namespace korvalen {

struct HidapiDeviceInfo {
    // Identity: the node path, with "#n" for the n-th top-level collection
    // (n > 1) when one node carries several, and "~k" once udev has told of
    // k events on the node.
    QString Path;
    QByteArray NodePath; // what hid_open_path takes
    QString Product;
    QString Manufacturer;
    QString Serial;
    HidAttributes Attributes;
    HidCaps Caps; // of this collection, from the descriptor
    // Numbered reports arrive with their ID in front; others get a 0 there.
    bool UsesReportIds = true;
    // When the node carries several collections, the input report IDs of this
    // one: reports of the others are passed over. Empty: keep every report.
    std::vector<uint8_t> OwnInputReportIds;
    std::optional<UsbDeviceAddress> Usb; // none for Bluetooth, I2C, uhid
};

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(HidapiDeviceInfo info);
    ~HidapiDevice() override;

    QString Path() const override { return info_.Path; }
    // A device the program cannot open answers nothing: it is listed by its
    // IDs and offers no reports, which the window shows as disabled.
    QString GetProductString() override { return Queryable() ? info_.Product : QString(); }
    QString GetManufacturerString() override {
        return Queryable() ? info_.Manufacturer : QString();
    }
    QString GetSerialNumberString() override { return Queryable() ? info_.Serial : QString(); }
    HidAttributes GetAttributes() const override { return info_.Attributes; }
    // All 0 while the node cannot be opened (no access, gone): such a device
    // can be neither read nor written, as one Windows cannot query.
    HidCaps GetCaps() override;
    bool Queryable() { return Handle(false) != nullptr; }
    QString GetIndexedString(int index) override;
    QStringList GetLanguageNames() override;
    int ReadReport(uint8_t* buf, int size, int timeoutMs) override;
    int WriteReport(const uint8_t* buf, int count) override;

    const HidapiDeviceInfo& Info() const { return info_; }

private:
    const HidapiDeviceInfo info_;
    std::mutex mutex_; // guards the lazy opening below
    hid_device_* writeHandle_ = nullptr;
    hid_device_* readHandle_ = nullptr;
    std::unique_ptr<UsbStringReader> usb_;

    // Opens both handles when either is missing; gives the reading or the
    // writing one.
    hid_device_* Handle(bool reading);
    UsbStringReader* Usb();
};

// One raw read as hid_read_timeout does it: bytes read, 0 on timeout, -1 on
// failure; a negative timeout waits without end.
using RawHidRead = std::function<int(uint8_t* dst, int size, int timeoutMs)>;

// ReadReport's rules over a raw read of a hidraw node: an unnumbered report
// gets a 0 in front, and when ownIds is not empty reports with other IDs are
// passed over until one of ours comes or timeoutMs is used up.
int ReadHidrawReport(const RawHidRead& read, bool usesReportIds, const std::vector<uint8_t>& ownIds,
                     uint8_t* buf, int size, int timeoutMs);

// hidapi keeps its last global error in one unguarded variable, written by
// hid_init, hid_enumerate and hid_open_path: every such call holds this lock.
std::mutex& HidapiGlobalMutex();

} // namespace korvalen
