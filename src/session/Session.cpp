/*
 * Connects the reader's dispatch to the two decoders and republishes the results as signals, on
 * which recorders and views depend. A received report passes through at most one decoder, is
 * counted and then emitted. Stream packs come back from acquisition and feed the rate meter on
 * their way out. Start and Stop bracket a reception with two flags, one for reception itself and
 * one for whether a mode command was asked for. Layout, clock and titles are kept between
 * receptions, while the measured rate starts afresh with each one.
 */
#include "session/Session.h"

#include "acquisition/engine/Acquisition.h"
#include "control/core/ModeCommand.h"
#include "control/core/ParamDecode.h"
#include "control/engine/DeviceControl.h"
#include "device/core/HistoryModel.h"
#include "reception/engine/Reception.h"

#include <algorithm>

namespace korvalen {

Session::Session(QObject* parent)
    : QObject(parent), history_(new HistoryModel(this)), reception_(new Reception(history_, this)),
      acquisition_(new Acquisition(this)), control_(new DeviceControl(this, this)) {
    Dispatcher& receivers = reception_->Receivers();
    // All 256 report IDs get a receiver, so a report that neither decoder wants is still counted
    // and emitted.
    for (int id = 0; id < 256; ++id)
        receivers.Register(uint8_t(id),
                           [this, id](const uint8_t* report, int bytes, ReportTime time) {
                               if (id == StreamReportId)
                                   acquisition_->StreamRX(report, bytes, time);
                               else if (id == ParamReportId)
                                   control_->ParseParamRX(report, bytes);
                               ++reports_;
                               emit Received(report, bytes, time);
                           });
    connect(acquisition_, &Acquisition::PackReady, this, [this](const SamplePack& pack) {
        // The meter takes the pack before Samples goes out, so a directly connected slot that asks
        // for Rate() sees this pack included.
        rate_.Report(pack.time, uint32_t(pack.rows), pack.lostBefore);
        emit Samples(pack);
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
    // An empty selection leaves current_ alone: WriteAndLog keeps writing to the device taken
    // earlier until ForgetDevice drops it.
    if (dev) current_ = dev;
    return dev;
}

void Session::SetByteLayout(bool on) {
    // Setting the same layout again must not throw away the stamps the rate has been measured
    // from, nor emit a change.
    if (on == acquisition_->ByteLayout()) return;
    acquisition_->SetByteLayout(on);
    rate_.Reset();
    emit LayoutChanged(on);
}

bool Session::ByteLayout() const {
    return acquisition_->ByteLayout();
}

void Session::SetClockCode(uint8_t code) {
    if (code == clockCode_) return;
    clockCode_ = code;
    rate_.Reset();
    emit ClockChanged(code);
}

void Session::SetChannelTitle(int channel, const QString& title) {
    // The channel number is used directly as the index, so the range check has to come before the
    // comparison that reads titles_.
    if (channel < 1 || channel > ChannelCount || titles_[size_t(channel)] == title) return;
    titles_[size_t(channel)] = title;
    emit TitleChanged(channel, title);
}

SampleRate Session::Rate() const {
    return ChooseSampleRate(ClockSampleRateHz(clockCode_), rate_.Hz());
}

ModeSwitches Session::Command(bool rdgr, bool rdpar) const {
    ModeSwitches s;
    s.rdgr = rdgr;
    s.rdpar = rdpar;
    s.byteLayout = ByteLayout();
    s.clock200us = clockCode_ == Clock200us;
    s.clock400us = clockCode_ == Clock400us;
    s.clock1ms = clockCode_ == Clock1ms;
    return s;
}

bool Session::Start(const std::optional<ModeSwitches>& command) {
    // Set even when no device turns up, so a later Stop still runs its whole sequence.
    receiving_ = true;
    // The stamps of another reception say nothing of this one's clock.
    rate_.Reset();
    commanded_ = command.has_value();
    const HidDevicePtr dev = TakeSelectedDevice();
    // Listening before the command goes out: the reports that answer it
    // must find the reader there.
    if (dev) reception_->Start(dev);
    // False also covers a reception started without a command: the reader may well be running
    // then.
    if (!dev || !command) return false;
    return control_->SendModeCommand(*command) > 0;
}

void Session::Stop() {
    // A second Stop ends here and sends no second stop command, but a reader still present without
    // the flag is ended all the same.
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

uint64_t Session::LostAfterLastPack() const {
    return acquisition_->LostPending();
}

RunCounts Session::Counts() const {
    return {reports_, Lost(), ShortReports()};
}

// The totals live in three places: the session's own count, the reception's losses and one
// short-report counter in each decoder. All must be zeroed together, or Counts would mix two runs.
void Session::ResetCounts() {
    reports_ = 0;
    reception_->ResetLost();
    acquisition_->Vars().ShortFrames = 0;
    control_->Vars().ShortParamReports = 0;
}

// For a count of 64, a device result of -1 becomes 0 and one of 65 becomes 64. The count is tested
// first because std::clamp needs its upper bound to be no less than 0.
int Session::WriteAndLog(const uint8_t* report, int count) {
    // The line never lists more bytes than were handed over.
    const int written =
        count > 0 && current_ ? std::clamp(current_->WriteReport(report, count), 0, count) : 0;
    history_->AppendW(report, std::max(written, 0));
    emit Written(written);
    return written;
}

} // namespace korvalen
