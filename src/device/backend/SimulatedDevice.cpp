#include "device/backend/SimulatedDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace korvalen {

namespace {

using Micros = std::chrono::microseconds;
constexpr Micros Never = Micros::max();

int ClampRate(int framesPerSecond) {
    return std::clamp(framesPerSecond, 0, SimulatedDevice::MaxFrameRate);
}

int QueueDepthFor(const TransportChoice& choice, int framesPerSecond) {
    if (choice.transport != Transport::Usb) return HidrawQueueDepth;
    if (choice.usbTransfers > 0) return std::min(choice.usbTransfers, MaxUsbTransfers);
    // The endpoint's highest rate is what the stream is set to; following
    // the clock, the fastest clock's frames come far below the default.
    return UsbTransfersFor(double(framesPerSecond));
}

} // namespace

QString BuiltInDeviceLanguageName(QLocale::Language language, QLocale::Territory territory) {
    return QStringLiteral("%1 (%2)").arg(QLocale::languageToString(language),
                                         QLocale::territoryToString(territory));
}

SimulatedDevice::SimulatedDevice(int framesPerSecond, DeviceClock clock, TransportChoice transport)
    : clock_(clock ? std::move(clock) : SteadyDeviceClock()), origin_(clock_()),
      frameRate_(ClampRate(framesPerSecond)),
      transport_(transport.transport == Transport::Usb ? Transport::Usb : Transport::Hidraw),
      queueDepth_(QueueDepthFor(transport, frameRate_)) {
    UpdatePeriod();
}

SimulatedDevice::~SimulatedDevice() {
    if (dropped_ != 0)
        std::fprintf(stderr, "Korvalen Simulator: %llu input reports dropped (input queue full)\n",
                     static_cast<unsigned long long>(dropped_));
}

void SimulatedDevice::SetFrameRate(int framesPerSecond) {
    std::lock_guard lock(mutex_);
    const Micros now = clock_();
    Advance(now);
    frameRate_ = ClampRate(framesPerSecond);
    // Frames already due keep their times; the new pace starts here.
    sampleBase_ += streamIssued_ * uint64_t(SamplesPerFrame());
    serialBase_ += streamIssued_;
    streamStart_ = now;
    streamIssued_ = 0;
    UpdatePeriod();
    wake_.notify_all();
}

int SimulatedDevice::FrameRate() const {
    std::lock_guard lock(mutex_);
    return frameRate_;
}

uint64_t SimulatedDevice::DroppedReports() {
    std::lock_guard lock(mutex_);
    Advance(clock_());
    return dropped_;
}

SimParameters SimulatedDevice::Parameters() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void SimulatedDevice::HoldReader(std::chrono::microseconds hold) {
    holdMicros_.store(hold.count());
}

void SimulatedDevice::SetTransport(TransportChoice transport) {
    std::lock_guard lock(mutex_);
    transport_ = transport.transport == Transport::Usb ? Transport::Usb : Transport::Hidraw;
    queueDepth_ = QueueDepthFor(transport, frameRate_);
}

QString SimulatedDevice::TransportName() {
    std::lock_guard lock(mutex_);
    return korvalen::TransportName(transport_);
}

QString SimulatedDevice::TransportReason() {
    std::lock_guard lock(mutex_);
    return QStringLiteral("simulated, %1 reports queued").arg(queueDepth_);
}

int SimulatedDevice::QueueDepth() {
    std::lock_guard lock(mutex_);
    return queueDepth_;
}

QString SimulatedDevice::GetProductString() {
    return QStringLiteral("Korvalen Simulator");
}
QString SimulatedDevice::GetManufacturerString() {
    return QStringLiteral("Korvalen Lab");
}
QString SimulatedDevice::GetSerialNumberString() {
    return QStringLiteral("SIM-0001");
}

HidAttributes SimulatedDevice::GetAttributes() const {
    return HidAttributes{0x1209, 0x0001, 0x0100};
}

HidCaps SimulatedDevice::GetCaps() {
    return HidCaps{SimReportLength, SimReportLength, 0};
}

QString SimulatedDevice::GetIndexedString(int index) {
    switch (index) {
    case 1:
        return GetManufacturerString();
    case 2:
        return GetProductString();
    case 3:
        return QStringLiteral("Dropped reports: %1").arg(DroppedReports());
    default:
        return {};
    }
}

