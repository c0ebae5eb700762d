// The session without a reader or a window: what it hands on of the stream
// (sample packs), the clock and layout it keeps for both front ends, its
// counts, and the recorders registered by name.

#include "session/Session.h"
#include "acquisition/engine/Acquisition.h"
#include "control/engine/DeviceControl.h"
#include "reception/engine/Reception.h"
#include "session/Recorders.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvalen;
using std::chrono::milliseconds;

namespace {

// Stream frame k of the 16-bit layout: sample s of channel c is 100 k + 10 c + s.
std::vector<uint8_t> WordFrame(int k) {
    std::vector<uint8_t> r(65, 0);
    r[0] = StreamReportId;
    for (int c = 1; c <= ChannelCount; ++c)
        for (int s = 0; s < WordFrameSamples; ++s) {
            const int v = 100 * k + 10 * c + s;
            r[size_t(2 + 10 * (c - 1) + 2 * s)] = uint8_t(v >> 8);
            r[size_t(3 + 10 * (c - 1) + 2 * s)] = uint8_t(v);
        }
    return r;
}

std::vector<uint8_t> ByteFrame(int k) {
    std::vector<uint8_t> r(65, 0);
    r[0] = StreamReportId;
    for (int s = 0; s < ByteFrameSamples; ++s)
        r[size_t(1 + s)] = uint8_t(k + s);
    return r;
}

struct Seen {
    uint64_t first;
    int rows;
    uint64_t lostBefore;
    uint32_t storeIndex;
    int stored;
    ReportTime time;
    SamplePack::Row firstRow, lastRow;
};

// A session fed as reception feeds it, report by report, on the main thread.
struct Fed {
    Session session;
    std::vector<Seen> packs;
    Fed() {
        QObject::connect(&session, &Session::Samples, [this](const SamplePack& p) {
            packs.push_back({p.first, p.rows, p.lostBefore, p.storeIndex, p.stored, p.time, p[0],
                             p[p.rows - 1]});
        });
    }
    void Report(const std::vector<uint8_t>& r, ReportTime t, int bytes = -1) {
        session.reception().HandOff(r.data(), bytes < 0 ? int(r.size()) : bytes, t);
    }
    void Lost(uint64_t n, ReportTime t) { session.reception().HandGap(n, t); }
};

} // namespace

TEST(SessionPacks, EachAdmittedFrameOnceDecodedWithItsPlaceTimeAndLosses) {
    Fed f;
    f.Report(WordFrame(1), milliseconds(1));
    f.Lost(3, milliseconds(4));
    // Too short for its layout: counted, never handed on; the losses wait
    // for the next whole frame.
    f.Report(WordFrame(9), milliseconds(4), 20);
    f.Report(WordFrame(2), milliseconds(5));
    ASSERT_EQ(f.packs.size(), 2u);
    const Seen& a = f.packs[0];
    EXPECT_EQ(a.first, 0u);
    EXPECT_EQ(a.rows, 5);
    EXPECT_EQ(a.lostBefore, 0u);
    EXPECT_EQ(a.time, milliseconds(1));
    EXPECT_EQ(a.storeIndex, 0u);
    EXPECT_EQ(a.stored, 5);
    EXPECT_EQ(a.firstRow, (SamplePack::Row{110, 120, 130, 140, 150, 160}));
    EXPECT_EQ(a.lastRow, (SamplePack::Row{114, 124, 134, 144, 154, 164}));
    const Seen& b = f.packs[1];
    EXPECT_EQ(b.first, 5u);
    EXPECT_EQ(b.lostBefore, 3u);
    EXPECT_EQ(b.time, milliseconds(5));
    EXPECT_EQ(b.firstRow[0], 210);
    EXPECT_EQ(f.session.Counts().reports, 3u);
    EXPECT_EQ(f.session.Counts().shortReports, 1u);
    // Losses that no pack followed.
    f.Lost(2, milliseconds(9));
    EXPECT_EQ(f.session.LostAfterLastPack(), 2u);
}

