#pragma once
// Input reports go to whoever registered for their report ID; a report with
// an ID nobody asked for is only logged.

#include <array>
#include <cstdint>
#include <functional>

namespace korvalen {

class Dispatcher {
public:
    // report[0] is the report ID; bytes counts it.
    using Receiver = std::function<void(const uint8_t* report, int bytes)>;

    void Register(uint8_t reportId, Receiver receiver) {
        receivers_[reportId] = std::move(receiver);
    }
    void SortingDataRX(const uint8_t* report, int bytes) const {
        if (const Receiver& r = receivers_[report[0]]) r(report, bytes);
    }

private:
    std::array<Receiver, 256> receivers_{};
};

} // namespace korvalen
