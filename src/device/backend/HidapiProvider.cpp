#include "device/backend/HidapiProvider.h"

#include "device/backend/HidapiDevice.h"
#include "device/backend/HidapiScan.h"

#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <hidapi/hidapi.h>
#include <libudev.h>

namespace korvalen {

namespace {

QString FromWide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

struct HidapiProvider::Monitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Monitor() {
        notifier.reset(); // before the descriptor it watches is closed
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};

HidapiProvider::HidapiProvider(QObject* parent)
    : HidapiProvider(&HidapiProvider::HidapiEnumeration, QStringLiteral("/sys"), parent) {}

HidapiProvider::HidapiProvider(Enumerator enumerate, QString sysfsRoot, QObject* parent)
    : HidDeviceProvider(parent), enumerate_(std::move(enumerate)),
      sysfsRoot_(std::move(sysfsRoot)) {
    auto m = std::make_unique<Monitor>();
    m->context = udev_new();
    if (!m->context) return;
    m->monitor = udev_monitor_new_from_netlink(m->context, "udev");
    if (!m->monitor) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m->monitor) < 0)
        return;
    const int fd = udev_monitor_get_fd(m->monitor);
    if (fd < 0) return;
    m->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m->notifier.get(), &QSocketNotifier::activated, this, &HidapiProvider::DrainMonitor);
    monitor_ = std::move(m);
}

HidapiProvider::~HidapiProvider() {
    // A device may outlive its list; it must not call back into it.
    for (const auto& weak : listed_)
        if (const auto dev = weak.lock()) dev->SetOnRelease({});
}

void HidapiProvider::SetTransport(TransportChoice choice) {
    transport_ = choice;
    for (const auto& weak : listed_)
        if (const auto dev = weak.lock()) dev->SetTransport(choice);
}

bool HidapiProvider::IsWatching() const {
    return monitor_ != nullptr;
}

std::vector<std::shared_ptr<HidapiDevice>> HidapiProvider::OwnNode(const QByteArray& node) const {
    std::vector<std::shared_ptr<HidapiDevice>> own;
    for (const auto& weak : listed_)
        if (const auto dev = weak.lock();
            dev && dev->Info().NodePath == node && (dev->HoldsInterface() || dev->Returning()))
            own.push_back(dev);
    return own;
}

void HidapiProvider::DrainMonitor() {
    // The socket is non-blocking: take every queued event, then one rescan
    // (the controller merges bursts anyway).
    bool any = false;
    while (udev_device* dev = udev_monitor_receive_device(monitor_->monitor)) {
        // udev tells of a node only once its rules (access rights) have run.
        if (const char* node = udev_device_get_devnode(dev)) {
            const char* action = udev_device_get_action(dev);
            if (const auto own = OwnNode(QByteArray(node)); !own.empty()) {
                // Our USB transport took the node away or gave it back: the
                // device is the one listed.
                if (action && std::strcmp(action, "add") == 0)
                    for (const auto& dev : own)
                        dev->NodeReturned();
            } else {
                ++events_[QByteArray(node)];
            }
        }
        udev_device_unref(dev);
        any = true;
    }
    if (any) emit Changed();
}

std::vector<HidEnumEntry> HidapiProvider::HidapiEnumeration() {
    std::vector<HidEnumEntry> entries;
    std::lock_guard lock(HidapiGlobalMutex());
    hid_device_info* list = hid_enumerate(0, 0);
    for (auto* i = list; i; i = i->next) {
        if (!i->path) continue;
        HidEnumEntry e;
        e.NodePath = QByteArray(i->path);
        e.Product = FromWide(i->product_string);
        e.Manufacturer = FromWide(i->manufacturer_string);
        e.Serial = FromWide(i->serial_number);
        e.Attributes = {i->vendor_id, i->product_id, i->release_number};
        e.UsagePage = i->usage_page;
        e.Usage = i->usage;
        entries.push_back(std::move(e));
    }
    hid_free_enumeration(list);
    return entries;
}

std::vector<HidDevicePtr> HidapiProvider::Scan() {
    std::vector<std::shared_ptr<HidapiDevice>> made;
    for (auto& info : DescribeDevices(enumerate_(), sysfsRoot_)) {
        if (const quint64 seen = events_.value(info.NodePath))
            info.Path += QStringLiteral("~%1").arg(seen);
        made.push_back(std::make_shared<HidapiDevice>(std::move(info)));
    }
    // Nodes our USB transport took away, or is giving back: every
    // collection listed on them is still there.
    QSet<QByteArray> ownNodes;
    for (const auto& weak : listed_)
        if (const auto dev = weak.lock(); dev && (dev->HoldsInterface() || dev->Returning()))
            ownNodes.insert(dev->Info().NodePath);
    for (size_t i = 0; i < listed_.size(); ++i) {
        const auto own = listed_[i].lock();
        if (!own || !ownNodes.contains(own->Info().NodePath)) continue;
        const auto fresh = std::find_if(made.begin(), made.end(), [&](const auto& d) {
            return d->Path() == own->Path() && d->Info().Usb == own->Info().Usb;
        });
        if (fresh != made.end()) {
            // Given back: the node is made anew, the device is the same.
            own->AdoptNode((*fresh)->Info().Node);
            *fresh = own;
        } else if (own->UsbPresent()) {
            // Held, or its node not back yet: not unplugged, listed where it
            // was.
            made.insert(made.begin() + std::ptrdiff_t(std::min(i, made.size())), own);
        }
    }
    // The controller keeps the object it already has for a device still
    // present; those are the ones to follow.
    std::vector<std::weak_ptr<HidapiDevice>> kept;
    std::vector<HidDevicePtr> devices;
    for (auto& dev : made) {
        std::shared_ptr<HidapiDevice> same = dev;
        bool known = false;
        for (const auto& weak : listed_) {
            const auto old = weak.lock();
            if (old == dev) known = true;
            if (old && old->Path() == dev->Path() && old->Identity() == dev->Identity()) {
                same = old;
                known = true;
            }
        }
        // A device already listed keeps what it was told since.
        if (!known) same->SetTransport(transport_);
        // The interface given back, the node returns (or the device is
        // gone): a scan tells which.
        same->SetOnRelease([self = QPointer<HidapiProvider>(this)] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) emit self->Changed();
                },
                Qt::QueuedConnection);
        });
        kept.push_back(same);
        devices.push_back(std::move(same));
    }
    listed_ = std::move(kept);
    return devices;
}

} // namespace korvalen
