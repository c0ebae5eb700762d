#pragma once
// The report history as a list model. A history with R-lines switched on grows
// by one line per input report (thousands a second, millions per session), so
// lines are kept as their raw bytes in shared chunks and turned into text only when
// a view or the history file asks for them: a 65-byte report costs its 65
// bytes and 8 bytes of bookkeeping.

#include "device/core/HistoryLines.h"

#include <QAbstractListModel>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace korvalen {

class HistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    // How long appended lines may wait before views hear of them: one screen
    // refresh, so a burst of reports costs one row insertion per frame.
    // The view must take appended rows at a cost that does not grow with the
    // history (a table of fixed row height does; a list view does not).
    static constexpr int PublishIntervalMs = 16;

    explicit HistoryModel(QObject* parent = nullptr);

    // Append the line of a report of which n bytes were written / read. Byte 0
    // of `report` is always kept (the head shows it even when n <= 1); bytes
    // 1 .. n-1 follow. The line is in LineCount()/LineText() at once; views
    // see it at the next publish (timer or Flush()).
    void AppendW(const uint8_t* report, int n);
    void AppendR(const uint8_t* report, int n);

    // Empties the history and releases its memory; lines not yet published are
    // dropped with the rest and views get one reset.
    void Clear();

    // Tells views about every line appended so far, in one row insertion.
    void Flush();

    // All stored lines, published or not.
    int LineCount() const { return int(lines_.size()); }
    // Text of stored line `row`; empty for a row out of range.
    QString LineText(int row) const;
    LineKind KindAt(int row) const;
    // Bytes transferred as given to Append (negative counts as 0).
    int ByteCount(int row) const;
    // Lines that views have not been told about yet.
    int PendingCount() const { return LineCount() - published_; }
    // About the heap held by the storage, for measurements.
    size_t MemoryBytes() const;

    // Writes line `row` into `out` (HistoryLineLength(ByteCount(row)) chars).
    int FormatTo(int row, char* out) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint32_t used = 0;
    };

    void Append(LineKind kind, const uint8_t* report, int n);
    const uint8_t* BytesAt(uint64_t line) const;
    // Bytes kept for a line: up to the next line in the same chunk, or to the
    // end of what its chunk holds.
    uint32_t KeptCount(int row) const;

    // The bytes live in fixed chunks rather than one vector: a vector doubles
    // (up to twice the memory held, and a copy of the whole history on the
    // main thread at every doubling), while chunks cost at most one partly
    // filled chunk and never move. Lines never straddle chunks; a report
    // larger than a chunk gets a chunk of its own.
    static constexpr uint32_t ChunkBytes = uint32_t(1) << 20;

    // Per line: chunk index and offset, and two flags.
    static constexpr uint64_t ReadFlag = uint64_t(1) << 63;
    static constexpr uint64_t EmptyFlag = uint64_t(1) << 62; // n was 0: only the ID kept
    static constexpr int ChunkShift = 32;
    static constexpr uint64_t ChunkMask = (uint64_t(1) << 30) - 1;
    static constexpr uint64_t OffsetMask = 0xFFFFFFFFu;

    std::vector<Chunk> chunks_;
    std::deque<uint64_t> lines_; // grows in small blocks, never copied whole
    int published_ = 0;
    QTimer publishTimer_;
};

struct HistorySaveResult {
    bool ok = false;
    QString error; // the system's reason when !ok
};

// Writes every stored line followed by CR LF, ASCII, creating or replacing
// `path`; an empty history gives an empty file. On failure the old file is
// left as it was where the file system allows it.
HistorySaveResult SaveHistory(const HistoryModel& model, const QString& path);

} // namespace korvalen
