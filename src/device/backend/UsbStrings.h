#pragma once
// String descriptors read straight from a USB device with control requests,
// for what hidraw does not offer: indexed strings and the language table.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvalen {

struct UsbDeviceAddress {
    int Bus = 0;        // sysfs busnum
    int Address = 0;    // sysfs devnum
    int Interface = -1; // bInterfaceNumber of the HID interface; -1: unknown
    bool operator==(const UsbDeviceAddress&) const = default;
};

// The device's usbfs node, "/dev/bus/usb/001/004".
QString UsbNodePath(const UsbDeviceAddress& where);

// The text of a string descriptor (bLength, bDescriptorType 3, UTF-16LE),
// cut at its first NUL as the Windows HID calls show it; empty when the
// bytes are not a string descriptor.
QString DecodeUsbStringDescriptor(const uint8_t* data, int size);
// The language IDs of string descriptor 0, in the device's order.
std::vector<uint16_t> DecodeLangIdTable(const uint8_t* data, int size);

// One device's string requests. The device node is opened on first use and
// kept until destruction. Calls are serialised, so any thread may use it;
// each request waits at most 200 ms, and after a request timed out the
// following ones give up at once for a second, so that a device that does
// not answer cannot hold a caller for 255 x 200 ms.
class UsbStringReader {
public:
    explicit UsbStringReader(UsbDeviceAddress where);
    ~UsbStringReader();
    UsbStringReader(const UsbStringReader&) = delete;
    UsbStringReader& operator=(const UsbStringReader&) = delete;

    // index 1..255; empty when the device has no string there or cannot be asked.
    QString IndexedString(int index);
    // The table of string descriptor 0; empty when it cannot be read.
    std::vector<uint16_t> LanguageIds();

private:
    struct Session;
    const UsbDeviceAddress where_;
    std::mutex mutex_;
    std::unique_ptr<Session> session_;
    std::optional<uint16_t> stringLanguage_;
    std::chrono::steady_clock::time_point quietUntil_{};

    // Under mutex_: one GET_DESCRIPTOR(string) into buf (255 bytes); the byte
    // count or a negative libusb error.
    int Request(uint8_t index, uint16_t langId, uint8_t* buf);
};

} // namespace korvalen
