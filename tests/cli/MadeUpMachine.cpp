// korvalen-cli's scan of the system's devices, over a machine the tests make
// up in the folder KORVALEN_MADE_UP_MACHINE names:
//   enumeration.json  what hid_enumerate would list: an array of objects with
//                     path, vid, pid, release, usage_page, usage (numbers) and
//                     manufacturer, product, serial
//   sys/              the kernel's sysfs tree for those nodes
//   dev/hidrawN       a file standing for a node the user may open; a node
//                     without one is listed but cannot be opened
// Everything after the enumeration is the program's own: the descriptions
// from sysfs, the devices, the controller and the commands.

#include "cli/CliDevice.h"
#include "device/backend/HidapiDevice.h"
#include "device/backend/HidapiScan.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvalen::cli {

namespace {

class MadeUpProvider final : public HidDeviceProvider {
public:
    explicit MadeUpProvider(QString folder) : folder_(std::move(folder)) {}

    std::vector<HidDevicePtr> Scan() override {
        const QString sysfs = folder_.filePath("sys");
        std::vector<HidDevicePtr> devices;
        for (HidapiDeviceInfo& info : DescribeDevices(Enumeration(), sysfs)) {
            const QString node = folder_.filePath("dev/" + info.NodeName);
            if (QFile::exists(node)) {
                info.NodePath = QFile::encodeName(node);
                info.Node = ReadNodeIdentity(info.NodePath, info.NodeName, sysfs);
            }
            devices.push_back(std::make_shared<HidapiDevice>(std::move(info)));
        }
        return devices;
    }

private:
    QDir folder_;

    std::vector<HidEnumEntry> Enumeration() const {
        QFile f(folder_.filePath("enumeration.json"));
        if (!f.open(QIODevice::ReadOnly)) qFatal("no enumeration.json in the made-up machine");
        std::vector<HidEnumEntry> entries;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject o = v.toObject();
            HidEnumEntry e;
            e.NodePath = o["path"].toString().toLocal8Bit();
            e.Manufacturer = o["manufacturer"].toString();
            e.Product = o["product"].toString();
            e.Serial = o["serial"].toString();
            e.Attributes = {uint16_t(o["vid"].toInt()), uint16_t(o["pid"].toInt()),
                            uint16_t(o["release"].toInt())};
            e.UsagePage = uint16_t(o["usage_page"].toInt());
            e.Usage = uint16_t(o["usage"].toInt());
            entries.push_back(std::move(e));
        }
        return entries;
    }
};

} // namespace

std::unique_ptr<HidController> ScanSystemDevices() {
    const QString folder = qEnvironmentVariable("KORVALEN_MADE_UP_MACHINE");
    if (folder.isEmpty()) qFatal("KORVALEN_MADE_UP_MACHINE names no folder");
    auto controller = std::make_unique<HidController>();
    controller->AddProvider(new MadeUpProvider(folder));
    controller->Rescan();
    return controller;
}

} // namespace korvalen::cli
