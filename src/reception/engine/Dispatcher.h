#pragma once
// Input reports go to whoever registered for their report ID, with the time
// the reader stamped on them; a report with an ID nobody asked for is only
// logged. Reports known to be lost reach every gap receiver at their place in
// the stream, before the report that follows them.

#include "common/core/ReportTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvalen {

class Dispatcher {
public:
    // report[0] is the report ID; bytes counts it.
    using Receiver = std::function<void(const uint8_t* report, int bytes, ReportTime time)>;
    // For receivers to whom the time does not matter.
    using UntimedReceiver = std::function<void(const uint8_t* report, int bytes)>;
    // `lost` reports went missing just before the report stamped `time`, or,
    // at the end of a reception, before `time` when the reader ended.
    using GapReceiver = std::function<void(uint64_t lost, ReportTime time)>;

    void Register(uint8_t reportId, Receiver receiver) {
        receivers_[reportId] = std::move(receiver);
    }
    void Register(uint8_t reportId, UntimedReceiver receiver) {
        if (!receiver) {
            receivers_[reportId] = nullptr;
            return;
        }
        receivers_[reportId] = [r = std::move(receiver)](const uint8_t* report, int bytes,
                                                         ReportTime) { r(report, bytes); };
    }
    void AddGapReceiver(GapReceiver receiver) { gapReceivers_.push_back(std::move(receiver)); }

    void SortingDataRX(const uint8_t* report, int bytes, ReportTime time = {}) const {
        if (const Receiver& r = receivers_[report[0]]) r(report, bytes, time);
    }
    void SortingGap(uint64_t lost, ReportTime time) const {
        for (const GapReceiver& r : gapReceivers_)
            r(lost, time);
    }

private:
    std::array<Receiver, 256> receivers_{};
    std::vector<GapReceiver> gapReceivers_;
};

} // namespace korvalen
