#include "session/Session.h"

#include "acquisition/engine/Acquisition.h"
#include "control/engine/DeviceControl.h"
#include "device/core/HistoryModel.h"
#include "reception/engine/Reception.h"

#include <algorithm>

namespace korvalen {

namespace {
constexpr uint8_t StreamReportId = 3;
constexpr uint8_t ParamReportId = 4;
} // namespace

Session::Session(QObject* parent)
    : QObject(parent), history_(new HistoryModel(this)), reception_(new Reception(history_, this)),
      acquisition_(new Acquisition(this)), control_(new DeviceControl(this, this)) {
    Dispatcher& receivers = reception_->Receivers();
    for (int id = 0; id < 256; ++id)
        receivers.Register(uint8_t(id),
                           [this, id](const uint8_t* report, int bytes, ReportTime time) {
                               if (id == StreamReportId)
                                   acquisition_->StreamRX(report, bytes, time);
                               else if (id == ParamReportId)
                                   control_->ParseParamRX(report, bytes);
                               emit Received(report, bytes, time);
                           });
    receivers.AddGapReceiver([this](uint64_t lost, ReportTime time) {
        acquisition_->GapRX(lost, time);
        emit Gap(lost, time);
    });
}

Session::~Session() {
    // The reader must not hand a report to a decoder that is going.
    End();
}

HidDevicePtr Session::TakeSelectedDevice() {
    HidDevicePtr dev = selector_ ? selector_() : nullptr;
    if (dev) current_ = dev;
    return dev;
}

bool Session::Start(const std::optional<ModeSwitches>& command) {
    receiving_ = true;
    commanded_ = command.has_value();
    const HidDevicePtr dev = TakeSelectedDevice();
    // Listening before the command goes out: the reports that answer it
    // must find the reader there.
    if (dev) reception_->Start(dev);
    if (!dev || !command) return false;
    return control_->SendModeCommand(*command) > 0;
}

void Session::Stop() {
    if (!receiving_ && !reception_->ReadThread()) return;
    // The history keeps the order of events: the reports received so far,
    // the stop command, then what came until the reader ended.
    reception_->HandleReceived();
    if (commanded_) control_->SendStopCommand();
    receiving_ = false;
    commanded_ = false;
    reception_->EndReader();
}

void Session::End() {
    receiving_ = false;
    commanded_ = false;
    reception_->EndReader();
}

uint64_t Session::Lost() const {
    return reception_->Lost();
}

uint64_t Session::ShortReports() const {
    return uint64_t(acquisition_->Vars().ShortFrames) + control_->Vars().ShortParamReports;
}

void Session::ResetCounts() {
    reception_->ResetLost();
    acquisition_->Vars().ShortFrames = 0;
    control_->Vars().ShortParamReports = 0;
}

int Session::WriteAndLog(const uint8_t* report, int count) {
    // The line never lists more bytes than were handed over.
    const int written =
        count > 0 && current_ ? std::clamp(current_->WriteReport(report, count), 0, count) : 0;
    history_->AppendW(report, std::max(written, 0));
    emit Written(written);
    return written;
}

} // namespace korvalen
