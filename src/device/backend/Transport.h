#pragma once
// How input reports travel from a USB HID device to the reader, and how many
// the host keeps for it while the reader is held up.
//
// hidraw: the kernel's HID driver reads the interrupt endpoint and keeps at
// most 64 reports per open handle; what comes while they wait is dropped
// without a trace (2.7 ms at 24,000 reports/s).
// usb: the program reads the interrupt endpoint itself with many transfers
// queued at the host controller, which fills them while the program is held.

#include <QString>
#include <cmath>
#include <optional>

namespace korvalen {

enum class Transport { Auto, Hidraw, Usb };

// Reports the kernel keeps per hidraw handle.
constexpr int HidrawQueueDepth = 64;
// Transfers queued on the interrupt IN endpoint unless asked otherwise; more
// when 50 ms at the endpoint's highest rate need more.
constexpr int DefaultUsbTransfers = 1024;
constexpr int MinUsbTransfers = 1;
constexpr int MaxUsbTransfers = 65536;
// What the queue must bridge at the endpoint's highest rate.
constexpr double UsbQueueSeconds = 0.05;

// Transfers enough for UsbQueueSeconds at reportsPerSecond, never fewer than
// the default.
inline int UsbTransfersFor(double reportsPerSecond) {
    const double needed = std::ceil(reportsPerSecond * UsbQueueSeconds);
    if (!(needed > DefaultUsbTransfers)) return DefaultUsbTransfers;
    return needed >= MaxUsbTransfers ? MaxUsbTransfers : int(needed);
}

inline QString TransportName(Transport t) {
    switch (t) {
    case Transport::Hidraw:
        return QStringLiteral("hidraw");
    case Transport::Usb:
        return QStringLiteral("usb");
    case Transport::Auto:
        break;
    }
    return QStringLiteral("auto");
}

// "usb", "hidraw" or "auto"; nullopt for anything else.
inline std::optional<Transport> ParseTransport(const QString& text) {
    for (Transport t : {Transport::Auto, Transport::Hidraw, Transport::Usb})
        if (text == TransportName(t)) return t;
    return std::nullopt;
}

// The transport asked for, and for the USB one how many transfers (0: as
// many as the endpoint's rate needs).
struct TransportChoice {
    Transport transport = Transport::Auto;
    int usbTransfers = 0;
};

} // namespace korvalen
