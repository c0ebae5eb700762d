#pragma once
// The frame shared by the two command reports the program builds itself:
// report ID in byte 0, end marker in byte 10, sent with the device's output
// report length.

#include <cstdint>
#include <vector>

namespace korvalen {

constexpr int CommandBytes = 11;
constexpr uint8_t CommandEndMarker = 0x55;
constexpr uint8_t NothingPending = 0xAA; // a parameter-write field that carries nothing

// The first outputLength bytes of the command, zeros after its end: a device
// with a longer output report gets zeros in bytes 11 and up, a shorter one
// only the first outputLength bytes. A negative length gives no bytes.
std::vector<uint8_t> PadReport(const uint8_t* bytes, int count, int outputLength);

} // namespace korvalen
