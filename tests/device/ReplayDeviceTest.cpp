#include "device/backend/ReplayDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korvalen;
using namespace std::chrono_literals;

namespace {

struct FakeClock {
    std::shared_ptr<std::atomic<int64_t>> us = std::make_shared<std::atomic<int64_t>>(5000000);
    DeviceClock get() const {
        return [p = us] { return std::chrono::microseconds(p->load()); };
    }
    void Advance(std::chrono::microseconds d) { *us += d.count(); }
};

const QString BadLineFixture = QStringLiteral(KORVALEN_FIXTURES "/replay_bad_line.txt");

// One read without waiting; the bytes delivered, or empty on a timeout.
QByteArray ReadNow(ReplayDevice& dev, int size = 68) {
    std::vector<uint8_t> buf(size_t(size), 0);
    const int n = dev.ReadReport(buf.data(), size, 0);
    EXPECT_NE(n, HidDevice::ReadFailed);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(buf.data()), n) : QByteArray();
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

} // namespace

TEST(ReplayDevice, Identity) {
    ReplayProvider provider(BadLineFixture);
    const auto devices = provider.Scan();
    ASSERT_EQ(devices.size(), 1u);
    HidDevice& dev = *devices[0];
    EXPECT_EQ(dev.Path(),
              "replay:" + QDir(KORVALEN_FIXTURES).absoluteFilePath("replay_bad_line.txt"));
    EXPECT_EQ(dev.GetProductString(), "Replay: replay_bad_line.txt");
    EXPECT_EQ(dev.GetAttributes().VendorID, 0x1209);
    EXPECT_EQ(dev.GetAttributes().ProductID, 0x0002);
    EXPECT_EQ(dev.GetAttributes().VersionNumber, 0x0100);
    EXPECT_EQ(dev.GetCaps().InputReportByteLength, 65);
    EXPECT_EQ(dev.GetCaps().OutputReportByteLength, 65);
    EXPECT_EQ(dev.GetCaps().FeatureReportByteLength, 0);
    EXPECT_EQ(dev.GetIndexedString(2), "Replay: replay_bad_line.txt");
    EXPECT_EQ(provider.Device()->Rate(), ReplayDevice::DefaultRate);
    const uint8_t report[11] = {1, 3, 6, 1, 0, 1, 2, 3, 4, 5, 0x55};
    EXPECT_EQ(dev.WriteReport(report, 11), 11);
}

TEST(ReplayDevice, PlaysReceivedLinesInOrderAndSkipsTheRest) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        QString path;
        std::vector<const char*> reports;
        int invalid;
    } cases[] = {
        {"a saved history with a line that is neither R nor W",
         BadLineFixture,
         {"040100e6", "030007d0", "05", "030aff"},
         1},
        // The one invalid line is the empty one between two CRs.
        {"a byte order mark and every kind of line end",
         WriteFile(dir, "ends.txt",
                   "\xEF\xBB\xBFR 03  01\rR 03  02\nR 03  03\r\nW 01  00\r\rR 03  04"),
         {"0301", "0302", "0303", "0304"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        ReplayDevice dev(c.path, 1000, clock.get());
        for (const char* expected : c.reports) {
            EXPECT_EQ(ReadNow(dev).toHex(), expected);
            // One report per millisecond at 1000 a second, not sooner.
            EXPECT_TRUE(ReadNow(dev).isEmpty());
            clock.Advance(1ms);
        }
        clock.Advance(1s);
        EXPECT_TRUE(ReadNow(dev).isEmpty()) << "after the last line the device stays quiet";
        EXPECT_EQ(dev.InvalidLineCount(), c.invalid);
        EXPECT_EQ(dev.GetIndexedString(3), QStringLiteral("Invalid lines: %1").arg(c.invalid));
    }
}

TEST(ReplayDevice, PaceFollowsTheRateAndRestartsAfterAPause) {
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text +=
            "R 03  " + QByteArray::number(i % 256, 16).toUpper().rightJustified(2, '0') + " \r\n";
    FakeClock clock;
    ReplayDevice dev(WriteFile(dir, "many.txt", text), 100, clock.get());

    // Each report is stamped with the time it fell due, however late it is
    // read: the ten read at once after 100 ms lie 10 ms apart.
    std::vector<int64_t> stamps;
    auto readAll = [&] {
        int n = 0;
        while (!ReadNow(dev).isEmpty()) {
            ++n;
            stamps.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(dev.LastRead().time).count());
        }
        return n;
    };
    EXPECT_EQ(readAll(), 1);
    clock.Advance(100ms);
    EXPECT_EQ(readAll(), 10);
    ASSERT_EQ(stamps.size(), 11u);
    for (size_t k = 0; k < stamps.size(); ++k)
        EXPECT_EQ(stamps[k], 5000000 + int64_t(k) * 10000) << k;
    EXPECT_EQ(dev.Now(), ReportTime(5100000us));
    // Reception off for a minute: playback goes on where it stopped, without
    // a burst of the missed minute.
    clock.Advance(60s);
    EXPECT_EQ(readAll(), 1);
    dev.SetRate(1000);
    EXPECT_EQ(readAll(), 1);
    clock.Advance(10ms);
    EXPECT_EQ(readAll(), 10);
    EXPECT_EQ(dev.InvalidLineCount(), 0);
}

