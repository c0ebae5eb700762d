/*
 * Caches the last device the selector gave, sends output reports to it, and records each attempt
 * in the history before announcing it.
 */
#include "reception/Session.h"

#include "device/core/HistoryModel.h"

#include <algorithm>

namespace korvalen {

Session::Session(QObject* parent) : QObject(parent), history_(new HistoryModel(this)) {}

HidDevicePtr Session::TakeSelectedDevice() {
    HidDevicePtr dev = selector_ ? selector_() : nullptr;
    // An empty selection leaves current_ alone, so WriteAndLog keeps using the last device until
    // ForgetDevice.
    if (dev) current_ = dev;
    return dev;
}

void Session::AppendWLine(const uint8_t* report, int written) {
    history_->AppendW(report, std::max(written, 0));
}

// Testing count > 0 first keeps the clamp's bounds in order; a result of -1 becomes 0.
void Session::WriteAndLog(const uint8_t* report, int count) {
    // The line never lists more bytes than were handed over.
    const int written =
        count > 0 && current_ ? std::clamp(current_->WriteReport(report, count), 0, count) : 0;
    AppendWLine(report, written);
    emit Written(written);
}

} // namespace korvalen
