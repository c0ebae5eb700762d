#pragma once
// From hidapi's enumeration to device descriptions: the report descriptor and
// the USB parent of each hidraw node are looked up in sysfs.

#include "device/backend/HidapiDevice.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace korvalen {

// One entry of hid_enumerate. The hidraw backend lists a node once for every
// collection it finds a usage for, nested ones included.
struct HidEnumEntry {
    QByteArray NodePath; // "/dev/hidraw3"
    QString Product;
    QString Manufacturer;
    QString Serial;
    HidAttributes Attributes;
    uint16_t UsagePage = 0;
    uint16_t Usage = 0;
};

// "hidraw3" for "/dev/hidraw3"; empty for anything that is not a hidraw node.
QString HidrawNodeName(const QByteArray& nodePath);

// The node's report descriptor as the kernel keeps it; empty when unreadable.
QByteArray ReadHidrawReportDescriptor(const QString& node, const QString& sysfsRoot = "/sys");

// The USB device the node's HID interface belongs to, found by walking up
// from the HID device to the ancestor with busnum and devnum. None unless the
// HID device sits on USB (not Bluetooth, I2C or uhid, even when those hang
// below a USB controller) and the ancestor has the expected vendor and
// product ID.
std::optional<UsbDeviceAddress> FindUsbParent(const QString& node, const HidAttributes& ids,
                                              const QString& sysfsRoot = "/sys");

// One description per top-level collection that an entry names, in
// enumeration order. Entries for nested collections, which Windows does not
// list as devices, are dropped when another entry of the node names a
// top-level one; a node whose descriptor cannot be read is listed once, with
// lengths 0.
std::vector<HidapiDeviceInfo> DescribeDevices(const std::vector<HidEnumEntry>& entries,
                                              const QString& sysfsRoot = "/sys");

} // namespace korvalen
