#pragma once
// The system's HID devices: every hidraw node that hidapi enumerates, watched
// for arrival and removal through udev.

#include "device/backend/HidController.h"

#include <memory>

namespace korvalen {

class HidapiProvider : public HidDeviceProvider {
    Q_OBJECT
public:
    explicit HidapiProvider(QObject* parent = nullptr);
    ~HidapiProvider() override;

    std::vector<HidDevicePtr> Scan() override;

    // False where udev cannot be reached (a container, say): the list then
    // stays as the scans find it, without notification of changes.
    bool IsWatching() const;

private:
    struct Monitor;
    std::unique_ptr<Monitor> monitor_;
    void DrainMonitor();
};

} // namespace korvalen
