#pragma once
// How a device is named and described to the operator: its entry in the
// device list and the fields of the information dialog. The window and the
// command-line tool show the same texts.

#include <QString>
#include <cstdint>

namespace korvalen {

// The product name, or "Device VID=A2B PID=1F00" (upper-case hexadecimal, no
// leading zeros) for a device that reports none.
QString DeviceListName(const QString& product, uint16_t vendorId, uint16_t productId);

// An ID or version as exactly four upper-case hexadecimal digits: "0A2B".
QString DeviceHex4(uint16_t value);

// A report length (counting the report ID byte) as the data bytes it holds,
// in upper-case hexadecimal: 65 gives "40"; 0 (no such report) gives "0".
QString DeviceDataLength(uint16_t reportLength);

// The line of indexed string `index`: "%3d) %s" with the index plus one.
QString DeviceStringLine(int index, const QString& text);

} // namespace korvalen
