#include "device/backend/SimulatedDevice.h"
#include "device/core/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace korvalen;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand, so report counts do not depend on how
// fast the machine runs the test.
struct FakeClock {
    std::shared_ptr<std::atomic<int64_t>> us = std::make_shared<std::atomic<int64_t>>(1000000);
    DeviceClock get() const {
        return [p = us] { return std::chrono::microseconds(p->load()); };
    }
    void Advance(std::chrono::microseconds d) { *us += d.count(); }
};

using Report = std::vector<uint8_t>;

// Mode command as the program builds it: request flags, layout, clock code,
// variables of channels 1..6, end marker.
Report ModeCommand(uint8_t request, uint8_t layout = 6, uint8_t clock = 1,
                   std::array<uint8_t, 6> vars = {0, 1, 2, 3, 4, 5}) {
    Report r(65, 0);
    r[0] = 1;
    r[1] = request;
    r[2] = layout;
    r[3] = clock;
    std::copy(vars.begin(), vars.end(), r.begin() + 4);
    r[10] = 0x55;
    return r;
}

void Write(SimulatedDevice& dev, const Report& r) {
    ASSERT_EQ(dev.WriteReport(r.data(), int(r.size())), int(r.size()));
}

// Everything due now, without waiting, and what the device says of each.
std::vector<Report> Drain(SimulatedDevice& dev, std::vector<HidDevice::ReadMark>* marks = nullptr) {
    std::vector<Report> out;
    for (;;) {
        Report r(68, 0xEE);
        const int n = dev.ReadReport(r.data(), int(r.size()), 0);
        if (n == HidDevice::ReadTimeout) break;
        EXPECT_EQ(n, 65);
        r.resize(size_t(n));
        out.push_back(r);
        if (marks) marks->push_back(dev.LastRead());
    }
    return out;
}

uint16_t BE16(const Report& r, int pos) {
    return uint16_t(r[pos] << 8 | r[pos + 1]);
}

// Data byte d of a parameter report is report byte d + 1.
uint16_t DataBE16(const Report& r, int d) {
    return BE16(r, d + 1);
}
float DataFloat(const Report& r, int d) {
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k)
        w |= uint32_t(r[d + 1 + k]) << (8 * k);
    return std::bit_cast<float>(w);
}

} // namespace

TEST(SimulatedDevice, Identity) {
    SimulatedProvider provider;
    const auto devices = provider.Scan();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], provider.Scan()[0]) << "a rescan must give the same object";
    HidDevice& dev = *devices[0];
    EXPECT_EQ(dev.Path(), "sim:0");
    EXPECT_EQ(dev.GetProductString(), "Korvalen Simulator");
    EXPECT_EQ(dev.GetManufacturerString(), "Korvalen Lab");
    EXPECT_EQ(dev.GetSerialNumberString(), "SIM-0001");
    const auto a = dev.GetAttributes();
    EXPECT_EQ(a.VendorID, 0x1209);
    EXPECT_EQ(a.ProductID, 0x0001);
    EXPECT_EQ(a.VersionNumber, 0x0100);
    const auto caps = dev.GetCaps();
    EXPECT_EQ(caps.InputReportByteLength, 65);
    EXPECT_EQ(caps.OutputReportByteLength, 65);
    EXPECT_EQ(caps.FeatureReportByteLength, 0);
    // The descriptor it declares is sound and gives those lengths.
    const QByteArray descriptor = dev.GetReportDescriptor();
    EXPECT_TRUE(DecodeReportDescriptor(descriptor).Problems.isEmpty());
    const auto parsed = ParseReportDescriptor(descriptor);
    ASSERT_EQ(parsed.Collections.size(), 1u);
    EXPECT_EQ(parsed.Collections[0].InputReportByteLength, caps.InputReportByteLength);
    EXPECT_EQ(parsed.Collections[0].OutputReportByteLength, caps.OutputReportByteLength);
    EXPECT_EQ(parsed.Collections[0].FeatureReportByteLength, caps.FeatureReportByteLength);
    EXPECT_EQ(parsed.Collections[0].InputReportIds,
              (std::vector<uint8_t>{SimStreamReportId, SimParamReportId}));
    EXPECT_EQ(dev.GetIndexedString(1), "Korvalen Lab");
    EXPECT_EQ(dev.GetIndexedString(2), "Korvalen Simulator");
    EXPECT_EQ(dev.GetIndexedString(3), "Dropped reports: 0");
    EXPECT_EQ(dev.GetIndexedString(0), "");
    EXPECT_EQ(dev.GetIndexedString(4), "");
    EXPECT_EQ(dev.GetLanguageNames(), QStringList({"English (United States)", "Russian (Russia)"}));
}

