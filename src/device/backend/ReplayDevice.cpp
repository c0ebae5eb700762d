#include "device/backend/ReplayDevice.h"

#include "device/backend/SimulatedDevice.h"
#include "device/core/HistoryLineParser.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    : filePath_(filePath == QLatin1String("-") ? filePath : QFileInfo(filePath).absoluteFilePath()),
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

QString ReplayDevice::InputName() const {
    return filePath_ == QLatin1String("-") ? QStringLiteral("standard input") : filePath_;
}

QString ReplayDevice::GetProductString() {
    return QStringLiteral("Replay: ") + (filePath_ == QLatin1String("-")
                                             ? QStringLiteral("standard input")
                                             : QFileInfo(filePath_).fileName());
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
    return HidCaps{InputReportLength, 65, 0};
}

QString ReplayDevice::GetIndexedString(int index) {
    // A file is counted whole, so that the counts do not depend on how far
    // it has been played; a stream only as far as it has been read.
    uint64_t invalid = uint64_t(InvalidLineCount());
    uint64_t cut = uint64_t(CutLineCount());
    if (index == 3 || index == 4) {
        const QFileInfo info(filePath_);
        std::lock_guard lock(contentsMutex_);
        if (filePath_ != QLatin1String("-") && info.isFile() &&
            (!contents_ || info.size() != contentsSize_ ||
             info.lastModified().toMSecsSinceEpoch() != contentsTime_)) {
            contents_ = ReadContents(filePath_, false);
            contentsSize_ = info.size();
            contentsTime_ = info.lastModified().toMSecsSinceEpoch();
        }
        if (contents_) {
            invalid = std::max(invalid, contents_->invalid);
            cut = std::max(cut, contents_->cut);
        }
    }
    switch (index) {
    case 1:
        return GetManufacturerString();
    case 2:
        return GetProductString();
    case 3:
        return QStringLiteral("Invalid lines: %1").arg(invalid);
    case 4:
        return cut == 0 ? QString()
                        : QStringLiteral("R-lines cut to %1 data bytes: %2")
                              .arg(InputReportLength - 1)
                              .arg(cut);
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
    // Standard input is someone else's too: its own flags stay as they are,
    // and it is polled before every read instead.
    const QByteArray name = QFile::encodeName(filePath_);
    const bool standardInput = filePath_ == QLatin1String("-");
    int fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                           : ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    int err = errno;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        err = EISDIR;
    }
    stream_ = fd >= 0 && !S_ISREG(st.st_mode);
    namedPipe_ = fd >= 0 && S_ISFIFO(st.st_mode) && !standardInput;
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
    if (parsed->kind == HistoryLine::Lost) {
        // Counts beyond 2^64 exist only in made-up files; they stop there.
        const uint64_t room = UINT64_MAX - dropped_.load();
        const uint64_t lost = std::min(parsed->lost, room);
        lostPending_ += lost;
        dropped_ += lost;
        return false;
    }
    pending_ = parsed->bytes;
    // No device sends more than its report; a longer line is played as far
    // as the device could have sent it.
    if (pending_.size() > InputReportLength) {
        pending_.truncate(InputReportLength);
        ++cutLines_;
    }
    return true;
}

bool ReplayDevice::FetchNext(std::chrono::steady_clock::time_point deadline) {
    qsizetype scanned = 0;
    for (;;) {
        if (chunkPos_ == chunkLen_) {
            if (readFailed_) return false;
            if (scanned >= MinScanBytes && std::chrono::steady_clock::now() >= deadline)
                return false;
            // A stream without O_NONBLOCK of its own (standard input) must
            // not hold the reader.
            if (stream_ && !WaitReadable(0)) return false;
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
                if (!line_.isEmpty() || skipping_) {
                    afterCr_ = false;
                    if (TakeLine()) return true;
                }
                if (InputEnded()) ended_ = true;
                return false;
            }
            ended_ = false;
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
            // A stream is read as soon as its writer sends.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (stream_ && !ended_ && !readFailed_ && left.count() > 0 &&
                WaitReadable(int(left.count())))
                continue;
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
        if (!paced_ || due <= now) {
            lastLost_ = std::exchange(lostPending_, 0);
            if (lastLost_ != 0) {
                // Only this thread adds; the sum stops at a century, which
                // only made-up counts reach.
                constexpr __int128 Century = __int128(100) * 366 * 24 * 3600 * 1000000;
                const __int128 sum = lostTimeMicros_.load() + __int128(lastLost_) * 1000000 / rate_;
                lostTimeMicros_.store(int64_t(std::min(sum, Century)));
            }
            lastDue_ = (paced_ ? due : now) + Micros(lostTimeMicros_.load());
            const int n = std::min<int>(size, int(pending_.size()));
            std::memcpy(buf, pending_.constData(), size_t(n));
            pending_.clear();
            ++sinceAnchor_;
            ++reports_;
            return n;
        }
        const auto realNow = std::chrono::steady_clock::now();
        if (realNow >= deadline) return ReadTimeout;
        const auto wait =
            std::min(std::chrono::duration_cast<Micros>(deadline - realNow) + Micros(1), due - now);
        wake_.wait_for(lock, wait);
    }
}

ReportTime ReplayDevice::Now() {
    return clock_() + Micros(lostTimeMicros_.load());
}

HidDevice::ReadMark ReplayDevice::LastRead() {
    return {lastDue_, lastLost_};
}

bool ReplayDevice::WaitReadable(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return r > 0;
}

bool ReplayDevice::InputEnded() const {
    // A named pipe reads nothing both before its first writer and after its
    // last; only the second is an end (the kernel hangs up only then).
    if (!namedPipe_) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

std::optional<ReplayDevice::Contents> ReplayDevice::ReadContents(const QString& filePath,
                                                                 bool untilFirstReport) {
    if (filePath == QLatin1String("-") || !QFileInfo(filePath).isFile()) return std::nullopt;
    ReplayDevice dev(filePath, MaxRate);
    dev.paced_ = false;
    uint8_t buf[InputReportLength];
    for (;;) {
        const int n = dev.ReadReport(buf, int(sizeof buf), 0);
        if (n == ReadFailed) return std::nullopt;
        if (n > 0 && untilFirstReport) break;
        if (n != ReadTimeout) continue;
        if (dev.Ended()) break;
        // A read error that would only repeat.
        if (dev.readFailed_) return std::nullopt;
    }
    return Contents{dev.reports_.load(), uint64_t(dev.invalidLines_.load()),
                    uint64_t(dev.cutLines_.load())};
}

ReplayProvider::ReplayProvider(const QString& filePath, int reportsPerSecond, QObject* parent)
    : HidDeviceProvider(parent),
      device_(std::make_shared<ReplayDevice>(filePath, reportsPerSecond)) {}

std::vector<HidDevicePtr> ReplayProvider::Scan() {
    return {device_};
}

} // namespace korvalen
