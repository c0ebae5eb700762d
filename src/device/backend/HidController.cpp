#include "device/backend/HidController.h"

#include <QTimer>

namespace korvalen {

HidController::HidController(QObject* parent) : QObject(parent) {
    // The first scan runs once the event loop does, after the window is up.
    QueueRescan();
}

HidController::~HidController() = default;

void HidController::AddProvider(HidDeviceProvider* provider) {
    provider->setParent(this);
    providers_.push_back(provider);
    connect(provider, &HidDeviceProvider::Changed, this, &HidController::QueueRescan);
}

void HidController::QueueRescan() {
    // Arrival notifications come in bursts (one per interface and node);
    // one scan per burst is enough.
    if (rescanQueued_) return;
    rescanQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rescanQueued_ = false;
        Rescan();
    });
}

void HidController::Rescan() {
    std::vector<HidDevicePtr> found;
    QSet<QString> paths, identities;
    for (auto* provider : providers_) {
        for (auto& dev : provider->Scan()) {
            if (!dev || paths.contains(dev->Path())) continue;
            // Keep the object we already have for a device still present, so
            // a holder and the list agree on identity. A device that left and
            // came back under its path is another object: the old one may
            // still hold what belonged to the device that left.
            const QString identity = dev->Identity();
            auto same = std::find_if(devices_.begin(), devices_.end(), [&](const HidDevicePtr& d) {
                return d->Path() == dev->Path() && d->Identity() == identity;
            });
            found.push_back(same != devices_.end() ? *same : dev);
            paths.insert(dev->Path());
            identities.insert(identity);
        }
    }
    devices_ = std::move(found);
    if (identities == presentIdentities_) return;
    presentIdentities_ = identities;
    emit OnDeviceChange();
}

void HidController::EnumerateDevices(const std::function<bool(HidDevice&, int)>& onEnumerate) {
    const auto snapshot = devices_;
    for (int i = 0; i < int(snapshot.size()); ++i)
        if (!onEnumerate(*snapshot[i], i)) break;
}

HidDevicePtr HidController::AcquireDevice(int idx) {
    if (idx < 0 || idx >= int(devices_.size())) return nullptr;
    auto dev = devices_[idx];
    if (held_.contains(dev.get())) return nullptr;
    held_.insert(dev.get());
    return dev;
}

void HidController::ReleaseDevice(const HidDevicePtr& device) {
    if (device) held_.remove(device.get());
}

} // namespace korvalen