QStringList SimulatedDevice::GetLanguageNames() {
    return {BuiltInDeviceLanguageName(QLocale::English, QLocale::UnitedStates),
            BuiltInDeviceLanguageName(QLocale::Russian, QLocale::Russia)};
}

QByteArray SimulatedDevice::GetReportDescriptor() {
    // What the device itself declares: vendor page, outputs 1 (mode command)
    // and 2 (parameter write), inputs 3 (stream) and 4 (parameters), each of
    // 64 data bytes. GetCaps gives the lengths this yields.
    // clang-format off
    static const uint8_t descriptor[] = {
        0x06, 0x00, 0xFF, // Usage Page (Vendor-defined 0xFF00)
        0x09, 0x01,       // Usage (Vendor 0x0001)
        0xA1, 0x01,       // Collection (Application)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
        0x95, 0x40,       //   Report Count (64)
        0x85, SimModeReportId, 0x09, 0x01, 0x91, 0x02,       // Output
        0x85, SimParamWriteReportId, 0x09, 0x01, 0x91, 0x02, // Output
        0x85, SimStreamReportId, 0x09, 0x01, 0x81, 0x02,     // Input
        0x85, SimParamReportId, 0x09, 0x01, 0x81, 0x02,      // Input
        0xC0,             // End Collection
    };
    // clang-format on
    return QByteArray(reinterpret_cast<const char*>(descriptor), sizeof descriptor);
}

int SimulatedDevice::SamplesPerFrame() const {
    return command_[2] == SimLayoutByte ? SimByteSamples : SimWordSamples;
}

void SimulatedDevice::UpdatePeriod() {
    if (frameRate_ > 0) {
        periodNum_ = 1000000;
        periodDen_ = frameRate_;
        return;
    }
    // Clock codes: 1 = 1 ms, 2 = 200 µs, 4 = 400 µs per sample; an unknown
    // code runs at 1 ms rather than stalling the stream.
    int sampleMicros = 1000;
    if (command_[3] == 2) sampleMicros = 200;
    if (command_[3] == 4) sampleMicros = 400;
    periodNum_ = int64_t(sampleMicros) * SamplesPerFrame();
    periodDen_ = 1;
}

uint64_t SimulatedDevice::StreamDue(Micros now) const {
    if (!streamOn_ || now <= streamStart_) return 0;
    const __int128 elapsed = (now - streamStart_).count();
    return uint64_t(elapsed * periodDen_ / periodNum_);
}

SimulatedDevice::Micros SimulatedDevice::StreamTime(uint64_t frame) const {
    // Rounded up, so a frame is never due before its samples are taken.
    const __int128 t = (__int128(frame) * periodNum_ + periodDen_ - 1) / periodDen_;
    const __int128 limit = std::numeric_limits<int64_t>::max() - streamStart_.count();
    return t > limit ? Never : streamStart_ + Micros(int64_t(t));
}

uint64_t SimulatedDevice::ParamDue(Micros now) const {
    if (!paramsOn_ || now < paramStart_) return 0;
    // The first report is due as soon as reports are asked for.
    return uint64_t((now - paramStart_) / ParamInterval) + 1;
}

void SimulatedDevice::Advance(Micros now) {
    const uint64_t streamDue = StreamDue(now);
    const uint64_t paramDue = ParamDue(now);

    while (queue_.size() < size_t(queueDepth_)) {
        const Micros ts = streamIssued_ < streamDue ? StreamTime(streamIssued_ + 1) : Never;
        const Micros tp =
            paramIssued_ < paramDue ? paramStart_ + ParamInterval * int64_t(paramIssued_) : Never;
        if (ts == Never && tp == Never) break;
        Queued& queued = queue_.emplace_back();
        SimReport& report = queued.report;
        queued.time = std::min(ts, tp);
        queued.lostBefore = lostPending_;
        lostPending_ = 0;
        if (tp <= ts) {
            const double seconds = std::chrono::duration<double>(tp - origin_).count();
            BuildSimParamReport(report, params_, seconds);
            ++paramIssued_;
        } else {
            const uint64_t first = sampleBase_ + streamIssued_ * uint64_t(SamplesPerFrame());
            if (command_[2] == SimLayoutByte) {
                BuildSimByteFrame(report, command_[4], first);
            } else {
                std::array<uint8_t, SimChannels> vars;
                std::copy(command_.begin() + 4, command_.end(), vars.begin());
                BuildSimWordFrame(report, vars, first, uint32_t(serialBase_ + streamIssued_));
            }
            ++streamIssued_;
        }
    }

    // The queue is full: whatever else fell due never reaches the host.
    const uint64_t lost = (streamDue - std::min(streamDue, streamIssued_)) +
                          (paramDue - std::min(paramDue, paramIssued_));
    dropped_ += lost;
    lostPending_ += lost;
    streamIssued_ = std::max(streamIssued_, streamDue);
    paramIssued_ = std::max(paramIssued_, paramDue);
}