// The losses a saved history marks play back as losses before the next
// report; those after the last report are counted all the same.
TEST(ReplayDevice, LostLinesPlayBackAsLosses) {
    QTemporaryDir dir;
    FakeClock clock;
    ReplayDevice dev(
        WriteFile(dir, "gaps.txt", "R 03  01 \r\nL 5\r\nL 2\r\nR 03  02 \r\nR 03  03 \r\nL 4\r\n"),
        1000, clock.get());
    std::vector<uint64_t> lostBefore;
    std::vector<ReportTime> times;
    for (;;) {
        clock.Advance(1ms);
        if (ReadNow(dev).isEmpty()) break;
        lostBefore.push_back(dev.LastRead().lostBefore);
        times.push_back(dev.LastRead().time);
    }
    EXPECT_EQ(lostBefore, (std::vector<uint64_t>{0, 7, 0}));
    // The stamps jump by the time the lost reports would have taken, 1 ms
    // each at this pace, while the pace itself goes on without waiting it out.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[1] - times[0], ReportTime(8ms));
    EXPECT_EQ(times[2] - times[1], ReportTime(1ms));
    EXPECT_GE(dev.Now(), times[2]);
    EXPECT_EQ(dev.DroppedReports(), 11u);
    EXPECT_EQ(dev.InvalidLineCount(), 0);
    EXPECT_TRUE(dev.Ended());
}

TEST(ReplayDevice, LongLinesAreCutAndHugeOnesSkipped) {
    QTemporaryDir dir;
    QByteArray longLine = "R 03  ";
    for (int i = 0; i < 100; ++i)
        longLine += "AB ";
    QByteArray text = longLine + "\r\n";
    text += "R " + QByteArray(ReplayDevice::MaxLineLength * 2, '0') + "\r\n";
    text += "\r\n";     // blank line
    text += "R 04  01"; // last line without its line end
    FakeClock clock;
    ReplayDevice dev(WriteFile(dir, "long.txt", text), 1000, clock.get());

    const QByteArray first = ReadNow(dev, 65);
    ASSERT_EQ(first.size(), 65);
    EXPECT_EQ(uint8_t(first[0]), 3);
    EXPECT_EQ(uint8_t(first[64]), 0xAB);
    clock.Advance(1ms);
    EXPECT_EQ(ReadNow(dev).toHex(), "0401");
    EXPECT_EQ(dev.InvalidLineCount(), 2);
}

TEST(ReplayDevice, MissingFileFailsTheRead) {
    QTemporaryDir dir;
    ReplayDevice dev(dir.filePath("gone.txt"));
    uint8_t buf[65];
    EXPECT_EQ(dev.ReadReport(buf, 65, 0), HidDevice::ReadFailed);
    EXPECT_EQ(dev.ReadReport(buf, 65, 0), HidDevice::ReadFailed);
}

