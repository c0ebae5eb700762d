#pragma once
// A sysfs tree with the shapes the kernel gives hidraw nodes, for the device
// scan to describe a machine the tests make up.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace korvalen::test {

class FakeSysfsTree {
public:
    explicit FakeSysfsTree(QString root) : root_(std::move(root)) {}
    const QString& Root() const { return root_; }

    bool Write(const QString& path, const QByteArray& bytes) const {
        const QString file = QDir(root_).filePath(path);
        if (!QDir(root_).mkpath(QFileInfo(file).path())) return false;
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // The HID device directory, and class/hidraw/<node>/device linked to it;
    // a null descriptor leaves report_descriptor out.
    bool AddNode(const QString& node, const QString& hidDir, const QByteArray& hidId,
                 const QByteArray& descriptor) const {
        const QDir root(root_);
        return Write(hidDir + "/uevent",
                     "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=x\n") &&
               (descriptor.isNull() || Write(hidDir + "/report_descriptor", descriptor)) &&
               root.mkpath("class/hidraw/" + node) &&
               QFile::link(root.filePath(hidDir),
                           root.filePath("class/hidraw/" + node + "/device"));
    }
    bool AddUsbDevice(const QString& dir, const char* bus, const char* dev, const char* vid,
                      const char* pid) const {
        return Write(dir + "/busnum", QByteArray(bus) + "\n") &&
               Write(dir + "/devnum", QByteArray(dev) + "\n") &&
               Write(dir + "/idVendor", QByteArray(vid) + "\n") &&
               Write(dir + "/idProduct", QByteArray(pid) + "\n");
    }

private:
    QString root_;
};

// Mouse with a nested Pointer collection (input ID 1, 3 bytes) and a
// consumer control (input ID 2, 2 bytes).
inline const QByteArray kMouseAndConsumer = QByteArray::fromHex(
    "05010902a101850109 01a100050919012903150025019503750181029501750581010501093009311581257f"
    "750895028106c0c0 050c0901a1018502150026ff0319002aff03751095018100c0");
// Vendor device: input IDs 3 and 4 of 64 bytes, output IDs 1 and 2 of 64.
inline const QByteArray kVendor = QByteArray::fromHex(
    "0600ff0901a101150026ff007508 9540 850309018102 850409018102 850109019102 850209019102 c0");
// Boot keyboard: no report IDs.
inline const QByteArray kKeyboard = QByteArray::fromHex(
    "05010906a101050719e029e71500250175019508810295017508810195057501050819012905910295017503"
    "91019506750815002565050719002965 8100c0");

} // namespace korvalen::test
