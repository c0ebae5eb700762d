#pragma once
// Plays a saved report history back as if a device sent it: every R-line
// becomes one input report, in file order, at a fixed pace while the program
// reads. An L-line (reports lost at that place when the history was taken)
// is played as that many reports lost before the next one. W-lines are
// passed over; lines of no kind are skipped and counted. Lines end at CR LF, LF or a lone CR; a
// UTF-8 byte order mark in front of the first line is no part of it. The file is read a line at a
// time, so histories of millions of lines cost no more memory than short
// ones. A pipe or a device may stand in for the file: it is read without
// blocking, and no read runs past its timeout, whatever the file holds;
// "-" is standard input. An R-line longer than the device's input report is
// cut to it and counted.

#include "device/backend/DeviceClock.h"
#include "device/backend/HidController.h"
#include "device/backend/HidDevice.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace korvalen {

class ReplayDevice : public HidDevice {
public:
    static constexpr int DefaultRate = 1000;
    static constexpr int MaxRate = 1000000;
    // Longer lines cannot be a report; they are skipped unread.
    static constexpr qint64 MaxLineLength = 65536;

    // The pace given as text (a command-line option): a whole number of
    // reports per second. Anything else, and 0 or less, gives DefaultRate;
    // more than MaxRate gives MaxRate.
    static int RateFromText(const QString& text);

    explicit ReplayDevice(const QString& filePath, int reportsPerSecond = DefaultRate,
                          DeviceClock clock = SteadyDeviceClock());
    ~ReplayDevice() override;
    ReplayDevice(const ReplayDevice&) = delete;
    ReplayDevice& operator=(const ReplayDevice&) = delete;

    // The device's input report, report ID included.
    static constexpr int InputReportLength = 65;

    // What a whole file holds, read apart from any replay of it.
    struct Contents {
        uint64_t reports = 0; // R-lines
        uint64_t invalid = 0; // lines that are neither R- nor W-lines
        uint64_t cut = 0;     // R-lines longer than the input report
    };
    // nullopt when `filePath` is no regular file or cannot be read; with
    // `untilFirstReport` the count stops at the first R-line.
    static std::optional<Contents> ReadContents(const QString& filePath, bool untilFirstReport);

    // reportsPerSecond <= 0 restores the default.
    void SetRate(int reportsPerSecond);
    int Rate() const;
    // Lines skipped so far because they are neither R- nor W-lines.
    int InvalidLineCount() const { return invalidLines_.load(); }
    // R-lines cut to the input report so far.
    int CutLineCount() const { return cutLines_.load(); }
    // Reports delivered so far.
    uint64_t ReportCount() const { return reports_.load(); }
    // The input has ended (the end of a file, a pipe whose writers have
    // gone) and every report in it has been delivered. A file that grows is
    // read on, and this is false again.
    bool Ended() const { return ended_.load(); }
    QString FilePath() const { return filePath_; }
    // "standard input" for "-", else the path.
    QString InputName() const;

    QString Path() const override { return QStringLiteral("replay:") + filePath_; }
    QString GetProductString() override;
    QString GetManufacturerString() override;
    QString GetSerialNumberString() override;
    HidAttributes GetAttributes() const override;
    HidCaps GetCaps() override;
    QString GetIndexedString(int index) override;
    QStringList GetLanguageNames() override;
    int ReadReport(uint8_t* buf, int size, int timeoutMs) override;
    int WriteReport(const uint8_t* buf, int count) override;
    // A report is stamped with the time it fell due on the pace, as a device
    // would have sent it: a replay's times are the same on every run, and a
    // reader that was late does not make the stream look uneven.
    ReportTime Now() override;
    ReadMark LastRead() override;
    // Reports of the L-lines read so far.
    uint64_t DroppedReports() override { return dropped_.load(); }

private:
    using Micros = std::chrono::microseconds;

    const QString filePath_; // absolute, or "-"
    const DeviceClock clock_;
    std::atomic<int> invalidLines_{0};
    std::atomic<int> cutLines_{0};
    std::atomic<uint64_t> reports_{0};
    std::atomic<bool> ended_{false};
    bool paced_ = true;

    // Pace: taken by ReadReport briefly and by SetRate.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int rate_ = DefaultRate;
    // Report k (from 0) after the anchor is due at anchor_ + k / rate_ seconds.
    bool anchored_ = false;
    Micros anchor_{0};
    uint64_t sinceAnchor_ = 0;
    // Due time of the report the last ReadReport gave; only the reading
    // thread touches it.
    Micros lastDue_{-1};
    // Lost reports of the L-lines before the pending report, and before the
    // report the last ReadReport gave.
    uint64_t lostPending_ = 0;
    uint64_t lastLost_ = 0;
    // The time the L-lines' lost reports would have taken at the pace, so
    // far: the device's clock runs that far ahead of the steady one, and the
    // stamps after a loss jump as a device's would. The pace itself does not
    // wait for it, so a replay of a long loss does not fall silent.
    std::atomic<int64_t> lostTimeMicros_{0};
    std::atomic<uint64_t> dropped_{0};

    // The file: one read at a time, never while the pace is locked for long.
    std::mutex fileMutex_;
    int fd_ = -1;
    bool stream_ = false; // a pipe, a terminal, a device: polled before a read
    bool namedPipe_ = false;
    bool openFailed_ = false;
    bool readFailed_ = false; // a read error that would only repeat: quiet from then on
    QByteArray chunk_;        // bytes read and not yet looked at: [chunkPos_, chunkLen_)
    qsizetype chunkPos_ = 0;
    qsizetype chunkLen_ = 0;
    QByteArray line_;       // the line so far
    bool skipping_ = false; // the line is too long to be a report
    bool afterCr_ = false;  // the last line ended at a CR: an LF next belongs to it
    bool firstLine_ = true;
    QByteArray pending_; // next report to deliver, empty when none is read ahead

    // The whole file's count of invalid lines, for the identity strings.
    std::mutex contentsMutex_;
    std::optional<Contents> contents_;
    qint64 contentsSize_ = -1;
    qint64 contentsTime_ = 0;

    bool OpenFile();
    // Whether a read of a stream would find something within `timeoutMs`.
    bool WaitReadable(int timeoutMs) const;
    // At a read of no bytes: has the input ended, or is there no writer yet?
    bool InputEnded() const;
    // Reads ahead to the next R-line. False when there is none for now (end
    // of the file, a pipe with nothing to read) or when the deadline has come
    // after at least MinScanBytes.
    bool FetchNext(std::chrono::steady_clock::time_point deadline);
    // Takes line_ as a finished line; true when it was an R-line.
    bool TakeLine();
    Micros DueTime(uint64_t k) const;
};

class ReplayProvider : public HidDeviceProvider {
    Q_OBJECT
public:
    explicit ReplayProvider(const QString& filePath,
                            int reportsPerSecond = ReplayDevice::DefaultRate,
                            QObject* parent = nullptr);
    std::vector<HidDevicePtr> Scan() override;
    const std::shared_ptr<ReplayDevice>& Device() const { return device_; }

private:
    std::shared_ptr<ReplayDevice> device_;
};

} // namespace korvalen
