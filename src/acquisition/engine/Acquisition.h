#pragma once
// Stream frames into the sample store, without a screen: decoding, the
// store's counters, and the moment a block of samples is complete. Whoever
// shows the samples listens for BlockDue; a recording takes every admitted
// frame from FrameAdmitted.

#include "acquisition/core/SampleStore.h"
#include "common/core/ReportTime.h"

#include <QObject>
#include <cstdint>

namespace korvalen {

class Acquisition : public QObject {
    Q_OBJECT
public:
    explicit Acquisition(QObject* parent = nullptr);

    AcquisitionVars& Vars() { return vars_; }
    const AcquisitionVars& Vars() const { return vars_; }

    // The packet layout in force: 8-bit single variable, or six 16-bit ones.
    void SetByteLayout(bool on) { byteLayout_ = on; }
    bool ByteLayout() const { return byteLayout_; }

    // While held, stream frames are dropped: a loaded series file is going
    // into the store and no frame may be mixed into it.
    void SetHold(bool on) { hold_ = on; }
    bool Held() const { return hold_; }

    // The receiver of stream reports (ID 3), in the layout in force; the
    // time goes into the store's timeline with the samples it brought.
    void StreamRX(const uint8_t* report, int bytes, ReportTime time);
    void StreamRX(const uint8_t* report, int bytes);
    // Reports lost at this place of the stream, marked in the timeline.
    void GapRX(uint64_t lost, ReportTime time);
    // The layouts' decoders; `time` only travels on to FrameAdmitted.
    void WordFrameRX(const uint8_t* report, int bytes, ReportTime time = {});
    void ByteFrameRX(const uint8_t* report, int bytes, ReportTime time = {});

    void ResetCounters();

signals:
    // A stream frame passed the admission rule (not held, long enough for
    // its layout), in the layout it was decoded in, with the time the reader
    // stamped on it. The store keeps its samples while it has room; a
    // recording takes them all from here.
    void FrameAdmitted(const uint8_t* report, bool byteLayout, ReportTime time);
    // The next block of samples is complete in the store (PlotPage counts
    // it); byteLayout tells which decoder completed it.
    void BlockDue(bool byteLayout);

private:
    AcquisitionVars vars_;
    bool byteLayout_ = false;
    bool hold_ = false;
};

} // namespace korvalen
