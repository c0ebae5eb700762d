#pragma once
// Watches the HID devices of one or more providers and hands out device
// objects. OnDeviceChange is raised from the event loop whenever the set of
// present devices differs from the previous scan, also after the first scan,
// which is scheduled when the controller is created. Devices are compared by
// identity, not only by path: one replugged between two scans is a change.

#include "device/backend/HidDevice.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace korvalen {

using HidDevicePtr = std::shared_ptr<HidDevice>;

// A source of devices: the system's hidraw devices, the simulator, a replay.
class HidDeviceProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The devices present now. Objects for a path already handed out may be
    // returned again; the controller keeps the first object it saw per path.
    virtual std::vector<HidDevicePtr> Scan() = 0;
signals:
    // Something may have arrived or left; the controller rescans.
    void Changed();
};

class HidController : public QObject {
    Q_OBJECT
public:
    explicit HidController(QObject* parent = nullptr);
    ~HidController() override;

    // Takes ownership. Providers are scanned in the order added.
    void AddProvider(HidDeviceProvider* provider);

    // Calls onEnumerate(device, idx) for every present device in list order
    // until it returns false.
    void EnumerateDevices(const std::function<bool(HidDevice&, int)>& onEnumerate);
    // The device at idx, reserved for the caller; null when idx is out of range
    // or already held.
    HidDevicePtr AcquireDevice(int idx);
    void ReleaseDevice(const HidDevicePtr& device);

    int DeviceCount() const { return int(devices_.size()); }

    // Scans now; raises OnDeviceChange when the set changed.
    void Rescan();

signals:
    void OnDeviceChange();

private:
    std::vector<HidDeviceProvider*> providers_;
    std::vector<HidDevicePtr> devices_;
    QSet<QString> presentIdentities_;
    QSet<HidDevice*> held_;
    bool rescanQueued_ = false;
    void QueueRescan();
};

} // namespace korvalen