TEST(SimulatedDevice, SilentUntilAskedAndAfterStop) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    clock.Advance(2s);
    EXPECT_TRUE(Drain(dev).empty());

    Write(dev, ModeCommand(1));
    clock.Advance(100ms); // 1 ms clock, 5 samples a frame: 200 frames/s
    EXPECT_EQ(Drain(dev).size(), 20u);

    clock.Advance(50ms);
    Write(dev, ModeCommand(0)); // the stop command
    clock.Advance(2s);
    // Frames taken before the stop still reach the host; nothing after it.
    EXPECT_EQ(Drain(dev).size(), 10u);
    clock.Advance(2s);
    EXPECT_TRUE(Drain(dev).empty());
}

TEST(SimulatedDevice, WordFramesCarryEachChannelsVariable) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    const std::array<uint8_t, 6> vars{0, 1, 2, 3, 4, 5};
    Write(dev, ModeCommand(1, 6, 1, vars));
    // A 501-sample screen and a bit, read as the reader keeps up.
    std::vector<Report> frames;
    for (int i = 0; i < 5; ++i) {
        clock.Advance(101ms);
        for (auto& f : Drain(dev))
            frames.push_back(std::move(f));
    }
    ASSERT_EQ(frames.size(), 101u);

    for (size_t k = 0; k < frames.size(); ++k) {
        const Report& f = frames[k];
        ASSERT_EQ(f[0], 3);
        EXPECT_EQ(f[1], uint8_t(k));
        for (int c = 1; c <= 6; ++c)
            for (int s = 0; s < 5; ++s) {
                const uint16_t v = BE16(f, 2 + 10 * (c - 1) + 2 * s);
                ASSERT_LE(v, 4095);
                ASSERT_EQ(v, SimSample(vars[c - 1], c, 5 * k + s));
            }
    }
    // Six different curves: no two channels alike over a screen.
    for (int a = 1; a <= 6; ++a)
        for (int b = a + 1; b <= 6; ++b) {
            int same = 0;
            for (const auto& f : frames)
                same += BE16(f, 2 + 10 * (a - 1)) == BE16(f, 2 + 10 * (b - 1));
            EXPECT_LT(same, 10) << "channels " << a << " and " << b;
        }

    // A new variable choice shows in the next frames, not in those already sent.
    Write(dev, ModeCommand(1, 6, 1, {7, 7, 7, 7, 7, 7}));
    clock.Advance(5ms);
    const auto next = Drain(dev);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(BE16(next[0], 2), SimSample(7, 1, 505));
}

TEST(SimulatedDevice, ByteFramesAndClockCodes) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    Write(dev, ModeCommand(1, 1, 1, {3, 0, 0, 0, 0, 0}));
    clock.Advance(1s); // 64 samples of 1 ms a frame: 15.6 frames/s
    const auto frames = Drain(dev);
    ASSERT_EQ(frames.size(), 15u);
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(frames[k][0], 3);
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ(frames[k][1 + s], SimSample(3, 1, 64 * k + s) >> 4);
    }
    // The 8-bit curve spans most of the byte range.
    uint8_t lo = 255, hi = 0;
    for (const auto& f : frames)
        for (int s = 1; s <= 64; ++s) {
            lo = std::min(lo, f[s]);
            hi = std::max(hi, f[s]);
        }
    EXPECT_LT(lo, 20);
    EXPECT_GT(hi, 235);

    struct {
        uint8_t layout, clock;
        size_t framesIn50ms;
    } const paces[] = {{6, 2, 50}, {6, 4, 25}, {6, 1, 10}, {1, 2, 3}, {1, 4, 1}};
    for (const auto& p : paces) {
        SCOPED_TRACE(testing::Message() << "layout " << int(p.layout) << " clock " << int(p.clock));
        Write(dev, ModeCommand(1, p.layout, p.clock));
        Drain(dev);
        clock.Advance(50ms);
        EXPECT_EQ(Drain(dev).size(), p.framesIn50ms);
    }
}

