#pragma once
// A device that lives inside the program, so the console can be shown and
// tried without hardware. It answers the mode command like the real device:
// stream frames at the sampling clock, parameter reports twice a second, and
// parameter writes that show up in the next parameter report.
//
// Reports fall due by the clock; nothing runs in the background. Due reports
// wait in a model of the host's input queue: 64 reports as hidraw keeps, or
// as many as the USB transport queues transfers. When the reader lags and the
// queue is full, newer reports are lost and counted, as the host would lose
// them. Each report knows when it fell due and how
// many were lost just before it, so the losses show at their place.

#include "device/backend/DeviceClock.h"
#include "device/backend/HidController.h"
#include "device/backend/HidDevice.h"
#include "device/core/SimulatorModel.h"

#include <QLocale>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace korvalen {

// "English (United States)" style name of a language and its territory.
QString BuiltInDeviceLanguageName(QLocale::Language language, QLocale::Territory territory);

class SimulatedDevice : public HidDevice {
public:
    static constexpr std::chrono::microseconds ParamInterval{500000};
    static constexpr int MaxFrameRate = 1000000;

    // framesPerSecond > 0 sends that many stream reports per second whatever
    // clock the mode command asks for (load tests); 0 follows the command.
    // The transport decides the input queue's depth; left to itself the
    // simulator stands on hidraw.
    explicit SimulatedDevice(int framesPerSecond = 0, DeviceClock clock = SteadyDeviceClock(),
                             TransportChoice transport = {});
    ~SimulatedDevice() override;
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    void SetFrameRate(int framesPerSecond);
    int FrameRate() const;
    // Reports lost because the input queue was full.
    uint64_t DroppedReports() override;
    SimParameters Parameters() const;
    // The next read waits this long before it looks at the queue, as a
    // reader held up by the system would (benches).
    void HoldReader(std::chrono::microseconds hold);

    void SetTransport(TransportChoice transport) override;
    QString TransportName() override;
    QString TransportReason() override;
    int QueueDepth() override;

    QString Path() const override { return QStringLiteral("sim:0"); }
    QString GetProductString() override;
    QString GetManufacturerString() override;
    QString GetSerialNumberString() override;
    HidAttributes GetAttributes() const override;
    HidCaps GetCaps() override;
    QString GetIndexedString(int index) override;
    QStringList GetLanguageNames() override;
    QByteArray GetReportDescriptor() override;
    int ReadReport(uint8_t* buf, int size, int timeoutMs) override;
    int WriteReport(const uint8_t* buf, int count) override;
    void BeginReading() override;
    // The device's clock; a report's time is when it fell due by it.
    ReportTime Now() override;
    ReadMark LastRead() override;

private:
    using Micros = std::chrono::microseconds;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    const DeviceClock clock_;
    const Micros origin_;
    int frameRate_ = 0;
    Transport transport_;
    int queueDepth_;
    std::atomic<int64_t> holdMicros_{0};

    // Bytes 0..9 of the last mode command; what a short command leaves out
    // keeps its earlier value.
    std::array<uint8_t, 10> command_{SimModeReportId, 0, SimLayoutWord, 1, 0, 1, 2, 3, 4, 5};
    bool streamOn_ = false;
    bool paramsOn_ = false;
    // Stream frame k (from 1) falls due at streamStart_ + k * periodNum_ / periodDen_ µs.
    Micros streamStart_{0};
    int64_t periodNum_ = 5000;
    int64_t periodDen_ = 1;
    uint64_t streamIssued_ = 0; // frames fallen due since streamStart_, queued or lost
    uint64_t sampleBase_ = 0;   // sample number of frame 0 after streamStart_
    uint64_t serialBase_ = 0;   // frames fallen due between stream on and streamStart_
    Micros paramStart_{0};
    uint64_t paramIssued_ = 0;

    struct Queued {
        SimReport report;
        Micros time;
        uint64_t lostBefore;
    };
    std::deque<Queued> queue_;
    uint64_t dropped_ = 0;
    // Lost after the last queued report; they go with the next one queued.
    uint64_t lostPending_ = 0;
    ReadMark lastRead_;
    SimParameters params_;

    int SamplesPerFrame() const;
    void UpdatePeriod();
    uint64_t StreamDue(Micros now) const;
    Micros StreamTime(uint64_t frame) const;
    uint64_t ParamDue(Micros now) const;
    void Advance(Micros now);
    void ApplyModeCommand(const uint8_t* buf, int count, Micros now);
};

class SimulatedProvider : public HidDeviceProvider {
    Q_OBJECT
public:
    explicit SimulatedProvider(int framesPerSecond = 0, TransportChoice transport = {},
                               QObject* parent = nullptr);
    std::vector<HidDevicePtr> Scan() override;
    const std::shared_ptr<SimulatedDevice>& Device() const { return device_; }

private:
    std::shared_ptr<SimulatedDevice> device_;
};

} // namespace korvalen
