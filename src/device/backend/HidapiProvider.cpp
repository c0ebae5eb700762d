#include "device/backend/HidapiProvider.h"

#include "device/backend/HidapiDevice.h"
#include "device/backend/HidapiScan.h"

#include <QSocketNotifier>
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

HidapiProvider::~HidapiProvider() = default;

bool HidapiProvider::IsWatching() const {
    return monitor_ != nullptr;
}

void HidapiProvider::DrainMonitor() {
    // The socket is non-blocking: take every queued event, then one rescan
    // (the controller merges bursts anyway).
    bool any = false;
    while (udev_device* dev = udev_monitor_receive_device(monitor_->monitor)) {
        // udev tells of a node only once its rules (access rights) have run.
        if (const char* node = udev_device_get_devnode(dev)) ++events_[QByteArray(node)];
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
    std::vector<HidDevicePtr> devices;
    for (auto& info : DescribeDevices(enumerate_(), sysfsRoot_)) {
        if (const quint64 seen = events_.value(info.NodePath))
            info.Path += QStringLiteral("~%1").arg(seen);
        devices.push_back(std::make_shared<HidapiDevice>(std::move(info)));
    }
    return devices;
}

} // namespace korvalen