TEST(SimulatedDevice, FrameRateOverride) {
    FakeClock clock;
    SimulatedDevice dev(5000, clock.get());
    EXPECT_EQ(dev.FrameRate(), 5000);
    Write(dev, ModeCommand(1));
    clock.Advance(10ms);
    EXPECT_EQ(Drain(dev).size(), 50u);

    dev.SetFrameRate(0); // back to the command's clock
    clock.Advance(10ms);
    EXPECT_EQ(Drain(dev).size(), 2u);
}

TEST(SimulatedDevice, ParameterReportsTwiceASecond) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    Write(dev, ModeCommand(2));
    std::vector<Report> reports = Drain(dev);
    EXPECT_EQ(reports.size(), 1u) << "the first report comes at once";
    for (int i = 0; i < 20; ++i) {
        clock.Advance(500ms);
        const auto got = Drain(dev);
        ASSERT_EQ(got.size(), 1u);
        reports.push_back(got[0]);
    }

    using namespace SimParamLayout;
    std::set<int> signalCodes, alarmCodes;
    for (const auto& r : reports) {
        ASSERT_EQ(r[0], 4);
        EXPECT_EQ(r[1 + ModeByte], 1);
        const uint16_t temperature = DataBE16(r, PosView);
        EXPECT_GE(temperature, 200);
        EXPECT_LE(temperature, 260);
        const uint16_t voltage = DataBE16(r, PosView + 6);
        EXPECT_GE(voltage, 2250);
        EXPECT_LE(voltage, 2350);
        for (int n = 0; n < SignalRows; ++n) {
            const int code = (r[1 + PosSignal + n / 2] >> (n % 2 ? 0 : 4)) & 15;
            EXPECT_GE(code, 1);
            EXPECT_LE(code, 5);
            signalCodes.insert(code);
        }
        for (int n = 0; n < AlarmRows; ++n) {
            const int code = (r[1 + PosAlarm + n / 2] >> (n % 2 ? 0 : 4)) & 15;
            EXPECT_GE(code, 1);
            EXPECT_LE(code, 3);
            alarmCodes.insert(code);
        }
        EXPECT_EQ(r[1 + PosAlarm + 1] & 15, 0) << "no fourth alarm";
        EXPECT_FLOAT_EQ(DataFloat(r, PosCoef), 1.5f);
        EXPECT_FLOAT_EQ(DataFloat(r, PosCoef + 4), 0.25f);
        EXPECT_FLOAT_EQ(DataFloat(r, PosCoef + 8), 10.0f);
        EXPECT_EQ(DataBE16(r, PosSetting), 250);
        EXPECT_EQ(DataBE16(r, PosSetting + 2), 1000);
        EXPECT_EQ(DataBE16(r, PosSetting + 4), 60);
        for (int d = PosSetting + 2 * SettingRows; d < 64; ++d)
            EXPECT_EQ(r[1 + d], 0);
    }
    // Over ten seconds the states do move, and the values are not frozen.
    EXPECT_GT(signalCodes.size(), 1u);
    EXPECT_GT(alarmCodes.size(), 1u);
    EXPECT_NE(DataBE16(reports.front(), PosView), DataBE16(reports.back(), PosView));

    // Both requests at once come in time order: the parameter report due at
    // +500 ms follows the 49 frames due before it.
    Write(dev, ModeCommand(3));
    clock.Advance(250ms);
    EXPECT_EQ(Drain(dev).size(), 50u);
    clock.Advance(250ms);
    const auto mixed = Drain(dev);
    ASSERT_EQ(mixed.size(), 51u);
    for (size_t i = 0; i < mixed.size(); ++i)
        EXPECT_EQ(mixed[i][0], i == 49 ? 4 : 3) << i;
}

