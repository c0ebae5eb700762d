#pragma once
// One headless session under both front ends: the device the operator means,
// the reader with its ring and the dispatch by report ID, the sample store
// with its decoders, the mode command and the parameters, the counts of
// reports that could not be used, the history, and one road in and one road
// out of reception. The window's parts and every command of korvalen-cli
// drive this object; neither wires those pieces itself. It coordinates: the
// rules live in the pieces it holds.
//
// Every write, whichever part makes it, goes through WriteAndLog so that the
// history shows each report exactly as the device took it.

#include "acquisition/core/SamplePack.h"
#include "acquisition/core/SeriesFile.h"
#include "analysis/core/SampleRate.h"
#include "common/core/ReportTime.h"
#include "control/core/ModeCommand.h"
#include "control/engine/ControlOutput.h"
#include "device/backend/HidController.h"

#include <QObject>
#include <functional>
#include <optional>

namespace korvalen {

class Acquisition;
class DeviceControl;
class HistoryModel;
class Reception;
struct ModeSwitches;

// What a run has come to, counted once for every front end and command.
struct RunCounts {
    uint64_t reports = 0;      // received and handed on, every report ID
    uint64_t lost = 0;         // lost before they could be handled
    uint64_t shortReports = 0; // too short for their layout, not decoded
};

class Session : public QObject, public ControlOutput {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    // Says which device is selected now: the device list in the window, a
    // fixed device in the command-line tool.
    void SetSelector(std::function<HidDevicePtr()> selector) { selector_ = std::move(selector); }
    // CurDevice taken afresh from the selector; null when nothing is selected.
    HidDevicePtr TakeSelectedDevice() override;
    HidDevicePtr CurDevice() const { return current_; }
    void ForgetDevice() { current_.reset(); }

    Reception& reception() const { return *reception_; }
    Acquisition& acquisition() const { return *acquisition_; }
    DeviceControl& control() const { return *control_; }
    HistoryModel* History() const { return history_; }

    // The stream's packet layout: 8-bit single variable, or six 16-bit ones.
    // The decoder and the next mode command follow it; both front ends read
    // it here.
    void SetByteLayout(bool on);
    bool ByteLayout() const;
    // The sampling clock the mode command asks for (Clock1ms, Clock200us,
    // Clock400us), and the sample rate to
    // reckon with: the clock's, checked against what the stream's stamps
    // show since the last start or change of clock or layout.
    void SetClockCode(uint8_t code);
    uint8_t ClockCode() const { return clockCode_; }
    SampleRate Rate() const;
    // The channels' titles, 1..6 (empty: untitled): what the chart's legend
    // shows and what recordings and series files are headed by.
    void SetChannelTitle(int channel, const QString& title);
    const SeriesTitles& Titles() const { return titles_; }
    // The mode command for these requests, in the layout and on the clock in
    // force, with the channel variables chosen.
    ModeSwitches Command(bool rdgr, bool rdpar) const;

    // Reception on: a reader on the selected device (none when nothing is
    // selected), then the mode command built from `command` when one is
    // given. True when the device took the command; a front end decides what
    // a refusal means (the window stays as it is, the tool ends).
    bool Start(const std::optional<ModeSwitches>& command);
    // Reception off, always in this order: what has come is handled, the
    // stop command goes to the selected device (when the start sent a mode
    // command, taken or not: a device that took part of it must still hear
    // the stop), the reader ends, and what it still took is handled.
    void Stop();
    // Reception off without a word to the device, which may be gone already.
    void End();
    bool Receiving() const override { return receiving_; }

    // Reports lost before they could be handled (full ring, the device's own
    // queue) and reports too short for their layout (counted, not decoded),
    // since the last ResetCounts.
    uint64_t Lost() const;
    uint64_t ShortReports() const;
    RunCounts Counts() const;
    // Reports lost since the last sample pack, which no pack has carried
    // (the losses at the end of a reception).
    uint64_t LostAfterLastPack() const;
    void ResetCounts();

    // Writes count bytes of report (byte 0 the report ID) to the selected
    // device and logs the W-line of what the device took. A count of 0
    // writes nothing and logs the report ID alone, as a failed write does.
    // Returns the bytes the device took.
    int WriteAndLog(const uint8_t* report, int count) override;

signals:
    // A report went out (or was refused) and its line is in the history.
    void Written(int bytesTaken);
    // Every received report, after its R-line and its decoding, with the
    // time the reader stamped on it.
    void Received(const uint8_t* report, int bytes, ReportTime time);
    // `lost` reports went missing here in the stream (before the next report
    // received, or at the end of reception), after the store marked them.
    void Gap(uint64_t lost, ReportTime time);
    // Each admitted stream frame, decoded once (valid during the call): what
    // a recorder, an export or a view of the samples takes.
    void Samples(const SamplePack& pack);
    // The layout or the clock changed, whoever changed it.
    void LayoutChanged(bool byteLayout);
    void ClockChanged(uint8_t code);
    void TitleChanged(int channel, const QString& title);

private:
    std::function<HidDevicePtr()> selector_;
    HidDevicePtr current_;
    HistoryModel* history_;
    Reception* reception_;
    Acquisition* acquisition_;
    DeviceControl* control_;
    uint8_t clockCode_ = Clock1ms;
    SeriesTitles titles_;
    RateMeter rate_;
    uint64_t reports_ = 0;
    bool receiving_ = false;
    bool commanded_ = false; // the start sent a mode command
};

} // namespace korvalen
