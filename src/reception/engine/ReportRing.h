#pragma once
// The reports between the reader and the main thread: a ring of fixed slots
// with one writer (the reader) and one reader (the main thread), and no lock.
// The writer never waits: when every slot is taken it is told so and counts
// the report as lost. The reader sleeps between batches; the writer learns
// from Publish when it has to wake it, which happens once per batch rather
// than once per report. Each report travels with its time and the count of
// reports lost just before it, so that whoever takes it can place the gap.

#include "common/core/ReportTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korvalen {

class ReportRing {
public:
    // What travels beside a report's bytes.
    struct Mark {
        int bytes = 0;
        ReportTime time{0};
        // Reports lost between the one before and this one.
        uint64_t lostBefore = 0;
    };

    // At least slotCount slots (rounded up to a power of two) of slotBytes each.
    ReportRing(size_t slotCount, int slotBytes)
        : capacity_(RoundUp(slotCount)), mask_(capacity_ - 1),
          slotBytes_(slotBytes > 0 ? slotBytes : 1),
          // Zeroed here, so that the memory is in place before the reader
          // runs and no page fault falls on its way.
          data_(std::make_unique<uint8_t[]>(capacity_ * size_t(slotBytes_))),
          marks_(std::make_unique<Mark[]>(capacity_)) {}
    ReportRing(const ReportRing&) = delete;
    ReportRing& operator=(const ReportRing&) = delete;

    size_t Capacity() const { return capacity_; }
    int SlotBytes() const { return slotBytes_; }

    // ---- writer side

    // The slot to fill next (SlotBytes() bytes), or null when the ring is full.
    uint8_t* Claim() {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tailSeen_ >= capacity_) {
            tailSeen_ = tail_.load(std::memory_order_acquire);
            if (head - tailSeen_ >= capacity_) return nullptr;
        }
        return Slot(head);
    }

    // Hands the claimed slot, holding a report of `bytes` bytes, to the reader.
    // True when the reader is asleep and has to be woken.
    bool Publish(int bytes, ReportTime time = {}, uint64_t lostBefore = 0) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        marks_[head & mask_] = Mark{bytes, time, lostBefore};
        // Sequentially consistent with the reader's BeginBatch: either the
        // reader's batch sees this report, or this sees that it must wake it.
        head_.store(head + 1, std::memory_order_seq_cst);
        return !wakePending_.load(std::memory_order_seq_cst) &&
               !wakePending_.exchange(true, std::memory_order_seq_cst);
    }

    // Reports handed over so far, from the writer's view.
    uint64_t Published() const { return head_.load(std::memory_order_acquire); }

    // ---- reader side

    // Starts a batch: from here on a new report wakes the reader again.
    void BeginBatch() {
        wakePending_.store(false, std::memory_order_seq_cst);
        headSeen_ = head_.load(std::memory_order_seq_cst);
    }

    // The oldest report not yet taken and its byte count, or null when none.
    // The bytes stay valid and unchanged until Pop.
    const uint8_t* Front(int& bytes) {
        Mark mark;
        const uint8_t* slot = Front(mark);
        bytes = mark.bytes;
        return slot;
    }
    // The same with the report's time and the losses before it.
    const uint8_t* Front(Mark& mark) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == headSeen_) {
            headSeen_ = head_.load(std::memory_order_acquire);
            if (tail == headSeen_) return nullptr;
        }
        mark = marks_[tail & mask_];
        return Slot(tail);
    }

    // Gives the front slot back to the writer.
    void Pop() {
        tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Reports taken so far.
    uint64_t Taken() const { return tail_.load(std::memory_order_relaxed); }

    // Ends a batch that left reports behind. True when the reader has to
    // schedule the next batch itself; false when a wake is on its way anyway.
    bool ClaimWake() { return !wakePending_.exchange(true, std::memory_order_seq_cst); }

private:
    static size_t RoundUp(size_t n) {
        size_t c = 1;
        while (c < n)
            c <<= 1;
        return c;
    }
    uint8_t* Slot(uint64_t index) const {
        return data_.get() + (index & mask_) * size_t(slotBytes_);
    }

    const size_t capacity_;
    const size_t mask_;
    const int slotBytes_;
    const std::unique_ptr<uint8_t[]> data_;
    const std::unique_ptr<Mark[]> marks_;

    // Each side writes its own line; what it knows of the other's index is a
    // copy it refreshes only when it seems to have caught up.
    alignas(64) std::atomic<uint64_t> head_{0};
    uint64_t tailSeen_ = 0; // writer's copy
    alignas(64) std::atomic<uint64_t> tail_{0};
    uint64_t headSeen_ = 0; // reader's copy
    alignas(64) std::atomic<bool> wakePending_{false};
};

} // namespace korvalen
