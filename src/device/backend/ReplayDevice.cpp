#include "device/backend/ReplayDevice.h"

#include "device/backend/SimulatedDevice.h"
#include "device/core/HistoryLineParser.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace korvalen {

namespace {

int ClampRate(int reportsPerSecond) {
    return reportsPerSecond <= 0 ? ReplayDevice::DefaultRate
                                 : std::min(reportsPerSecond, ReplayDevice::MaxRate);
}

// After a pause longer than this (reception was off, the window was busy)
// the pace starts afresh instead of delivering the missed time in one burst.
constexpr std::chrono::microseconds MaxLag{1000000};

} // namespace

ReplayDevice::ReplayDevice(const QString& filePath, int reportsPerSecond, DeviceClock clock)
    : filePath_(QFileInfo(filePath).absoluteFilePath()),
      clock_(clock ? std::move(clock) : SteadyDeviceClock()), rate_(ClampRate(reportsPerSecond)) {}

ReplayDevice::~ReplayDevice() = default;

void ReplayDevice::SetRate(int reportsPerSecond) {
    std::lock_guard lock(mutex_);
    rate_ = ClampRate(reportsPerSecond);
    anchored_ = false;
    wake_.notify_all();
}

int ReplayDevice::Rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

QString ReplayDevice::GetProductString() {
    return QStringLiteral("Replay: ") + QFileInfo(filePath_).fileName();
}
QString ReplayDevice::GetManufacturerString() {
    return QStringLiteral("Korvalen Lab");
}
QString ReplayDevice::GetSerialNumberString() {
    return {};
}

HidAttributes ReplayDevice::GetAttributes() const {
    return HidAttributes{0x1209, 0x0002, 0x0100};
}

HidCaps ReplayDevice::GetCaps() {
    return HidCaps{65, 65, 0};
}

QString ReplayDevice::GetIndexedString(int index) {
    switch (index) {
    case 1:
        return GetManufacturerString();
    case 2:
        return GetProductString();
    case 3:
        return QStringLiteral("Invalid lines: %1").arg(InvalidLineCount());
    default:
        return {};
    }
}

QStringList ReplayDevice::GetLanguageNames() {
    return {BuiltInDeviceLanguageName(QLocale::English, QLocale::UnitedStates)};
}

int ReplayDevice::WriteReport(const uint8_t* buf, int count) {
    return buf && count > 0 ? count : 0;
}

bool ReplayDevice::OpenFile() {
    if (file_) return true;
    if (openFailed_) return false;
    auto file = std::make_unique<QFile>(filePath_);
    if (!file->open(QIODevice::ReadOnly)) {
        openFailed_ = true;
        std::fprintf(stderr, "Korvalen replay: cannot open %s: %s\n", qPrintable(filePath_),
                     qPrintable(file->errorString()));
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool ReplayDevice::FetchNext() {
    while (!atEnd_) {
        QByteArray line = file_->readLine(MaxLineLength);
        if (line.isEmpty()) {
            // End of file, or a read error that would only repeat.
            atEnd_ = true;
            break;
        }
        if (!line.endsWith('\n') && !file_->atEnd()) {
            // Far longer than any report line: skip the rest of it unread.
            ++invalidLines_;
            for (;;) {
                const QByteArray rest = file_->readLine(MaxLineLength);
                if (rest.isEmpty() || rest.endsWith('\n')) break;
            }
            continue;
        }
        const auto parsed = ParseHistoryLine(line);
        if (!parsed) {
            ++invalidLines_;
            continue;
        }
        if (parsed->kind == HistoryLine::Written) continue;
        pending_ = parsed->bytes;
        return true;
    }
    return false;
}

ReplayDevice::Micros ReplayDevice::DueTime(uint64_t k) const {
    return anchor_ + Micros(int64_t(__int128(k) * 1000000 / rate_));
}

int ReplayDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    std::unique_lock lock(mutex_);
    if (!OpenFile()) return ReadFailed;
    for (;;) {
        if (pending_.isEmpty() && !FetchNext()) {
            // Played to the end: behave like a quiet device.
            wake_.wait_until(lock, deadline);
            return ReadTimeout;
        }
        const Micros now = clock_();
        if (!anchored_ || DueTime(sinceAnchor_) + MaxLag < now) {
            anchored_ = true;
            anchor_ = now;
            sinceAnchor_ = 0;
        }
        const Micros due = DueTime(sinceAnchor_);
        if (due <= now) {
            const int n = std::min<int>(size, int(pending_.size()));
            std::memcpy(buf, pending_.constData(), size_t(n));
            pending_.clear();
            ++sinceAnchor_;
            return n;
        }
        const auto realNow = std::chrono::steady_clock::now();
        if (realNow >= deadline) return ReadTimeout;
        const auto wait =
            std::min(std::chrono::duration_cast<Micros>(deadline - realNow) + Micros(1), due - now);
        wake_.wait_for(lock, wait);
    }
}

ReplayProvider::ReplayProvider(const QString& filePath, int reportsPerSecond, QObject* parent)
    : HidDeviceProvider(parent),
      device_(std::make_shared<ReplayDevice>(filePath, reportsPerSecond)) {}

std::vector<HidDevicePtr> ReplayProvider::Scan() {
    return {device_};
}

} // namespace korvalen
