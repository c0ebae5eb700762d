#pragma once
// The report history as a list model. A history with R-lines switched on grows
// by one line per input report (thousands a second, millions per session), so
// lines are kept as their raw bytes and turned into text only when a view or
// the history file asks for them: a 65-byte report costs its 65 bytes and 8
// bytes of bookkeeping. Only the newest lines stay in memory; older ones move
// to a temporary file as they are, so a session of any length holds a
// bounded amount of memory and still shows and saves every line.

#include "device/core/HistoryLines.h"

#include <QAbstractListModel>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdint>
#include <list>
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

    // Lines are stored in chunks of this many bytes (a larger report gets a
    // chunk of its own); this many of the newest chunks stay in memory, and a
    // few of the older ones read back for a view or a save.
    static constexpr uint32_t DefaultChunkBytes = uint32_t(1) << 20;
    static constexpr int DefaultChunksInMemory = 32;
    static constexpr int ChunksReadBack = 4;

    explicit HistoryModel(QObject* parent = nullptr);

    // Smaller chunks and fewer of them in memory, and the folder of the
    // file (tests; the default is the system's temporary folder). Applies to
    // the chunks started from now on.
    void SetStorage(uint32_t chunkBytes, int chunksInMemory, const QString& folder = QString());

    // Append the line of a report of which n bytes were written / read. Byte 0
    // of `report` is always kept (the head shows it even when n <= 1); bytes
    // 1 .. n-1 follow. The line is in LineCount()/LineText() at once; views
    // see it at the next publish (timer or Flush()).
    void AppendW(const uint8_t* report, int n);
    void AppendR(const uint8_t* report, int n);
    // The line of `lost` reports that went missing here; none for 0.
    void AppendLost(uint64_t lost);

    // Empties the history and releases its memory and its file; lines not yet
    // published are dropped with the rest and views get one reset.
    void Clear();

    // Tells views about every line appended so far, in one row insertion.
    void Flush();

    // All stored lines, published or not.
    int LineCount() const { return int(lineCount_); }
    // Text of stored line `row`; empty for a row out of range.
    QString LineText(int row) const;
    LineKind KindAt(int row) const;
    // Bytes transferred as given to Append (negative counts as 0); 0 for a
    // line of lost reports.
    int ByteCount(int row) const;
    // Characters of line `row`.
    int TextLength(int row) const;
    // Lines that views have not been told about yet.
    int PendingCount() const { return LineCount() - published_; }
    // About the heap held by the storage, for measurements.
    size_t MemoryBytes() const;
    // Lines whose bytes are in the file rather than in memory.
    int LinesOnDisk() const;
    // Why a line could not be read back from the file; empty while all is well.
    QString StorageError() const { return storageError_; }

    // Writes line `row` into `out` (TextLength(row) chars).
    int FormatTo(int row, char* out) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A line is a 4-byte head (kind, "nothing transferred" and the count of
    // kept bytes) followed by the kept bytes; lines never straddle chunks.
    static constexpr uint32_t ReadFlag = uint32_t(1) << 31;
    static constexpr uint32_t EmptyFlag = uint32_t(1) << 30; // n was 0: only the ID kept
    // Reports lost; the kept bytes are their count, 8 bytes in host order.
    static constexpr uint32_t LostFlag = uint32_t(1) << 29;
    static constexpr uint32_t KeptMask = LostFlag - 1;
    static constexpr uint32_t HeadBytes = 4;

    struct Chunk {
        uint64_t firstLine = 0;
        uint32_t lines = 0;
        uint32_t used = 0;               // bytes of lines
        uint32_t size = 0;               // bytes allocated while in memory
        std::unique_ptr<uint8_t[]> data; // null once in the file
        std::vector<uint32_t> offsets;   // per line, while in memory
        qint64 fileOffset = -1;
    };
    // The lines of a chunk read back from the file.
    struct ReadBack {
        size_t chunk = 0;
        std::vector<uint8_t> data;
        std::vector<uint32_t> offsets;
    };
    struct LineRef {
        const uint8_t* head = nullptr; // null when it cannot be read
    };

    void Append(LineKind kind, const uint8_t* report, int n);
    static LineKind Kind(uint32_t head);
    void MoveOldChunksToFile();
    bool WriteChunk(Chunk& chunk);
    // The head of line `row` (which must exist), reading its chunk back if need be.
    LineRef Line(int row) const;
    size_t ChunkOf(uint64_t line) const;

    uint32_t chunkBytes_ = DefaultChunkBytes;
    int chunksInMemory_ = DefaultChunksInMemory;
    QString folder_;
    std::vector<Chunk> chunks_;
    size_t firstInMemory_ = 0; // chunks before it are in the file
    uint64_t lineCount_ = 0;
    int published_ = 0;
    QTimer publishTimer_;

    std::unique_ptr<QTemporaryFile> file_;
    qint64 fileEnd_ = 0;
    mutable std::list<ReadBack> readBack_; // most recently used first
    mutable size_t lastChunk_ = 0;
    mutable QString storageError_;
};
struct HistorySaveResult {
    bool ok = false;
    QString error; // the system's reason when !ok
};

// Writes every stored line followed by CR LF, ASCII, creating or replacing
// `path`; an empty history gives an empty file. On failure the old file is
// left as it was.
HistorySaveResult SaveHistory(const HistoryModel& model, const QString& path);

} // namespace korvalen
