#pragma once
// A hidraw device reached through hidapi: identity from the enumeration,
// report lengths from the report descriptor, indexed strings and languages
// straight from the USB parent. The node is opened only to move reports: for
// each write, and for reading from BeginReading (or the first read) until
// EndReading or a failed read. Listing and querying a device never opens it, so the program
// holds nothing open of the keyboards and mice it lists.

#include "device/backend/HidDevice.h"
#include "device/backend/Transport.h"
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

class UsbHidReader;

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
    // Reading opens the USB transport when it is chosen (asked for, or
    // left to itself and the USB node may be opened), else the hidraw node.
    void BeginReading() override;
    void EndReading() override;
    void WakeReader() override;
    ReadMark LastRead() override;

    void SetTransport(TransportChoice choice) override;
    QString TransportName() override;
    QString TransportReason() override;
    int QueueDepth() override;
    // The USB transport holds the interface: its hidraw node is gone
    // meanwhile, but the device is still there.
    bool HoldsInterface() const { return usbOpen_.load(); }
    // The interface was given back and its hidraw node is expected again:
    // the node that comes is this device's, not a new one.
    bool Returning() const { return returning_.load(); }
    // The node came back (a udev event for it): events for it are others' again.
    void NodeReturned() { returning_.store(false); }
    // The node is this device's again, under a new kernel identity.
    void AdoptNode(const HidNodeIdentity& node);
    // Its USB device is still on the bus.
    bool UsbPresent() const;
    // Called, from whichever thread lets go, when the USB transport has given
    // the interface back (its hidraw node comes again, or the device is gone).
    void SetOnRelease(std::function<void()> onRelease);

    const HidapiDeviceInfo& Info() const { return info_; }

private:
    const HidapiDeviceInfo info_;
    const HidNodeOpener opener_;
    // Told to the controller; stays when the node comes back after the USB
    // transport let go, so that the list sees the same device.
    const QString identity_;
    // The node as it is now ours; info_.Node until the node is made anew.
    HidNodeIdentity node_;
    std::atomic_bool returning_{false};
    std::mutex mutex_; // guards the USB reader and node_
    std::unique_ptr<UsbStringReader> usb_;
    // Used by the reading thread only (BeginReading runs before it starts);
    // readerOpen_ tells the others.
    std::unique_ptr<HidNodeHandle> reader_;
    std::atomic_bool readerOpen_{false};

    // The transport: asked for, taken by the last BeginReading and why.
    std::mutex transportLock_;
    TransportChoice choice_;
    Transport used_ = Transport::Auto;
    QString reason_;
    // Open from BeginReading to EndReading on the USB transport. Writes and
    // descriptor requests on the main thread hold a copy while they run.
    std::shared_ptr<UsbHidReader> usbReader_;
    std::atomic_bool usbOpen_{false};
    std::function<void()> onRelease_;
    ReadMark lastRead_; // reading thread only

    struct Decision {
        Transport transport;
        QString reason;
    };
    Decision Decide();
    std::shared_ptr<UsbHidReader> UsbReader();

    // The node is still the device that was listed.
    bool NodeIsOurs();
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
