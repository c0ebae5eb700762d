/*
 * Resolves the text given for a device to a CliDevice, and reads the options that shape how its
 * reports come in. ReadDeviceOptions comes first, because FindDevice hands the rates and the
 * transport on to what it builds or finds. sim and replay each get a fresh controller with one
 * provider; an index, a VID:PID or a path is looked up among the scanned system devices. The
 * controller travels in the result beside the device, since it keeps the providers. CheckAccess is
 * a separate step that explains why a found device cannot be opened.
 */
#include "cli/CliDevice.h"

#include "cli/CliIo.h"
#include "device/backend/HidapiDevice.h"
#include "device/backend/ReplayDevice.h"
#include "device/backend/SimulatedDevice.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen::cli {

std::vector<OptionDef> DeviceOptionDefs() {
    return {
        {{QStringLiteral("sim-rate")},
         QStringLiteral("N"),
         QStringLiteral("sim: N stream reports per second whatever clock is asked for")},
        {{QStringLiteral("replay-rate")},
         QStringLiteral("N"),
         QStringLiteral("replay:FILE: N reports per second (default 1000)")},
        {{QStringLiteral("transport")},
         QStringLiteral("usb|hidraw"),
         QStringLiteral("how reports come in: usb reads the device's interrupt endpoint with "
                        "many transfers queued (it takes the device from the kernel's HID "
                        "driver while it reads, and gives it back), hidraw through the kernel's "
                        "64-report queue; by default usb when the device's USB node may be "
                        "opened, else hidraw. sim models either")},
        {{QStringLiteral("usb-transfers")},
         QStringLiteral("N"),
         QStringLiteral("usb: N transfers queued (default: enough for 50 ms at the endpoint's "
                        "highest rate, at least 1024)")},
    };
}

// All three numbers are read before the test, so with several bad ones error holds the last
// message. options is written only after each check has passed; on false it is unchanged.
bool ReadDeviceOptions(const Args& args, DeviceOptions& options, QString& error) {
    const auto sim =
        args.Integer(QStringLiteral("sim-rate"), 0, 0, SimulatedDevice::MaxFrameRate, error);
    const auto replay = args.Integer(QStringLiteral("replay-rate"), ReplayDevice::DefaultRate, 1,
                                     ReplayDevice::MaxRate, error);
    const auto transfers =
        args.Integer(QStringLiteral("usb-transfers"), 0, MinUsbTransfers, MaxUsbTransfers, error);
    if (!sim || !replay || !transfers) return false;
    const auto transport =
        ParseTransport(args.Value(QStringLiteral("transport"), QStringLiteral("auto")));
    if (!transport) {
        error = QStringLiteral("--transport takes usb or hidraw, not \"%1\"")
                    .arg(args.Value(QStringLiteral("transport")));
        return false;
    }
    options.simRate = int(*sim);
    options.replayRate = int(*replay);
    options.transport = {*transport, int(*transfers)};
    return true;
}

QString DeviceHelp() {
    return QStringLiteral(
        "DEVICE is an index of `korvalen-cli list`, a hidraw path (/dev/hidraw3),\n"
        "VID:PID in hexadecimal (1209:0001: the first such device), \"sim\" (the\n"
        "built-in simulated device) or \"replay:FILE\" (the received lines of a saved\n"
        "history, played back as a device).");
}

namespace {

// The first device of the controller that `match` accepts, taken for us.
HidDevicePtr Take(HidController& controller, const std::function<bool(HidDevice&)>& match) {
    // -1 marks no match, as indexes start at 0. The callback returns true to go on and false to
    // stop at the first match. An index holds only as long as the list stays the same, so the
    // device is acquired right after.
    int found = -1;
    controller.EnumerateDevices([&](HidDevice& dev, int idx) {
        if (!match(dev)) return true;
        found = idx;
        return false;
    });
    return found >= 0 ? controller.AcquireDevice(found) : nullptr;
}

QString NodeOf(const QString& path) {
    // "/dev/hidraw3#2" is the second collection of /dev/hidraw3.
    return path.section(QLatin1Char('#'), 0, 0);
}

} // namespace

