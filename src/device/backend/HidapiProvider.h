#pragma once
// The system's HID devices: every hidraw node that hidapi enumerates, watched
// for arrival and removal through udev.

#include "device/backend/HidController.h"
#include "device/backend/HidapiScan.h"
#include "device/backend/Transport.h"

#include <QByteArray>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace korvalen {

class HidapiDevice;

class HidapiProvider : public HidDeviceProvider {
    Q_OBJECT
public:
    // What hidapi lists and where the kernel's sysfs is: another source and
    // root describe a machine the tests make up.
    using Enumerator = std::function<std::vector<HidEnumEntry>()>;
    static std::vector<HidEnumEntry> HidapiEnumeration();

    explicit HidapiProvider(QObject* parent = nullptr);
    HidapiProvider(Enumerator enumerate, QString sysfsRoot, QObject* parent = nullptr);
    ~HidapiProvider() override;

    std::vector<HidDevicePtr> Scan() override;

    // The transport every device of this provider reads by, from its next
    // reception on.
    void SetTransport(TransportChoice choice);

    // False where udev cannot be reached (a container, say): the list then
    // stays as the scans find it, without notification of changes.
    bool IsWatching() const;

private:
    struct Monitor;
    std::unique_ptr<Monitor> monitor_;
    Enumerator enumerate_;
    QString sysfsRoot_;
    // udev events seen per node. A node's device is a new one after each:
    // unplugged and plugged in again between two scans, it would otherwise
    // keep the object (and dead handles) of the device before; and one found
    // before udev had given access to it would stay unusable and nameless.
    QHash<QByteArray, quint64> events_;
    TransportChoice transport_;
    // The devices of the last scan. One whose interface the USB transport
    // holds has no hidraw node meanwhile: it stays listed, as the same
    // object, until the transport gives the interface back.
    std::vector<std::weak_ptr<HidapiDevice>> listed_;
    void DrainMonitor();
    // The listed devices whose node our USB transport took away or gives back.
    std::vector<std::shared_ptr<HidapiDevice>> OwnNode(const QByteArray& node) const;
};

} // namespace korvalen
