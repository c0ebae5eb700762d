#include "analysis/core/Trigger.h"

#include <gtest/gtest.h>

#include <random>

using namespace korvalen;

namespace {

std::vector<uint64_t> Fires(const TriggerSettings& s, const std::vector<double>& values) {
    TriggerDetector d(s);
    std::vector<uint64_t> at;
    for (size_t i = 0; i < values.size(); ++i)
        if (d.Feed(values[i], i)) at.push_back(i);
    return at;
}

} // namespace

TEST(Trigger, EdgesHysteresisAndHoldoff) {
    // Level 10. The signal rises through it at 2, wobbles around it (8 is
    // within a hysteresis of 3), falls clear at 7 and rises again at 9.
    const std::vector<double> v{0, 5, 10, 12, 8, 11, 14, 4, 6, 15, 15, 0};
    struct Case {
        TriggerEdge edge;
        double hysteresis;
        uint64_t holdoff;
        std::vector<uint64_t> fires;
    };
    const Case cases[] = {
        {TriggerEdge::Rising, 0, 0, {2, 5, 9}}, // the wobble fires again
        {TriggerEdge::Rising, 3, 0, {2, 9}},    // hysteresis: it does not
        {TriggerEdge::Falling, 0, 0, {4, 7, 11}},
        {TriggerEdge::Falling, 3, 0, {7, 11}},
        {TriggerEdge::Either, 3, 0, {2, 7, 9, 11}},
        {TriggerEdge::Rising, 0, 4, {2, 9}}, // 5 falls in the holdoff, and is spent
        {TriggerEdge::Either, 3, 3, {2, 7, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.edge) << " h" << c.hysteresis << " ho" << c.holdoff);
        TriggerSettings s;
        s.level = 10;
        s.edge = c.edge;
        s.hysteresis = c.hysteresis;
        s.holdoff = c.holdoff;
        EXPECT_EQ(Fires(s, v), c.fires);
    }
    // A signal that starts above the level has made no rising crossing.
    EXPECT_TRUE(Fires({10, TriggerEdge::Rising, 0, 0}, {20, 20, 11}).empty());
}

TEST(Trigger, OneEventInTenMinutesOfNoiseIsCaughtOnceWithItsPreTrigger) {
    // Ten minutes at 1000 samples a second: noise of ±300 around 2048 on
    // every channel, and once, at sample 345678, a pulse to 3500 on channel 3
    // for 50 samples. Trigger: channel 3 rising through 3000, hysteresis 200.
    const uint64_t total = 600000, event = 345678, pre = 1000, post = 500;
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> noise(-300, 300);
    std::vector<std::array<uint16_t, 6>> rows(total);
    for (uint64_t i = 0; i < total; ++i)
        for (auto& v : rows[i])
            v = uint16_t(2048 + noise(gen));
    for (uint64_t i = event; i < event + 50; ++i)
        rows[i][2] = 3500;

    TriggerCapture capture({3000, TriggerEdge::Rising, 200, 0}, 3, pre, post, 2);
    for (uint64_t i = 0; i < total; ++i)
        capture.Add(rows[i], i);
    ASSERT_EQ(capture.Captures().size(), 1u);
    EXPECT_FALSE(capture.Pending());
    const auto& c = capture.Captures()[0];
    EXPECT_EQ(c.triggerIndex, event);
    EXPECT_EQ(c.firstIndex, event - pre);
    ASSERT_EQ(c.rows.size(), pre + post);
    for (uint64_t k = 0; k < pre + post; ++k)
        ASSERT_EQ(c.rows[k], rows[event - pre + k]) << "row " << k;
}

TEST(Trigger, CapturesNearTheStartAcrossLossesAndUpToTheCount) {
    // A square on channel 1: low 0..9, high 10..19, ... rising at 10, 30, 50, 70.
    TriggerCapture capture({50, TriggerEdge::Rising, 0, 0}, 1, 15, 5, 2);
    for (uint64_t i = 0; i < 100; ++i) {
        const uint16_t v = (i / 10) % 2 ? 100 : 0;
        // Reports lost just before sample 28: the lows at 28 and 29 arm the
        // trigger again, so the rise at 30 fires.
        capture.Add({v, 0, 0, 0, 0, uint16_t(i)}, i, i == 28 ? 3 : 0);
    }
    ASSERT_TRUE(capture.Done());
    const auto& first = capture.Captures()[0];
    EXPECT_EQ(first.triggerIndex, 10u);
    EXPECT_EQ(first.firstIndex, 0u); // only ten samples before it
    EXPECT_EQ(first.rows.size(), 15u);
    const auto& second = capture.Captures()[1];
    EXPECT_EQ(second.triggerIndex, 30u);
    EXPECT_EQ(second.firstIndex, 15u);
    EXPECT_EQ(second.rows.front()[5], 15);
    EXPECT_EQ(second.lostBefore[28 - 15], 3u);

    // A loss right before the crossing: the rise is not pieced together.
    TriggerCapture cut({50, TriggerEdge::Rising, 0, 0}, 1, 0, 1, 1);
    cut.Add({0, 0, 0, 0, 0, 0}, 0);
    cut.Add({100, 0, 0, 0, 0, 0}, 1, 5);
    EXPECT_FALSE(cut.Pending() || cut.Done());
}

TEST(Trigger, SpecsAndBlocks) {
    const QStringList titles{"U", "Ток", "", "", "", ""};
    struct Case {
        const char* text;
        int channel; // 0: refused
        TriggerEdge edge;
        double level;
    };
    const Case cases[] = {
        {"1>2000", 1, TriggerEdge::Rising, 2000},
        {"6<-3.5", 6, TriggerEdge::Falling, -3.5},
        {"Ток>100", 2, TriggerEdge::Rising, 100},
        {"7>1", 0, {}, 0},
        {">5", 0, {}, 0},
        {"1>abc", 0, {}, 0},
        {"Напряжение<1", 0, {}, 0},
        {"2000", 0, {}, 0},
    };
    for (const Case& c : cases) {
        QString error;
        const auto condition = ParseTriggerCondition(QString::fromUtf8(c.text), titles, error);
        SCOPED_TRACE(c.text);
        if (c.channel == 0) {
            EXPECT_FALSE(condition);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->channel, c.channel);
        EXPECT_EQ(condition->edge, c.edge);
        EXPECT_EQ(condition->level, c.level);
    }
    EXPECT_EQ(SplitTriggerBlock(501, 20).pre, 100u);
    EXPECT_EQ(SplitTriggerBlock(501, 20).post, 401u);
    EXPECT_EQ(SplitTriggerBlock(501, 150).post, 0u);
}