TEST(ReplayDevice, WaitsForTheNextReportWithinTheTimeout) {
    // Real clock, slow pace: the second read must block until its report is
    // due rather than return a timeout at once. The pace counts from the
    // first read, so the time does too.
    ReplayDevice dev(BadLineFixture, 20);
    uint8_t buf[68];
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_GT(dev.ReadReport(buf, 68, 0), 0);
    EXPECT_EQ(dev.ReadReport(buf, 68, 30000), 4);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 40ms);
    EXPECT_EQ(buf[0], 3);
}

namespace {

// One read on its own thread. How long it took, or nullopt when it has not
// returned within 30 s (the device then stays alive with the thread).
std::optional<std::chrono::milliseconds> TimedRead(std::shared_ptr<ReplayDevice> dev, int timeoutMs,
                                                   int* result = nullptr) {
    auto done = std::make_shared<std::promise<int>>();
    auto future = done->get_future();
    const auto t0 = std::chrono::steady_clock::now();
    std::thread([dev, done, timeoutMs] {
        uint8_t buf[68];
        done->set_value(dev->ReadReport(buf, 68, timeoutMs));
    }).detach();
    if (future.wait_for(30s) != std::future_status::ready) return std::nullopt;
    if (result) *result = future.get();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0);
}

} // namespace

// Whatever the file is, a read returns within its timeout (with room for a
// loaded machine), so the reader can always be stopped within one slice.
TEST(ReplayDevice, EveryReadReturnsWithinItsTimeout) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // 16 GiB without a line end; a hole, so it takes no disk.
    const QString endless = WriteFile(dir, "endless.txt", "R 03  ");
    ASSERT_EQ(::truncate(QFile::encodeName(endless).constData(), off_t(16) << 30), 0);

    for (const QString& file : {QStringLiteral("/dev/zero"), fifo, endless}) {
        auto dev = std::make_shared<ReplayDevice>(file);
        for (int i = 0; i < 3; ++i) {
            int result = 1;
            const auto took = TimedRead(dev, 200, &result);
            ASSERT_TRUE(took) << file.toStdString() << ": the read never returned";
            EXPECT_LT(*took, 10s) << file.toStdString();
            EXPECT_EQ(result, HidDevice::ReadTimeout) << file.toStdString();
        }
    }
}

TEST(ReplayDevice, PipeIsPlayedAsItsWriterSends) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto dev = std::make_shared<ReplayDevice>(fifo);
    ASSERT_TRUE(TimedRead(dev, 0)); // opens the pipe for reading
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "R 03  0A", 8), 8);
    // Half a line is no report yet.
    int result = 1;
    ASSERT_TRUE(TimedRead(dev, 50, &result));
    EXPECT_EQ(result, HidDevice::ReadTimeout);
    ASSERT_EQ(::write(writer, " 0B\n", 4), 4);
    uint8_t buf[68] = {};
    EXPECT_EQ(dev->ReadReport(buf, 68, 1000), 3);
    EXPECT_EQ(buf[2], 0x0B);
    ::close(writer);
    EXPECT_EQ(dev->InvalidLineCount(), 0);
}

TEST(ReplayDevice, RateFromText) {
    const std::pair<const char*, int> cases[] = {
        {"250", 250},
        {" 250 ", 250},
        {"1", 1},
        {"0", ReplayDevice::DefaultRate},
        {"-5", ReplayDevice::DefaultRate},
        {"abc", ReplayDevice::DefaultRate},
        {"", ReplayDevice::DefaultRate},
        {"1e3", ReplayDevice::DefaultRate},
        {"12.5", ReplayDevice::DefaultRate},
        {"2000000", ReplayDevice::MaxRate},
        {"99999999999999999999999", ReplayDevice::MaxRate},
    };
    for (const auto& [text, rate] : cases)
        EXPECT_EQ(ReplayDevice::RateFromText(QString::fromLatin1(text)), rate) << text;
}

