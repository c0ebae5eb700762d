#pragma once
// The trigger: the sample where a channel crosses a level, found by looking
// at every sample as it is stored, so no crossing goes unseen between the
// blocks a view happens to draw. Hysteresis keeps noise around the level
// from firing it again and again: after a rising crossing the signal must
// first fall below level - hysteresis before the next one counts.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace korvalen {

enum class TriggerEdge { Rising, Falling, Either };
enum class TriggerMode { Auto, Normal, Single };

struct TriggerSettings {
    double level = 0;
    TriggerEdge edge = TriggerEdge::Rising;
    double hysteresis = 0;
    // Samples after a trigger in which none fires.
    uint64_t holdoff = 0;
};

class TriggerDetector {
public:
    explicit TriggerDetector(const TriggerSettings& settings = {}) : s_(settings) {}

    const TriggerSettings& Settings() const { return s_; }
    // True when sample `index` (rising; it may jump after a loss) is the
    // first at or past the level after the signal was on the other side.
    bool Feed(double value, uint64_t index);
    // Reports were lost: a crossing is not pieced together across them.
    void Disarm() { armedRise_ = armedFall_ = false; }
    void Reset() {
        Disarm();
        lastFire_.reset();
    }

private:
    TriggerSettings s_;
    bool armedRise_ = false, armedFall_ = false;
    std::optional<uint64_t> lastFire_;
};

// "CH>LEVEL" (a rising crossing) or "CH<LEVEL" (a falling one); CH is a
// channel number 1..6 or one of `titles` (channels 1..6 in order).
struct TriggerCondition {
    int channel = 1;
    TriggerEdge edge = TriggerEdge::Rising;
    double level = 0;
};
// Nothing, with `error` in words, when the text is no such trigger condition.
std::optional<TriggerCondition> ParseTriggerCondition(const QString& text,
                                                      const QStringList& titles, QString& error);

// Where the block around a trigger lies: `pre` samples before the crossing
// and the rest from it on, for a pre-trigger position of 0..100 % of it.
struct TriggerWindow {
    uint64_t pre = 0;
    uint64_t post = 0;
};
TriggerWindow SplitTriggerBlock(uint64_t block, double prePercent);

// Captures rows of six samples around triggers: the `pre` rows before the
// crossing and `post` from it on, up to `count` captures. Rows arrive in
// order; a trigger while a capture is still gathering its post rows is not
// another capture.
class TriggerCapture {
public:
    using Row = std::array<uint16_t, 6>;
    struct Capture {
        uint64_t triggerIndex = 0; // stream sample index of the crossing
        uint64_t firstIndex = 0;   // of rows[0]; fewer pre rows near the start
        std::vector<Row> rows;
        std::vector<uint64_t> lostBefore; // per row, reports lost just before it
        std::vector<double> seconds;      // per row, when it came (as given to Add)
    };

    TriggerCapture(const TriggerSettings& settings, int channel, uint64_t pre, uint64_t post,
                   uint64_t count);

    // Row `index` of the stream; `lost` reports went missing just before it.
    // Returns true when the row is a trigger that starts a capture.
    bool Add(const Row& row, uint64_t index, uint64_t lost = 0, double seconds = 0);
    bool Done() const { return done_.size() >= count_; }
    // The captures complete so far, in order.
    const std::vector<Capture>& Captures() const { return done_; }
    // The capture that still gathers rows, if any.
    const std::optional<Capture>& Pending() const { return pending_; }

private:
    TriggerDetector detector_;
    int channel_;
    uint64_t pre_, post_, count_;
    struct Back {
        Row row;
        uint64_t index;
        uint64_t lost;
        double seconds;
    };
    std::deque<Back> history_;
    std::optional<Capture> pending_;
    std::vector<Capture> done_;
};

} // namespace korvalen
