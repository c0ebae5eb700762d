/*
 * Turns hidapi's enumeration into device descriptions, using sysfs for what hidapi does not tell.
 * DescribeDevices groups the entries by node, reads each node's report descriptor, USB parent and
 * identity once, and pairs the entries with the descriptor's top-level collections. The helpers
 * answer missing or unreadable files with an empty value, so a node without sysfs data is still
 * listed, only with less known about it. The sysfs root is a parameter throughout, and no device
 * node is opened here.
 */
#include "device/backend/HidapiScan.h"

#include "device/core/ReportDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen {

namespace {

// Bigger than any descriptor the kernel accepts (HID_MAX_DESCRIPTOR_SIZE).
constexpr qsizetype kMaxDescriptor = 64 * 1024;
constexpr uint16_t kBusUsb = 0x0003;

// Trimming removes the newline that ends sysfs attributes. A missing file reads as empty, which
// ReadNumber then turns into no value, as an empty string is not a number.
QByteArray ReadSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(4096).trimmed();
}

std::optional<unsigned> ReadNumber(const QString& path, int base) {
    bool ok = false;
    const unsigned v = QString::fromLatin1(ReadSmallFile(path)).toUInt(&ok, base);
    return ok ? std::optional(v) : std::nullopt;
}

// The bus from the HID device's uevent line "HID_ID=0003:00001234:00005678".
std::optional<unsigned> HidBus(const QString& hidDir) {
    QFile f(hidDir + "/uevent");
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : f.read(16384).split('\n')) {
        if (!line.startsWith("HID_ID=")) continue;
        bool ok = false;
        // For "HID_ID=0003:00001234:00005678", mid(7) leaves the part after the equals sign, the
        // first field is "0003", and base 16 gives 3, which equals kBusUsb.
        const unsigned bus = line.mid(7).split(':').value(0).toUInt(&ok, 16);
        return ok ? std::optional(bus) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The match is anchored to the whole path, so "/dev/hidraw3" gives "hidraw3" and other kinds of
// path give an empty name. The sysfs lookups below take an empty name as nothing to look up.
QString HidrawNodeName(const QByteArray& nodePath) {
    static const QRegularExpression node(QStringLiteral("^/dev/(hidraw[0-9]+)$"));
    const auto m = node.match(QString::fromLocal8Bit(nodePath));
    return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray ReadHidrawReportDescriptor(const QString& node, const QString& sysfsRoot) {
    if (node.isEmpty()) return {};
    const QByteArray path =
        QFile::encodeName(sysfsRoot + "/class/hidraw/" + node + "/device/report_descriptor");
    // A binary sysfs attribute reports a fixed size, not the descriptor's:
    // read to the end.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any data has come; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A failure midway drops what was read, as a cut-off descriptor could be parsed into
            // wrong report lengths.
            bytes.clear();
            break;
        }
        if (n == 0 || bytes.size() + n > kMaxDescriptor) break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return bytes;
}

std::optional<UsbDeviceAddress> FindUsbParent(const QString& node, const HidAttributes& ids,
                                              const QString& sysfsRoot) {
    if (node.isEmpty()) return std::nullopt;
    const QString hid =
        QFileInfo(sysfsRoot + "/class/hidraw/" + node + "/device").canonicalFilePath();
    // An unknown bus compares unequal to kBusUsb as well, so only a device known to be on USB goes
    // on.
    if (hid.isEmpty() || HidBus(hid) != kBusUsb) return std::nullopt;
    // HID device -> USB interface -> USB device; one more level is allowed
    // for a hub-like layer, further up would be some other device.
    QDir dir(hid);
    int interface = -1;
    // The first step up usually reaches the interface directory, which has bInterfaceNumber but no
    // busnum, and the second the USB device, which has busnum and devnum. The interface number
    // must therefore be picked up on the way.
    for (int up = 0; up < 3 && dir.cdUp(); ++up) {
        const auto bus = ReadNumber(dir.filePath("busnum"), 10);
        const auto address = ReadNumber(dir.filePath("devnum"), 10);
        if (!bus || !address) {
            // The interface the HID device hangs on, for the USB transport.
            if (interface < 0)
                if (const auto n = ReadNumber(dir.filePath("bInterfaceNumber"), 16))
                    interface = int(*n);
            continue;
        }
        // An unreadable ID counts as a mismatch too, since an empty optional equals no number. The
        // check keeps strings and transfers from going to a different USB device.
        if (ReadNumber(dir.filePath("idVendor"), 16) != ids.VendorID ||
            ReadNumber(dir.filePath("idProduct"), 16) != ids.ProductID)
            return std::nullopt;
        return UsbDeviceAddress{int(*bus), int(*address), interface};
    }
    return std::nullopt;
}

// Makes one description for each matched collection, in the order in which the nodes first appear.
// Entries of one node need not be adjacent in the input.
std::vector<HidapiDeviceInfo> DescribeDevices(const std::vector<HidEnumEntry>& entries,
                                              const QString& sysfsRoot) {
    std::vector<HidapiDeviceInfo> out;
    std::vector<QByteArray> nodes; // in order of first appearance
    for (const auto& e : entries)
        if (std::find(nodes.begin(), nodes.end(), e.NodePath) == nodes.end())
            nodes.push_back(e.NodePath);

    for (const QByteArray& nodePath : nodes) {
        std::vector<const HidEnumEntry*> own;
        for (const auto& e : entries)
            if (e.NodePath == nodePath) own.push_back(&e);

        const QString node = HidrawNodeName(nodePath);
        const auto descriptor = ParseReportDescriptor(ReadHidrawReportDescriptor(node, sysfsRoot));
        const auto usb = FindUsbParent(node, own.front()->Attributes, sysfsRoot);
        const HidNodeIdentity identity = ReadNodeIdentity(nodePath, node, sysfsRoot);
        const auto& collections = descriptor.Collections;

        // The collection is an index into the descriptor, or -1 when there is none, which leaves
        // the report lengths at their defaults. Index 0 keeps the bare path and index 1 becomes
        // "/dev/hidraw3#2", so the path follows the descriptor and not hidapi's order.
        auto describe = [&](const HidEnumEntry& e, int collection) {
            HidapiDeviceInfo d;
            d.Path = QString::fromLocal8Bit(nodePath);
            if (collection > 0) d.Path += QStringLiteral("#%1").arg(collection + 1);
            d.NodePath = nodePath;
            d.Product = e.Product;
            d.Manufacturer = e.Manufacturer;
            d.Serial = e.Serial;
            d.Attributes = e.Attributes;
            d.Usb = usb;
            d.Node = identity;
            d.NodeName = node;
            d.SysfsRoot = sysfsRoot;
            if (collection >= 0) {
                const auto& c = collections[size_t(collection)];
                d.Caps = {c.InputReportByteLength, c.OutputReportByteLength,
                          c.FeatureReportByteLength};
                d.UsesReportIds = descriptor.UsesReportIds;
                // With a single collection the list stays empty, which makes ReadHidrawReport keep
                // every report.
                if (collections.size() > 1) d.OwnInputReportIds = c.InputReportIds;
            }
            out.push_back(std::move(d));
        };

        // Without a usable descriptor there is nothing to pair, so the node is listed once, from
        // its first entry.
        if (collections.empty()) {
            describe(*own.front(), -1);
            continue;
        }
        // Each collection is given out once. If two entries share a usage page and usage, the
        // first gets the first such collection and the second gets the next one.
        std::vector<bool> taken(collections.size(), false);
        std::vector<int> chosen(own.size(), -1);
        for (size_t i = 0; i < own.size(); ++i) {
            for (size_t c = 0; c < collections.size(); ++c) {
                if (taken[c] || collections[c].UsagePage != own[i]->UsagePage ||
                    collections[c].Usage != own[i]->Usage)
                    continue;
                taken[c] = true;
                chosen[i] = int(c);
                break;
            }
        }
        // No entry matches a top-level usage (a usage that hidapi reads
        // differently, say): the node is still one device, its first collection.
        if (std::all_of(chosen.begin(), chosen.end(), [](int c) { return c < 0; })) chosen[0] = 0;
        // Entries still at -1 are left out here, as another entry of the same node has found its
        // collection.
        for (size_t i = 0; i < own.size(); ++i)
            if (chosen[i] >= 0) describe(*own[i], chosen[i]);
    }
    return out;
}

} // namespace korvalen