// No device sends more than its input report: a longer R-line is cut to it
// and counted, whatever buffer the reader offers.
TEST(ReplayDevice, RLinesLongerThanTheReportAreCutAndCounted) {
    QTemporaryDir dir;
    QByteArray line80 = "R 03  ";
    for (int i = 1; i < 80; ++i)
        line80 += QByteArray::number(i % 256, 16).rightJustified(2, '0') + ' ';
    FakeClock clock;
    ReplayDevice dev(WriteFile(dir, "80.txt", line80 + "\nR 03  " + QByteArray("11 ").repeated(64)),
                     1000, clock.get());
    const QByteArray first = ReadNow(dev, 100);
    ASSERT_EQ(first.size(), ReplayDevice::InputReportLength);
    EXPECT_EQ(uint8_t(first[64]), 64);
    clock.Advance(1ms);
    EXPECT_EQ(ReadNow(dev, 100).size(), 65); // exactly a report: whole
    EXPECT_EQ(dev.CutLineCount(), 1);
    EXPECT_EQ(dev.GetIndexedString(4), "R-lines cut to 64 data bytes: 1");
}

// What a file holds, counted whole before any of it is played: the counts
// the identity strings show, and the test for a file with nothing to play.
TEST(ReplayDevice, ContentsOfAWholeFile) {
    QTemporaryDir dir;
    const QByteArray longLine = "R 03  " + QByteArray("AB ").repeated(79) + "\n";
    const struct {
        const char* name;
        QByteArray text;
        bool untilFirst;
        uint64_t reports, invalid, cut;
    } cases[] = {
        {"empty", "", false, 0, 0, 0},
        {"garbage", "garbage\nmore\n\nR 03 zz\nW 01  00\n", false, 0, 4, 0},
        {"mixed", "x\r\nR 03  01\r\ny\r\n" + longLine + "R 04", false, 3, 2, 1},
        {"first", "x\nR 03  01\ny\nz\n", true, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteFile(dir, c.name, c.text);
        const auto contents = ReplayDevice::ReadContents(file, c.untilFirst);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->reports, c.reports);
        EXPECT_EQ(contents->invalid, c.invalid);
        EXPECT_EQ(contents->cut, c.cut);
        if (!c.untilFirst) {
            ReplayDevice dev(file);
            EXPECT_EQ(dev.GetIndexedString(3), QStringLiteral("Invalid lines: %1").arg(c.invalid));
        }
    }
    EXPECT_FALSE(ReplayDevice::ReadContents(dir.filePath("gone.txt"), false));
    EXPECT_FALSE(ReplayDevice::ReadContents(dir.path(), false));
    EXPECT_FALSE(ReplayDevice::ReadContents("-", false));
}

// The end of a file, or of a pipe whose writer has gone, ends the replay
// once its last report is out; a pipe with no writer yet has not ended, and
// a file that grows plays on.
TEST(ReplayDevice, EndsAtTheEndOfItsInput) {
    QTemporaryDir dir;
    FakeClock clock;
    const QString file = WriteFile(dir, "two.txt", "R 03  01\nR 03  02\n");
    ReplayDevice dev(file, 1000, clock.get());
    EXPECT_EQ(ReadNow(dev).toHex(), "0301");
    clock.Advance(1ms);
    EXPECT_EQ(ReadNow(dev).toHex(), "0302");
    EXPECT_FALSE(dev.Ended());
    EXPECT_TRUE(ReadNow(dev).isEmpty());
    EXPECT_TRUE(dev.Ended());
    EXPECT_EQ(dev.ReportCount(), 2u);
    QFile more(file);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("R 03  03\n");
    more.close();
    clock.Advance(1ms);
    EXPECT_EQ(ReadNow(dev).toHex(), "0303");
    EXPECT_FALSE(dev.Ended());

    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto piped = std::make_shared<ReplayDevice>(fifo);
    ASSERT_TRUE(TimedRead(piped, 0));
    EXPECT_FALSE(piped->Ended());
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "R 03  0A\n", 9), 9);
    ::close(writer);
    uint8_t buf[68] = {};
    EXPECT_EQ(piped->ReadReport(buf, 68, 5000), 2);
    EXPECT_FALSE(piped->Ended());
    int result = 1;
    ASSERT_TRUE(TimedRead(piped, 5000, &result));
    EXPECT_EQ(result, HidDevice::ReadTimeout);
    EXPECT_TRUE(piped->Ended());
}
