#pragma once
// A hidraw device reached through hidapi: identity from the enumeration,
// report lengths from the report descriptor, indexed strings and languages
// straight from the USB parent. The node is opened only to move reports: for
// each write, and for reading from BeginReading (or the first read) until
// EndReading or a failed read. Listing and querying a device never opens it, so the program
// holds nothing open of the keyboards and mice it lists.

#include "device/backend/HidDevice.h"
#include "device/backend/UsbStrings.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvalen {

// Which kernel device a hidraw node is. The kernel names every HID device it
// adds with a sequence number ("0003:1234:5678.000A"), and a node made anew
// gets a new inode, so a device that leaves and comes back under the same
// /dev/hidrawN differs in both.
struct HidNodeIdentity {
    uint64_t Rdev = 0;  // device number of the node
    uint64_t Inode = 0; // inode of the node
    QString Instance;   // the HID device's sysfs directory
    bool Known() const { return Rdev != 0 || Inode != 0 || !Instance.isEmpty(); }
    bool operator==(const HidNodeIdentity&) const = default;
};

// The identity of nodePath now; nodeName ("hidraw3") finds it in sysfs.
HidNodeIdentity ReadNodeIdentity(const QByteArray& nodePath, const QString& nodeName,
                                 const QString& sysfsRoot = "/sys");

// One open handle on a node.
class HidNodeHandle {
public:
    virtual ~HidNodeHandle() = default;
    // As hid_read_timeout: bytes read, 0 on timeout, -1 on failure.
    virtual int Read(uint8_t* dst, int size, int timeoutMs) = 0;
    // As hid_write: bytes written, -1 on failure.
    virtual int Write(const uint8_t* src, int count) = 0;
};
// Opens a node; null when it cannot be opened.
using HidNodeOpener = std::function<std::unique_ptr<HidNodeHandle>(const QByteArray& nodePath)>;
// Through hidapi.
std::unique_ptr<HidNodeHandle> OpenHidapiNode(const QByteArray& nodePath);

struct HidapiDeviceInfo {
    // Identity: the node path, with "#n" for the n-th top-level collection
    // (n > 1) when one node carries several.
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
    // The node as it was when listed, and where to look it up again.
    HidNodeIdentity Node;
    QString NodeName; // "hidraw3"
    QString SysfsRoot = QStringLiteral("/sys");
};

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(HidapiDeviceInfo info, HidNodeOpener opener = OpenHidapiNode);
    ~HidapiDevice() override;

    QString Path() const override { return info_.Path; }
    QString Identity() const override;
    // A device the program cannot open answers nothing: it is listed by its
    // IDs and offers no reports, which the window shows as disabled.
    QString GetProductString() override { return Queryable() ? info_.Product : QString(); }
    QString GetManufacturerString() override {
        return Queryable() ? info_.Manufacturer : QString();
    }
    QString GetSerialNumberString() override { return Queryable() ? info_.Serial : QString(); }
    HidAttributes GetAttributes() const override { return info_.Attributes; }
    // All 0 while the node cannot be opened (no access, gone, another device
    // in its place): such a device can be neither read nor written, as one
    // Windows cannot query.
    HidCaps GetCaps() override;
    // Whether the node could be opened for reading and writing, found out
    // without opening it.
    bool Queryable();
    QString GetIndexedString(int index) override;
    QStringList GetLanguageNames() override;
    // As the kernel keeps it in sysfs; readable without access to the node.
    QByteArray GetReportDescriptor() override;
    int ReadReport(uint8_t* buf, int size, int timeoutMs) override;
    int WriteReport(const uint8_t* buf, int count) override;
    void BeginReading() override;
    void EndReading() override;

    const HidapiDeviceInfo& Info() const { return info_; }

private:
    const HidapiDeviceInfo info_;
    const HidNodeOpener opener_;
    std::mutex mutex_; // guards the USB reader
    std::unique_ptr<UsbStringReader> usb_;
    // Used by the reading thread only (BeginReading runs before it starts);
    // readerOpen_ tells the others.
    std::unique_ptr<HidNodeHandle> reader_;
    std::atomic_bool readerOpen_{false};

    // The node is still the device that was listed.
    bool NodeIsOurs() const;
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