void SimulatedDevice::ApplyModeCommand(const uint8_t* buf, int count, Micros now) {
    auto next = command_;
    std::memcpy(next.data(), buf, size_t(std::min<int>(count, int(next.size()))));

    const bool wasStreaming = streamOn_;
    const int oldSamples = SamplesPerFrame();
    const bool paceChanged = next[2] != command_[2] || next[3] != command_[3];
    command_ = next;
    streamOn_ = (command_[1] & SimRequestStream) != 0;
    const bool paramsWanted = (command_[1] & SimRequestParams) != 0;

    if (streamOn_ && !wasStreaming) {
        streamStart_ = now;
        streamIssued_ = 0;
        sampleBase_ = 0;
        serialBase_ = 0;
    } else if (streamOn_ && paceChanged) {
        // A new layout or clock takes effect from now; the waveform goes on
        // where it was.
        sampleBase_ += streamIssued_ * uint64_t(oldSamples);
        serialBase_ += streamIssued_;
        streamStart_ = now;
        streamIssued_ = 0;
    }
    if (paramsWanted && !paramsOn_) {
        paramStart_ = now;
        paramIssued_ = 0;
    }
    paramsOn_ = paramsWanted;
    UpdatePeriod();
}

int SimulatedDevice::WriteReport(const uint8_t* buf, int count) {
    if (!buf || count <= 0) return 0;
    std::lock_guard lock(mutex_);
    const Micros now = clock_();
    // Reports due before this command were made under the old settings.
    Advance(now);
    if (buf[0] == SimModeReportId)
        ApplyModeCommand(buf, count, now);
    else if (buf[0] == SimParamWriteReportId)
        ApplySimParamWrite(params_, buf, count);
    wake_.notify_all();
    return count;
}

int SimulatedDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    if (const int64_t hold = holdMicros_.exchange(0); hold > 0)
        std::this_thread::sleep_for(Micros(hold));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    std::unique_lock lock(mutex_);
    for (;;) {
        const Micros now = clock_();
        Advance(now);
        if (!queue_.empty()) {
            const int n = std::min(size, SimReportLength);
            const Queued& front = queue_.front();
            std::memcpy(buf, front.report.data(), size_t(n));
            lastRead_ = ReadMark{front.time, front.lostBefore};
            queue_.pop_front();
            return n;
        }
        const auto realNow = std::chrono::steady_clock::now();
        if (realNow >= deadline) return ReadTimeout;

        // Sleep until the next report is due or the time is up; a command
        // from the main thread wakes us earlier.
        auto wait = std::chrono::duration_cast<Micros>(deadline - realNow) + Micros(1);
        Micros next = Never;
        if (streamOn_) next = std::min(next, StreamTime(streamIssued_ + 1));
        if (paramsOn_) next = std::min(next, paramStart_ + ParamInterval * int64_t(paramIssued_));
        if (next != Never) wait = std::min(wait, std::max(next - now, Micros(1)));
        wake_.wait_for(lock, wait);
    }
}

void SimulatedDevice::BeginReading() {
    std::lock_guard lock(mutex_);
    // What was lost while nobody read belongs to no reception.
    lostPending_ = 0;
    for (Queued& q : queue_)
        q.lostBefore = 0;
}

ReportTime SimulatedDevice::Now() {
    return clock_();
}

HidDevice::ReadMark SimulatedDevice::LastRead() {
    // Set by ReadReport on the same thread; the lock only orders it for
    // race checkers should another reader come later.
    std::lock_guard lock(mutex_);
    return lastRead_;
}

SimulatedProvider::SimulatedProvider(int framesPerSecond, TransportChoice transport,
                                     QObject* parent)
    : HidDeviceProvider(parent),
      device_(std::make_shared<SimulatedDevice>(framesPerSecond, SteadyDeviceClock(), transport)) {}

std::vector<HidDevicePtr> SimulatedProvider::Scan() {
    return {device_};
}

} // namespace korvalen
