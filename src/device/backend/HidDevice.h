#pragma once
// What the program needs of one HID device. Implemented over hidapi, by the
// built-in simulator, by the history replay device and by the scripted fake
// of the tests. Every call may come from the main thread; ReadReport comes
// from the reader thread while the main thread may WriteReport.

#include "common/core/ReportTime.h"
#include "device/backend/Transport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace korvalen {

struct HidAttributes {
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

// Report lengths count the report ID byte; 0 when the type is absent or the
// device cannot be queried.
struct HidCaps {
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
};

class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Stable identity within one controller (device node path or similar).
    virtual QString Path() const = 0;
    // Which device stands at Path(): differs when a device left and another
    // (or the same one again) came under the same path. The controller
    // compares these to see a change.
    virtual QString Identity() const { return Path(); }

    virtual QString GetProductString() = 0;
    virtual QString GetManufacturerString() = 0;
    virtual QString GetSerialNumberString() = 0;
    // Known from enumeration; never touches the device.
    virtual HidAttributes GetAttributes() const = 0;
    virtual HidCaps GetCaps() = 0;
    // index 1..255; empty when the device has no string there.
    virtual QString GetIndexedString(int index) = 0;
    // One name per language ID of string descriptor 0, in the device's order.
    virtual QStringList GetLanguageNames() = 0;
    // The report descriptor as the device gave it to the host; empty when
    // unknown (a replay, a device gone).
    virtual QByteArray GetReportDescriptor() { return {}; }

    // Result of one read of an input report.
    enum ReadStatus : int { ReadError = -2, ReadFailed = -1, ReadTimeout = 0 };
    // Waits up to timeoutMs for one input report and copies it into buf,
    // report ID in byte 0 (0 for devices without numbered reports), returning
    // the byte count. ReadTimeout when nothing came; ReadError when this read
    // failed but the device can still be read (the report it was to bring is
    // lost, and the reader marks the gap and reads on); ReadFailed when the
    // device cannot be read any more (gone, no access): the reader then ends.
    virtual int ReadReport(uint8_t* buf, int size, int timeoutMs) = 0;
    // Called before a reading thread starts, on the thread that starts it: a
    // device that opens something for reading does so now. hidraw hands a
    // report only to the handles open when it arrives, so a reader that
    // opened on its first read could miss the answer to a command sent
    // meanwhile.
    virtual void BeginReading() {}
    // Called by the reading thread after its last read: a device that holds
    // something open for reading lets go of it. The next read opens anew.
    virtual void EndReading() {}
    // Called from another thread when the reading thread is asked to end: a
    // device whose read waits on something of its own may return from it
    // now, so that the end does not wait out the read's timeout.
    virtual void WakeReader() {}

    // How the reports come in ("usb", "hidraw"; empty where there is no
    // such choice) and, in words for the operator, why that way.
    virtual QString TransportName() { return {}; }
    // Asks for a transport; takes effect at the next BeginReading.
    virtual void SetTransport(TransportChoice) {}
    virtual QString TransportReason() { return {}; }
    // How many input reports wait for a reader that is held up before the
    // newest are lost.
    virtual int QueueDepth() { return HidrawQueueDepth; }

    // Input reports the device layer knows it lost before they could be
    // read (a full input queue), counted since the device object was made.
    virtual uint64_t DroppedReports() { return 0; }

    // The clock by which reports are stamped; the steady clock unless the
    // device keeps time of its own.
    virtual ReportTime Now() { return SteadyReportTime(); }
    // What the device layer knows of the report the last ReadReport returned,
    // asked by the reading thread right after it: when the report was made
    // (by Now(); negative when the device cannot tell, and the reader stamps
    // it on arrival) and how many reports it lost just before it.
    struct ReadMark {
        ReportTime time{-1};
        uint64_t lostBefore = 0;
    };
    virtual ReadMark LastRead() { return {}; }

    // Sends one output report (buf[0] = report ID) and returns the number of
    // bytes written, 0 on failure.
    virtual int WriteReport(const uint8_t* buf, int count) = 0;
};

} // namespace korvalen
