/*
 * Builds a HID controller and scans once; the provider must be added before Rescan to take part.
 */
#include "cli/CliDevice.h"
#include "device/backend/HidapiProvider.h"

namespace korvalen::cli {

std::unique_ptr<HidController> ScanSystemDevices() {
    auto controller = std::make_unique<HidController>();
    controller->AddProvider(new HidapiProvider);
    controller->Rescan();
    return controller;
}

} // namespace korvalen::cli