TEST(SimulatedDevice, ParameterWriteShowsInTheNextReport) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    Write(dev, ModeCommand(2));
    Drain(dev);

    // Setting row 2 = 1234 (bytes as the program sends them).
    Write(dev, {2, 0xAA, 2, 0x04, 0xD2, 0, 0x00, 0x40, 0x9A, 0x44, 0x55});
    clock.Advance(500ms);
    auto r = Drain(dev);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][28], 0x04);
    EXPECT_EQ(r[0][29], 0xD2);
    EXPECT_EQ(DataBE16(r[0], SimParamLayout::PosSetting + 2), 1234);
    EXPECT_FLOAT_EQ(DataFloat(r[0], SimParamLayout::PosCoef), 1.5f) << "coefficient row 0 = none";

    // Coefficient row 3 = 2.5 with the mode switched to setup.
    Write(dev, {2, 2, 0, 0x00, 0x02, 3, 0x00, 0x00, 0x20, 0x40, 0x55});
    // Rows the device does not have, and the "nothing" marker, change nothing.
    Write(dev, {2, 0xAA, 4, 0x12, 0x34, 0xAA, 0, 0, 0, 0, 0x55});
    Write(dev, {2, 7, 0xAA, 0x12, 0x34, 9, 0, 0, 0x80, 0x3F, 0x55});
    // A write cut short carries only what arrived.
    Write(dev, {2, 0xAA, 1, 0x12});
    clock.Advance(500ms);
    r = Drain(dev);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], 2);
    EXPECT_FLOAT_EQ(DataFloat(r[0], SimParamLayout::PosCoef + 8), 2.5f);
    EXPECT_EQ(DataBE16(r[0], SimParamLayout::PosSetting), 250);
    EXPECT_EQ(DataBE16(r[0], SimParamLayout::PosSetting + 2), 1234);
    EXPECT_EQ(DataBE16(r[0], SimParamLayout::PosSetting + 4), 60);
    EXPECT_EQ(dev.Parameters().mode, 2);
}

TEST(SimulatedDevice, FullInputQueueLosesTheNewestReports) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    Write(dev, ModeCommand(1));
    const ReportTime start = dev.Now();
    clock.Advance(1s); // 200 frames due, the queue holds 64
    EXPECT_EQ(dev.DroppedReports(), 136u);
    EXPECT_EQ(dev.GetIndexedString(3), "Dropped reports: 136");

    std::vector<HidDevice::ReadMark> marks;
    const auto kept = Drain(dev, &marks);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.front()[1], 0);
    EXPECT_EQ(kept.back()[1], 63);
    // Each frame bears the time it fell due (one every 5 ms), not the time
    // it was read; the losses came after the queue filled.
    EXPECT_EQ(marks.front().time - start, 5ms);
    EXPECT_EQ(marks.back().time - start, 64 * 5ms);
    EXPECT_TRUE(
        std::all_of(marks.begin(), marks.end(), [](const auto& m) { return m.lostBefore == 0; }));

    // The stream goes on in time: the next frame is the 201st, its samples
    // follow on from where the lost ones ended, and it carries the losses.
    clock.Advance(5ms);
    marks.clear();
    const auto next = Drain(dev, &marks);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0][1], 200);
    EXPECT_EQ(BE16(next[0], 2), SimSample(0, 1, 1000));
    EXPECT_EQ(marks[0].lostBefore, 136u);
    EXPECT_EQ(marks[0].time - start, 201 * 5ms);
    EXPECT_EQ(dev.DroppedReports(), 136u);
}

TEST(SimulatedDevice, ShortBufferGetsTheStartOfTheReport) {
    FakeClock clock;
    SimulatedDevice dev(0, clock.get());
    Write(dev, ModeCommand(2));
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(dev.ReadReport(buf, 4, 0), 4);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[4], 0xEE);
    EXPECT_EQ(dev.ReadReport(nullptr, 65, 0), HidDevice::ReadFailed);
    EXPECT_EQ(dev.WriteReport(nullptr, 65), 0);
    const uint8_t unknown[3] = {9, 1, 2};
    EXPECT_EQ(dev.WriteReport(unknown, 3), 3);
}

