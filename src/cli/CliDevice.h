#pragma once
// The DEVICE argument: an index into `list`, a hidraw path, VID:PID in hex,
// "sim" (the built-in simulated device) or "replay:FILE" (a saved history
// played back). Found through the same controller and providers as the
// window's device list.

#include "cli/CliArgs.h"
#include "device/backend/HidController.h"
#include "device/backend/Transport.h"

#include <memory>
#include <optional>
#include <vector>

namespace korvalen {
class ReplayDevice;
class SimulatedDevice;
} // namespace korvalen

namespace korvalen::cli {

struct DeviceOptions {
    int simRate = 0;           // stream reports per second of "sim"; 0 follows the clock asked for
    int replayRate = 1000;     // reports per second of "replay:FILE"
    TransportChoice transport; // a USB device's, and the simulator's
};

// The options every command with a DEVICE takes, and reading them.
std::vector<OptionDef> DeviceOptionDefs();
bool ReadDeviceOptions(const Args& args, DeviceOptions& options, QString& error);
// The paragraph on DEVICE for the help texts.
QString DeviceHelp();

struct CliDevice {
    // The controller keeps the providers, and the providers their devices.
    std::unique_ptr<HidController> controller;
    HidDevicePtr device;
    std::shared_ptr<SimulatedDevice> simulator; // for "sim": its count of lost reports
    std::shared_ptr<ReplayDevice> replay;       // for "replay:FILE": its end and its counts
};

// The system's HID devices, scanned once, in the window's list order. In a
// file of its own (SystemScan.cpp), so that the tests can build the tool over
// a made-up machine in its place.
std::unique_ptr<HidController> ScanSystemDevices();

// The device DEVICE names. On failure: nullopt, the message in `error` and
// the exit code (ExitUsage for a DEVICE that is no device form at all,
// ExitFailure for one that names no present device) in `code`.
std::optional<CliDevice> FindDevice(const QString& given, const DeviceOptions& options,
                                    QString& error, int& code);

// True when the device can be opened for its reports; otherwise a message
// that says why, with the way to get access when permission is missing.
bool CheckAccess(const CliDevice& d, QString& error);

} // namespace korvalen::cli
