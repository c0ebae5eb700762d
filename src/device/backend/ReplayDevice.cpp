#include "device/backend/ReplayDevice.h"

#include "device/backend/SimulatedDevice.h"
#include "device/core/HistoryLineParser.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalen {

namespace {

int ClampRate(int reportsPerSecond) {
    return reportsPerSecond <= 0 ? ReplayDevice::DefaultRate
                                 : std::min(reportsPerSecond, ReplayDevice::MaxRate);
}

// After a pause longer than this (reception was off, the window was busy)
// the pace starts afresh instead of delivering the missed time in one burst.
constexpr std::chrono::microseconds MaxLag{1000000};

constexpr qsizetype ChunkBytes = 64 * 1024;
// A read scans at least this much before it minds its deadline, so that a
// read without waiting still gets past a long line.
constexpr qsizetype MinScanBytes = 1024 * 1024;

} // namespace

int ReplayDevice::RateFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() ||
        !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return DefaultRate;
    // Digits only: a number too long to read is a pace beyond the fastest.
    bool ok = false;
    const qulonglong rate = t.toULongLong(&ok);
    return ClampRate(!ok || rate > qulonglong(MaxRate) ? MaxRate : int(rate));
}

ReplayDevice::ReplayDevice(const QString& filePath, int reportsPerSecond, DeviceClock clock)
    : filePath_(QFileInfo(filePath).absoluteFilePath()),
      clock_(clock ? std::move(clock) : SteadyDeviceClock()), rate_(ClampRate(reportsPerSecond)) {}

ReplayDevice::~ReplayDevice() {
    if (fd_ >= 0) ::close(fd_);
}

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
    if (fd_ >= 0) return true;
    if (openFailed_) return false;
    // Non-blocking: a pipe without a writer must not hold the open, nor an
    // idle pipe or device the read, past the reader's slice.
    const QByteArray name = QFile::encodeName(filePath_);
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    int err = errno;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        err = EISDIR;
    }
    if (fd < 0) {
        openFailed_ = true;
        std::fprintf(stderr, "Korvalen replay: cannot open %s: %s\n", qPrintable(filePath_),
                     std::strerror(err));
        return false;
    }
    fd_ = fd;
    chunk_.resize(ChunkBytes);
    return true;
}

bool ReplayDevice::TakeLine() {
    QByteArray line = std::move(line_);
    line_.clear();
    const bool first = std::exchange(firstLine_, false);
    if (std::exchange(skipping_, false)) {
        // Far longer than any report line.
        ++invalidLines_;
        return false;
    }
    if (first && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    const auto parsed = ParseHistoryLine(line);
    if (!parsed) {
        ++invalidLines_;
        return false;
    }
    if (parsed->kind == HistoryLine::Written) return false;
    pending_ = parsed->bytes;
    return true;
}

bool ReplayDevice::FetchNext(std::chrono::steady_clock::time_point deadline) {
    qsizetype scanned = 0;
    for (;;) {
        if (chunkPos_ == chunkLen_) {
            if (readFailed_) return false;
            if (scanned >= MinScanBytes && std::chrono::steady_clock::now() >= deadline)
                return false;
            const ssize_t r = ::read(fd_, chunk_.data(), size_t(chunk_.size()));
            if (r < 0) {
                if (errno == EINTR) continue;
                // Nothing in the pipe yet; any other error would only repeat.
                if (errno != EAGAIN && errno != EWOULDBLOCK) readFailed_ = true;
                return false;
            }
            if (r == 0) {
                // The end for now: a last line without its line end is whole.
                // A file that grows, or a pipe that gets a writer, is read on
                // at the next read.
                if (line_.isEmpty() && !skipping_) return false;
                afterCr_ = false;
                return TakeLine();
            }
            chunkPos_ = 0;
            chunkLen_ = r;
            scanned += r;
        }
        const char* d = chunk_.constData();
        if (std::exchange(afterCr_, false) && d[chunkPos_] == '\n') {
            ++chunkPos_;
            continue;
        }
        qsizetype stop = chunkPos_;
        while (stop < chunkLen_ && d[stop] != '\n' && d[stop] != '\r')
            ++stop;
        if (!skipping_) {
            if (line_.size() + (stop - chunkPos_) > MaxLineLength) {
                skipping_ = true;
                line_.clear();
            } else {
                line_.append(d + chunkPos_, stop - chunkPos_);
            }
        }
        chunkPos_ = stop;
        if (stop == chunkLen_) continue;
        afterCr_ = d[stop] == '\r';
        ++chunkPos_;
        if (TakeLine()) return true;
    }
}

ReplayDevice::Micros ReplayDevice::DueTime(uint64_t k) const {
    return anchor_ + Micros(int64_t(__int128(k) * 1000000 / rate_));
}

int ReplayDevice::ReadReport(uint8_t* buf, int size, int timeoutMs) {
    if (!buf || size <= 0) return ReadFailed;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    std::lock_guard fileLock(fileMutex_);
    if (!OpenFile()) return ReadFailed;
    for (;;) {
        if (pending_.isEmpty() && !FetchNext(deadline)) {
            // Played to the end, or nothing to read yet: a quiet device.
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, deadline);
            return ReadTimeout;
        }
        std::unique_lock lock(mutex_);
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
