/*
 * Finds level crossings in a sample stream and cuts out the rows around them. The detector arms a
 * direction once the signal is clearly on its far side and fires on the crossing back. The capture
 * passes rows through it, keeping a short history that becomes the start of a capture when a
 * trigger comes. Parsing and splitting turn user input into the channel, level and row counts
 * these need.
 */
#include "analysis/core/Trigger.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace korvalen {

// With level 100 and hysteresis 5, a value below 95 arms the rising edge and one of 100 or more
// fires it. Both directions start disarmed, so a signal already past the level does not fire.
bool TriggerDetector::Feed(double value, uint64_t index) {
    const bool rising = s_.edge != TriggerEdge::Falling;
    const bool falling = s_.edge != TriggerEdge::Rising;
    bool fire = false;
    if (rising) {
        if (armedRise_ && value >= s_.level) {
            fire = true;
            armedRise_ = false;
        } else if (value < s_.level - s_.hysteresis) {
            armedRise_ = true;
        }
    }
    if (falling) {
        if (armedFall_ && value <= s_.level) {
            fire = true;
            armedFall_ = false;
        } else if (value > s_.level + s_.hysteresis) {
            armedFall_ = true;
        }
    }
    // A crossing inside the holdoff is spent: it does not fire later.
    if (fire && lastFire_ && index - *lastFire_ < s_.holdoff) return false;
    // Swallowed crossings do not extend the holdoff: with 100, after a trigger at 1000 one at 1099
    // is dropped and one at 1100 fires.
    if (fire) lastFire_ = index;
    return fire;
}

std::optional<TriggerCondition> ParseTriggerCondition(const QString& text,
                                                      const QStringList& titles, QString& error) {
    const int at = int(text.indexOf(QRegularExpression(QStringLiteral("[<>]"))));
    if (at <= 0) {
        error = QStringLiteral("\"%1\": give CH>LEVEL or CH<LEVEL").arg(text);
        return std::nullopt;
    }
    TriggerCondition condition;
    condition.edge = text.at(at) == QLatin1Char('>') ? TriggerEdge::Rising : TriggerEdge::Falling;
    const QString ch = text.left(at).trimmed();
    bool ok = false;
    const int number = ch.toInt(&ok);
    // A number is read as a channel number even if a title is spelled the same.
    if (ok) {
        if (number < 1 || number > 6) {
            error = QStringLiteral("\"%1\": channels are 1 to 6").arg(text);
            return std::nullopt;
        }
        condition.channel = number;
    } else {
        const int i = int(titles.indexOf(ch));
        if (i < 0 || i >= 6) {
            error = QStringLiteral("\"%1\": no channel is titled \"%2\"").arg(text, ch);
            return std::nullopt;
        }
        condition.channel = i + 1;
    }
    condition.level = text.mid(at + 1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(condition.level)) {
        error = QStringLiteral("\"%1\": the level is no number").arg(text);
        return std::nullopt;
    }
    return condition;
}

TriggerWindow SplitTriggerBlock(uint64_t block, double prePercent) {
    const double p = std::clamp(prePercent, 0.0, 100.0);
    // A block of 5 at 50 % splits into 3 and 2, as halves round away from zero.
    const auto pre = std::min(block, uint64_t(std::llround(double(block) * p / 100.0)));
    return {pre, block - pre};
}

TriggerCapture::TriggerCapture(const TriggerSettings& settings, int channel, uint64_t pre,
                               uint64_t post, uint64_t count)
    : detector_(settings), channel_(channel), pre_(pre), post_(std::max<uint64_t>(post, 1)),
      count_(count) {}

bool TriggerCapture::Add(const Row& row, uint64_t index, uint64_t lost, double seconds) {
    if (Done()) return false;
    if (lost) detector_.Disarm();
    // Feed stands first so that the detector sees this row even while a capture is pending;
    // swapped, the short circuit would let its arming go stale.
    const bool starts = detector_.Feed(row[size_t(channel_ - 1)], index) && !pending_;
    if (starts) {
        Capture c;
        c.triggerIndex = index;
        c.firstIndex = history_.empty() ? index : history_.front().index;
        for (const Back& b : history_) {
            c.rows.push_back(b.row);
            c.lostBefore.push_back(b.lost);
            c.seconds.push_back(b.seconds);
        }
        pending_ = std::move(c);
    }
    if (pending_) {
        pending_->rows.push_back(row);
        pending_->lostBefore.push_back(lost);
        pending_->seconds.push_back(seconds);
        if (pending_->rows.size() - (pending_->triggerIndex - pending_->firstIndex) >= post_) {
            done_.push_back(std::move(*pending_));
            // Moving from the optional leaves it engaged, so it must be emptied before another
            // trigger can start a capture.
            pending_.reset();
        }
    }
    // Stored only after the capture has copied the history, or the trigger row would appear in it
    // twice.
    if (pre_ > 0) {
        history_.push_back({row, index, lost, seconds});
        if (history_.size() > pre_) history_.pop_front();
    }
    return starts;
}

} // namespace korvalen
