#pragma once
// What device control needs of whoever holds the run: whether reception is
// on, the device the operator means now, and the one road a report takes to
// it. The session implements it; device control knows nothing else of it.

#include "device/backend/HidController.h"

#include <cstdint>

namespace korvalen {

class ControlOutput {
public:
    virtual ~ControlOutput() = default;
    virtual bool Receiving() const = 0;
    // The selected device, taken afresh; null when none is selected.
    virtual HidDevicePtr TakeSelectedDevice() = 0;
    // Writes count bytes of report (byte 0 the report ID) and logs what the
    // device took; returns the bytes taken.
    virtual int WriteAndLog(const uint8_t* report, int count) = 0;
};

} // namespace korvalen