std::optional<CliDevice> FindDevice(const QString& given, const DeviceOptions& options,
                                    QString& error, int& code) {
    CliDevice d;
    // Failure is the default code; the branches for a malformed argument change it to ExitUsage.
    code = ExitFailure;
    if (given == QLatin1String("sim")) {
        // The simulator is fetched from the provider before the controller takes it over, and
        // Rescan has to come before AcquireDevice so that the list has an entry. With a single
        // provider in a new controller, index 0 is the simulated device.
        auto* provider = new SimulatedProvider(options.simRate, options.transport);
        d.simulator = provider->Device();
        d.controller = std::make_unique<HidController>();
        d.controller->AddProvider(provider);
        d.controller->Rescan();
        d.device = d.controller->AcquireDevice(0);
        return d;
    }
    if (given.startsWith(QLatin1String("replay:"))) {
        // "replay:" has 7 characters, so "replay:a.txt" leaves "a.txt".
        const QString file = given.mid(7);
        if (file.isEmpty()) {
            error = QStringLiteral("replay: needs a file: replay:FILE (replay:- reads standard "
                                   "input)");
            code = ExitUsage;
            return std::nullopt;
        }
        // Pipes and terminals are streams to replay as well as files.
        const QFileInfo info(file);
        // "-" stands for standard input and not for a path, so it skips the file test. A missing
        // file counts as not readable and ends here too.
        if (file != QLatin1String("-") && (info.isDir() || !info.isReadable())) {
            error = QStringLiteral("cannot read the replay file %1: %2")
                        .arg(file, WhyNotReadable(file));
            return std::nullopt;
        }
        d.controller = std::make_unique<HidController>();
        auto* provider = new ReplayProvider(file, options.replayRate);
        d.replay = provider->Device();
        d.controller->AddProvider(provider);
        d.controller->Rescan();
        d.device = d.controller->AcquireDevice(0);
        return d;
    }

    static const QRegularExpression index(QStringLiteral("^[0-9]+$"));
    // One to four hex digits on each side keep both numbers within 16 bits. "1:2" and "0001:0002"
    // name the same device, while "12345:1" fits no form and is a usage error.
    static const QRegularExpression ids(QStringLiteral("^([0-9A-Fa-f]{1,4}):([0-9A-Fa-f]{1,4})$"));
    const auto idMatch = ids.match(given);
    const bool isPath = given.startsWith(QLatin1Char('/'));
    if (!index.match(given).hasMatch() && !idMatch.hasMatch() && !isPath) {
        error = QStringLiteral("\"%1\" is not a device: give an index of `korvalen-cli list`, a "
                               "hidraw path, VID:PID in hexadecimal, sim or replay:FILE")
                    .arg(given);
        code = ExitUsage;
        return std::nullopt;
    }

    d.controller = ScanSystemDevices();
    HidController& ctl = *d.controller;
    if (idMatch.hasMatch()) {
        const uint16_t vid = uint16_t(idMatch.captured(1).toUInt(nullptr, 16));
        const uint16_t pid = uint16_t(idMatch.captured(2).toUInt(nullptr, 16));
        d.device = Take(ctl, [&](HidDevice& dev) {
            const HidAttributes a = dev.GetAttributes();
            return a.VendorID == vid && a.ProductID == pid;
        });
        if (!d.device) error = QStringLiteral("no HID device with VID:PID %1").arg(given);
    } else if (isPath) {
        // The exact entry first, then the first collection of that node.
        d.device = Take(ctl, [&](HidDevice& dev) { return dev.Path() == given; });
        // NodeOf cuts the path at '#', so "/dev/hidraw3" finds "/dev/hidraw3#2" here. A given path
        // that has a '#' itself can match only in the exact pass.
        if (!d.device)
            d.device = Take(ctl, [&](HidDevice& dev) { return NodeOf(dev.Path()) == given; });
        if (!d.device) error = QStringLiteral("no HID device at %1").arg(given);
    } else {
        bool ok = false;
        // The pattern admits any number of digits, so toInt can overflow; ok is then false and the
        // message for an unlisted index follows. A minus sign cannot get this far, hence no test
        // for negative numbers.
        const int i = given.toInt(&ok);
        if (ok && i < ctl.DeviceCount()) d.device = ctl.AcquireDevice(i);
        if (!d.device)
            error = QStringLiteral("no HID device with index %1 (%2 listed; see korvalen-cli list)")
                        .arg(given)
                        .arg(ctl.DeviceCount());
    }
    if (!d.device) return std::nullopt;
    // Only system devices need this call: sim received its transport through the provider, and the
    // replay branch uses none.
    d.device->SetTransport(options.transport);
    return d;
}

bool CheckAccess(const CliDevice& d, QString& error) {
    // A device of another class, or a null pointer, makes the cast null and passes without a test.
    const auto hid = std::dynamic_pointer_cast<HidapiDevice>(d.device);
    if (!hid || hid->Queryable()) return true;
    // hidapi does not say why it could not open the node; the system does.
    const QByteArray node = hid->Info().NodePath;
    // This open serves the diagnosis only, and the descriptor is closed at once. errno means
    // something only after a failed call, so err stays 0 when the open succeeds, and the message
    // then gives no reason.
    const int fd = ::open(node.constData(), O_RDWR | O_CLOEXEC);
    const int err = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    const QString path = QString::fromLocal8Bit(node);
    if (err == EACCES || err == EPERM) {
        error = QStringLiteral(
                    "no access to %1 (permission denied). Install the udev rule shipped with "
                    "Korvalen:\n"
                    "  sudo cp packaging/70-korvalen-hidraw.rules /etc/udev/rules.d/\n"
                    "  sudo udevadm control --reload && sudo udevadm trigger\n"
                    "then plug the device in again.")
                    .arg(path);
    } else if (err != 0) {
        error =
            QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(err)));
    } else {
        error = QStringLiteral("cannot open %1").arg(path);
    }
    return false;
}

} // namespace korvalen::cli
