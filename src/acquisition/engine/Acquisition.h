#pragma once
// Stream frames into the sample store, without a screen: decoding, the
// store's counters, and the moment a block of samples is complete. Whoever
// shows the samples listens for BlockDue; a recording, an export or a view
// that wants every sample takes each admitted frame, decoded once, from
// PackReady.

#include "acquisition/core/SamplePack.h"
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
    // The layouts' decoders; `time` only travels on to PackReady.
    void WordFrameRX(const uint8_t* report, int bytes, ReportTime time = {});
    void ByteFrameRX(const uint8_t* report, int bytes, ReportTime time = {});

    // Also starts the stream's sample numbers again from 0.
    void ResetCounters();
    // Reports lost since the last pack, which no pack has carried yet (the
    // losses at the end of a reception).
    uint64_t LostPending() const { return pack_.lostBefore; }

signals:
    // A stream frame passed the admission rule (not held, long enough for
    // its layout): its samples, decoded in the layout in force, once. The
    // store keeps them while it has room; a recording takes them all from
    // here. The pack is valid during the call only.
    void PackReady(const SamplePack& pack);
    // The next block of samples is complete in the store (PlotPage counts
    // it); byteLayout tells which decoder completed it.
    void BlockDue(bool byteLayout);

private:
    void HandOn(const uint8_t* report, bool byteLayout, ReportTime time, uint32_t storeFirst);

    AcquisitionVars vars_;
    // Filled afresh for every admitted frame: no allocation per report.
    SamplePack pack_;
    bool byteLayout_ = false;
    bool hold_ = false;
};

} // namespace korvalen