// Whether a thread of this process is asleep (blocked in a wait), as the
// kernel sees it.
bool ThreadSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the name, which is in parentheses and may hold spaces.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(SimulatedDevice, BlockedReadWakesWhenStreamingStarts) {
    SimulatedDevice dev(1000);
    uint8_t idle[65];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dev.ReadReport(idle, 65, 30), HidDevice::ReadTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);

    std::atomic<int> got{-2};
    std::atomic<pid_t> readerTid{0};
    std::thread reader([&] {
        readerTid = pid_t(::gettid());
        uint8_t buf[65];
        got = dev.ReadReport(buf, 65, 60000);
    });
    // The read is blocked before the command goes out; a command that came
    // first would only show that a read finds a report already due.
    const auto waitStart = std::chrono::steady_clock::now();
    const auto blocked = [&] { return readerTid && ThreadSleeping(readerTid); };
    while (!blocked() && std::chrono::steady_clock::now() - waitStart < 30s)
        std::this_thread::sleep_for(1ms);
    const bool wasBlocked = blocked();
    Write(dev, ModeCommand(1));
    const auto t1 = std::chrono::steady_clock::now();
    reader.join();
    EXPECT_TRUE(wasBlocked) << "the read never blocked";
    EXPECT_EQ(got, 65);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 30s) << "the read waited out its timeout";
    Write(dev, ModeCommand(0));
}

TEST(SimulatorModel, SamplesStayInTwelveBits) {
    for (int v = 0; v < 256; ++v)
        for (int c = 1; c <= 6; ++c)
            for (uint64_t n : {0ull, 1ull, 62ull, 124ull, 125ull, 249ull, 3000ull, 5999ull,
                               123456789ull, ~0ull - 8}) {
                ASSERT_LE(SimSample(v, c, n), 4095) << v << " " << c << " " << n;
            }
}

TEST(SimulatorModel, OneScreenShowsOneToAFewCycles) {
    // Count upward crossings of the mid line over a 501-sample block.
    for (int v : {0, 1, 2, 3}) {
        int crossings = 0;
        for (uint64_t n = 1; n < 501; ++n)
            crossings += SimSample(v, 1, n - 1) < 2048 && SimSample(v, 1, n) >= 2048;
        EXPECT_GE(crossings, 1) << "variable " << v;
        EXPECT_LE(crossings, 5) << "variable " << v;
    }
}

TEST(SimulatedDevice, TransportDecidesHowManyReportsWaitForAHeldReader) {
    struct Case {
        const char* what;
        int rate;
        TransportChoice transport;
        size_t kept;
    };
    const Case cases[] = {
        {"left to itself: hidraw's 64", 24000, {}, 64},
        {"hidraw", 24000, {Transport::Hidraw, 0}, 64},
        {"usb at a slow rate: the default transfers", 8000, {Transport::Usb, 0}, 1024},
        {"usb at 24,000/s: 50 ms of reports", 24000, {Transport::Usb, 0}, 1200},
        {"usb with the transfers given", 24000, {Transport::Usb, 300}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        SimulatedDevice dev(c.rate, clock.get(), c.transport);
        EXPECT_EQ(dev.QueueDepth(), int(c.kept));
        Write(dev, ModeCommand(1));
        clock.Advance(200ms); // the reader is held for 200 ms
        const uint64_t due = uint64_t(c.rate) / 5;
        std::vector<HidDevice::ReadMark> marks;
        const auto kept = Drain(dev, &marks);
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(dev.DroppedReports(), due - c.kept);
        // The first report after the hold carries what the queue lost.
        clock.Advance(1ms);
        marks.clear();
        ASSERT_FALSE(Drain(dev, &marks).empty());
        EXPECT_EQ(marks.front().lostBefore, due - c.kept);
    }
}

TEST(SimulatedDevice, HeldReaderFindsWhatFellDueMeanwhile) {
    SimulatedDevice dev(1000, SteadyDeviceClock(), {Transport::Usb, 0});
    Write(dev, ModeCommand(1));
    dev.HoldReader(30ms);
    uint8_t buf[68];
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(dev.ReadReport(buf, sizeof buf, 1000), 65);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
    // Kept in the queue while the read was held: at once, without waiting.
    int more = 0;
    while (dev.ReadReport(buf, sizeof buf, 0) == 65)
        ++more;
    EXPECT_GE(more, 20);
}
