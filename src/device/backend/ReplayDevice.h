#pragma once
// Plays a saved report history back as if a device sent it: every R-line
// becomes one input report, in file order, at a fixed pace while the program
// reads. W-lines are passed over; lines that are neither are skipped and
// counted. The file is read a line at a time, so histories of millions of
// lines cost no more memory than short ones.

#include "device/backend/DeviceClock.h"
#include "device/backend/HidController.h"
#include "device/backend/HidDevice.h"

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace korvalen {

class ReplayDevice : public HidDevice {
public:
    static constexpr int DefaultRate = 1000;
    static constexpr int MaxRate = 1000000;
    // Longer lines cannot be a report; they are skipped unread.
    static constexpr qint64 MaxLineLength = 65536;

    explicit ReplayDevice(const QString& filePath, int reportsPerSecond = DefaultRate,
                          DeviceClock clock = SteadyDeviceClock());
    ~ReplayDevice() override;
    ReplayDevice(const ReplayDevice&) = delete;
    ReplayDevice& operator=(const ReplayDevice&) = delete;

    // reportsPerSecond <= 0 restores the default.
    void SetRate(int reportsPerSecond);
    int Rate() const;
    // Lines skipped so far because they are neither R- nor W-lines.
    int InvalidLineCount() const { return invalidLines_.load(); }
    QString FilePath() const { return filePath_; }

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

private:
    using Micros = std::chrono::microseconds;

    const QString filePath_; // absolute
    const DeviceClock clock_;
    std::atomic<int> invalidLines_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int rate_ = DefaultRate;
    std::unique_ptr<QFile> file_;
    bool openFailed_ = false;
    bool atEnd_ = false;
    QByteArray pending_; // next report to deliver, empty when none is read ahead
    // Report k (from 0) after the anchor is due at anchor_ + k / rate_ seconds.
    bool anchored_ = false;
    Micros anchor_{0};
    uint64_t sinceAnchor_ = 0;

    bool OpenFile();
    bool FetchNext();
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
