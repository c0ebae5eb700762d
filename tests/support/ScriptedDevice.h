#pragma once
// A HID device for tests: fixed identity and lengths, input reports fed by
// the test (or produced without end by a generator), and a record of every
// report written.

#include "device/backend/HidController.h"

#include <QByteArray>
#include <QMap>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace korvalen {

class ScriptedDevice : public HidDevice {
public:
    explicit ScriptedDevice(QString path = QStringLiteral("fake:0")) : path_(std::move(path)) {}

    QString product = QStringLiteral("Fake Device");
    QString manufacturer = QStringLiteral("Fake Maker");
    QString serial = QStringLiteral("F-0001");
    HidAttributes attributes{0x0A2B, 0x1F00, 0x0100};
    HidCaps caps{65, 65, 0};
    QMap<int, QString> strings;
    QStringList languages;
    // Bytes the device takes per write; -1 takes all.
    int writeLimit = -1;
    // Makes every read fail (device gone).
    std::atomic_bool readFails{false};

    QString Path() const override { return path_; }
    QString GetProductString() override { return product; }
    QString GetManufacturerString() override { return manufacturer; }
    QString GetSerialNumberString() override { return serial; }
    HidAttributes GetAttributes() const override { return attributes; }
    HidCaps GetCaps() override { return caps; }
    QString GetIndexedString(int index) override {
        ++stringQueries;
        return strings.value(index);
    }
    QStringList GetLanguageNames() override { return languages; }
    QByteArray descriptor;
    QByteArray GetReportDescriptor() override { return descriptor; }

    void Feed(const QByteArray& report);
    void Feed(std::initializer_list<uint8_t> bytes) {
        Feed(QByteArray(reinterpret_cast<const char*>(std::data(bytes)), int(bytes.size())));
    }
    // The read that comes to this place in the queue fails, and the device
    // stays readable.
    void FeedReadError();
    // Reports produced on every read, without end (flood tests); null stops.
    void SetGenerator(std::function<QByteArray()> gen);
    int Pending();

    int ReadReport(uint8_t* buf, int size, int timeoutMs) override;
    int WriteReport(const uint8_t* buf, int count) override;
    void BeginReading() override;
    void WakeReader() override;

    QVector<QByteArray> Written();
    std::atomic_int stringQueries{0};
    std::atomic_int reads{0};

private:
    QString path_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // A failed read where a report is missing.
    std::deque<std::optional<QByteArray>> queue_;
    std::function<QByteArray()> generator_;
    // A reader's end was asked for: reads return at once until the next start.
    bool woken_ = false;
    QVector<QByteArray> written_;
};

// A scripted device (or a subclass of it) with the given output report length.
template <class D = ScriptedDevice>
std::shared_ptr<D> Device(int outLen = 11, const QString& path = QStringLiteral("fake:0")) {
    auto d = std::make_shared<D>(path);
    d->caps.OutputReportByteLength = uint16_t(outLen);
    return d;
}

inline QByteArray Bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

class ScriptedProvider : public HidDeviceProvider {
    Q_OBJECT
public:
    using HidDeviceProvider::HidDeviceProvider;
    std::vector<HidDevicePtr> devices;
    std::vector<HidDevicePtr> Scan() override { return devices; }
    // Replaces the present devices and reports the change.
    void SetDevices(std::vector<HidDevicePtr> now) {
        devices = std::move(now);
        emit Changed();
    }
};

} // namespace korvalen