TEST(SessionPacks, ThePackGoesOnWhereTheFullStoreKeepsLessOrNothing) {
    Fed f;
    f.session.SetByteLayout(true);
    f.session.acquisition().Vars().StoreCount = StoreLimit - 32;
    f.Report(ByteFrame(7), milliseconds(1));
    f.Report(ByteFrame(8), milliseconds(2));
    ASSERT_EQ(f.packs.size(), 2u);
    EXPECT_EQ(f.packs[0].rows, 64);
    EXPECT_EQ(f.packs[0].storeIndex, StoreLimit - 32);
    EXPECT_EQ(f.packs[0].stored, 32);
    EXPECT_EQ(f.packs[0].firstRow, (SamplePack::Row{7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(f.packs[0].lastRow[5], 7 + 63);
    EXPECT_EQ(f.packs[1].first, 64u);
    EXPECT_EQ(f.packs[1].stored, 0);
    // Held for a series file, the store takes nothing and no pack goes out.
    f.session.acquisition().SetHold(true);
    f.Report(ByteFrame(9), milliseconds(3));
    EXPECT_EQ(f.packs.size(), 2u);
}

TEST(SessionClock, TheAskedClockIsCheckedAgainstTheStreamsStamps) {
    Fed f;
    EXPECT_EQ(f.session.ClockCode(), Clock1ms);
    EXPECT_EQ(f.session.Rate().hz, 1000);
    EXPECT_EQ(f.session.Rate().source, RateSource::Clock);
    // Five samples a frame, a frame every 5 ms, one lost on the way: 1 ms a
    // sample, as asked.
    f.Report(WordFrame(1), milliseconds(100));
    f.Report(WordFrame(2), milliseconds(105));
    f.Lost(1, milliseconds(115));
    f.Report(WordFrame(3), milliseconds(115));
    SampleRate r = f.session.Rate();
    EXPECT_DOUBLE_EQ(r.measuredHz, 1000);
    EXPECT_FALSE(r.disagrees);
    EXPECT_EQ(r.source, RateSource::Clock);

    // Asked for 400 µs, the device goes on at 1 ms: the samples' own pace
    // is the one to reckon with. The old pace says nothing of the new clock.
    f.session.SetClockCode(Clock400us);
    EXPECT_EQ(f.session.Rate().measuredHz, 0);
    f.Report(WordFrame(4), milliseconds(120));
    f.Report(WordFrame(5), milliseconds(125));
    r = f.session.Rate();
    EXPECT_EQ(r.clockHz, 2500);
    EXPECT_TRUE(r.disagrees);
    EXPECT_EQ(r.source, RateSource::Measured);
    EXPECT_DOUBLE_EQ(r.hz, 1000);
}

TEST(SessionClock, TheCommandCarriesTheLayoutAndClockInForce) {
    Session s;
    std::vector<bool> layouts;
    std::vector<int> clocks;
    QObject::connect(&s, &Session::LayoutChanged, [&](bool b) { layouts.push_back(b); });
    QObject::connect(&s, &Session::ClockChanged, [&](uint8_t c) { clocks.push_back(c); });
    s.SetByteLayout(true);
    s.SetByteLayout(true); // no change, no word
    s.SetClockCode(Clock200us);
    const ModeSwitches m = s.Command(true, false);
    EXPECT_TRUE(m.rdgr);
    EXPECT_FALSE(m.rdpar);
    EXPECT_TRUE(m.byteLayout);
    EXPECT_TRUE(m.clock200us);
    EXPECT_FALSE(m.clock400us || m.clock1ms);
    EXPECT_TRUE(s.acquisition().ByteLayout());
    EXPECT_EQ(layouts, std::vector<bool>{true});
    EXPECT_EQ(clocks, std::vector<int>{Clock200us});
}

TEST(Recorders, FormatsAreFoundByNameAndANewOneJoinsThem) {
    EXPECT_EQ(RecorderNames(), (QStringList{"series", "csv"}));
    EXPECT_NE(MakeRecorder("csv"), nullptr);
    EXPECT_EQ(MakeRecorder("wav"), nullptr);
    RegisterRecorder("wav", [] { return MakeRecorder("csv"); });
    EXPECT_NE(MakeRecorder("wav"), nullptr);
    EXPECT_EQ(RecorderNames(), (QStringList{"series", "csv", "wav"}));
}
