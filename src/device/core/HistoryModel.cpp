/*
 * Stores a growing list of report lines as raw bytes in chunks, serves them to views as text and
 * saves them all to a file. Append packs a head and the report's bytes into the newest chunk;
 * starting a chunk may push older ones into a temporary file. Line finds a row in either place,
 * and the text and size queries, and through them SaveHistory, build on it. Two counts run side by
 * side: lineCount_ covers what is stored, published_ what views were told, and Flush brings the
 * second up to the first.
 */
#include "device/core/HistoryModel.h"

#include "common/core/SafeFile.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <algorithm>
#include <cstring>
#include <limits>

namespace korvalen {

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {
    // Fires once per batch: Flush stops it, and the first line appended after a publish arms it
    // again.
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(PublishIntervalMs);
    connect(&publishTimer_, &QTimer::timeout, this, &HistoryModel::Flush);
}

void HistoryModel::SetStorage(uint32_t chunkBytes, int chunksInMemory, const QString& folder) {
    // The floors also hold for zero or negative arguments. At least one chunk must stay in memory,
    // because Append writes into the newest one.
    chunkBytes_ = std::max<uint32_t>(chunkBytes, 64);
    chunksInMemory_ = std::max(chunksInMemory, 1);
    folder_ = folder;
}

void HistoryModel::AppendW(const uint8_t* report, int n) {
    Append(LineKind::Write, report, n);
}

void HistoryModel::AppendR(const uint8_t* report, int n) {
    Append(LineKind::Read, report, n);
}

void HistoryModel::AppendLost(uint64_t lost) {
    if (lost == 0) return;
    // The count is stored as if it were an 8-byte report, so with its head it takes 12 bytes and
    // moves through chunks and file like other lines.
    uint8_t count[sizeof lost];
    std::memcpy(count, &lost, sizeof lost);
    Append(LineKind::Lost, count, int(sizeof lost));
}

void HistoryModel::Append(LineKind kind, const uint8_t* report, int n) {
    // Rows are ints to the views; a history that reached that many lines keeps
    // its content rather than wrapping the row numbers.
    if (lineCount_ >= uint64_t(std::numeric_limits<int>::max())) return;

    // At least one byte is kept, so the ID survives n <= 0. A 65-byte report gives kept = 65 and
    // need = 69.
    const uint32_t kept = n > 1 ? uint32_t(std::min<int64_t>(n, KeptMask)) : 1;
    const uint32_t need = HeadBytes + kept;
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < need) {
        Chunk chunk;
        chunk.firstLine = lineCount_;
        // A line is not split, so one longer than a normal chunk sets the size: with 64-byte
        // chunks, a need of 69 allocates 69.
        chunk.size = std::max(need, chunkBytes_);
        chunk.data = std::make_unique_for_overwrite<uint8_t[]>(chunk.size);
        chunks_.push_back(std::move(chunk));
        // The chunk just filled is the newest one that may go.
        MoveOldChunksToFile();
    }
    // Taken only now, because push_back may have moved the chunks to new storage.
    Chunk& chunk = chunks_.back();
    uint8_t* dest = chunk.data.get() + chunk.used;
    uint32_t head = kept;
    if (kind == LineKind::Read) head |= ReadFlag;
    if (kind == LineKind::Lost) head |= LostFlag;
    // One byte is kept for n <= 0 just as for n = 1; this flag tells the two apart later.
    if (n <= 0) head |= EmptyFlag;
    std::memcpy(dest, &head, HeadBytes);
    if (report)
        std::memcpy(dest + HeadBytes, report, kept);
    else
        std::memset(dest + HeadBytes, 0, kept);
    // Offsets point at heads, so this comes before `used` moves past the line.
    chunk.offsets.push_back(chunk.used);
    chunk.used += need;
    ++chunk.lines;
    ++lineCount_;

    // The first pending line arms the timer; later ones ride along with it.
    if (PendingCount() == 1 && QAbstractEventDispatcher::instance(thread())) publishTimer_.start();
}

// With the default limit of 32, starting a 33rd chunk sends the oldest one out.
void HistoryModel::MoveOldChunksToFile() {
    while (chunks_.size() - firstInMemory_ > size_t(chunksInMemory_)) {
        // A file that cannot be written keeps the lines in memory: more memory
        // is better than a history with holes. The next chunk tries again.
        if (!WriteChunk(chunks_[firstInMemory_])) return;
        ++firstInMemory_;
    }
}

// Creates the file on first need. The chunk is changed only after its bytes are written, so a
// false return leaves it whole in memory.
bool HistoryModel::WriteChunk(Chunk& chunk) {
    if (!file_) {
        auto file = std::make_unique<QTemporaryFile>(
            QDir(folder_.isEmpty() ? QDir::tempPath() : folder_)
                .filePath(QStringLiteral("korvalen-history-XXXXXX")));
        if (!file->open()) return false;
        // The open file stays usable without its name, and nothing is left
        // behind should the program end abruptly.
        if (QFile::remove(file->fileName())) file->setAutoRemove(false);
        file_ = std::move(file);
        fileEnd_ = 0;
    }
    // Line moves the position of this same file when it reads, so each write seeks first. A failed
    // write leaves fileEnd_ alone and the next attempt starts at the same place. The flush brings
    // a buffered write error to light before the memory copy is dropped.
    if (!file_->seek(fileEnd_) ||
        file_->write(reinterpret_cast<const char*>(chunk.data.get()), chunk.used) !=
            qint64(chunk.used) ||
        !file_->flush())
        return false;
    chunk.fileOffset = fileEnd_;
    fileEnd_ += chunk.used;
    // Null `data` is what sends Line to the file; `used` stays, being the length to read back.
    chunk.data.reset();
    chunk.size = 0;
    // Swapping with an empty vector frees the storage, which clear() would keep. Line rebuilds the
    // offsets from the heads.
    std::vector<uint32_t>().swap(chunk.offsets);
    return true;
}

void HistoryModel::Flush() {
    publishTimer_.stop();
    const int total = LineCount();
    if (total == published_) return;
    // Both row numbers are inclusive: with 100 published and 350 stored, rows 100 to 349 are
    // announced. published_ changes between the begin and end calls because rowCount answers from
    // it.
    beginInsertRows(QModelIndex(), published_, total - 1);
    published_ = total;
    endInsertRows();
}

void HistoryModel::Clear() {
    beginResetModel();
    publishTimer_.stop();
    std::vector<Chunk>().swap(chunks_);
    firstInMemory_ = 0;
    lineCount_ = 0;
    // Chunk indexes start again at 0, so a block left here would be taken for the new chunk of the
    // same index.
    readBack_.clear();
    lastChunk_ = 0;
    file_.reset();
    fileEnd_ = 0;
    storageError_.clear();
    published_ = 0;
    endResetModel();
}

// Needs a stored line, and so at least one chunk.
size_t HistoryModel::ChunkOf(uint64_t line) const {
    // Views and saves go row by row: the chunk of the last row mostly holds
    // the next one too.
    const Chunk& last = chunks_[std::min(lastChunk_, chunks_.size() - 1)];
    if (line >= last.firstLine && line < last.firstLine + last.lines) return lastChunk_;
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                               [](uint64_t l, const Chunk& c) { return l < c.firstLine; });
    lastChunk_ = size_t(it - chunks_.begin()) - 1;
    return lastChunk_;
}

// The pointer leads into a chunk or a block of readBack_, so use it before a call that may move
// the chunk out, evict the block or clear the history. On failure it is null and storageError_
// keeps the reason until Clear.
HistoryModel::LineRef HistoryModel::Line(int row) const {
    const size_t index = ChunkOf(uint64_t(row));
    const Chunk& chunk = chunks_[index];
    const uint32_t within = uint32_t(uint64_t(row) - chunk.firstLine);
    if (chunk.data) return {chunk.data.get() + chunk.offsets[within]};

    auto it = std::find_if(readBack_.begin(), readBack_.end(),
                           [index](const ReadBack& r) { return r.chunk == index; });
    if (it == readBack_.end()) {
        ReadBack r;
        r.chunk = index;
        r.data.resize(chunk.used);
        if (!file_ || !file_->seek(chunk.fileOffset) ||
            file_->read(reinterpret_cast<char*>(r.data.data()), chunk.used) != qint64(chunk.used)) {
            storageError_ = file_ ? file_->errorString() : QStringLiteral("no history file");
            if (storageError_.isEmpty()) storageError_ = QStringLiteral("short read");
            return {};
        }
        r.offsets.reserve(chunk.lines);
        // Each head gives the length of its line and so the place of the next: 65-byte reports
        // start at 0, 69, 138.
        for (uint32_t at = 0; at < chunk.used;) {
            uint32_t head;
            std::memcpy(&head, r.data.data() + at, HeadBytes);
            r.offsets.push_back(at);
            at += HeadBytes + (head & KeptMask);
        }
        // Without as many heads as the chunk recorded, offsets[within] might not exist.
        if (r.offsets.size() != chunk.lines) {
            storageError_ = QStringLiteral("history file damaged");
            return {};
        }
        // The block at the back is the one used longest ago.
        if (readBack_.size() >= size_t(ChunksReadBack)) readBack_.pop_back();
        readBack_.push_front(std::move(r));
        it = readBack_.begin();
    } else if (it != readBack_.begin()) {
        readBack_.splice(readBack_.begin(), readBack_, it);
        it = readBack_.begin();
    }
    return {it->data.data() + it->offsets[within]};
}

namespace {
// Copied out because a head may start at an offset such as 69, where reading a uint32_t in place
// would be misaligned.
uint32_t Head(const uint8_t* line) {
    uint32_t head;
    std::memcpy(&head, line, sizeof head);
    return head;
}

uint64_t LostCount(const uint8_t* kept) {
    uint64_t lost;
    std::memcpy(&lost, kept, sizeof lost);
    return lost;
}
} // namespace

// A write has no flag of its own: it is what remains when neither other flag is set.
LineKind HistoryModel::Kind(uint32_t head) {
    if (head & LostFlag) return LineKind::Lost;
    return (head & ReadFlag) ? LineKind::Read : LineKind::Write;
}

LineKind HistoryModel::KindAt(int row) const {
    if (row < 0 || row >= LineCount()) return LineKind::Write;
    const LineRef line = Line(row);
    if (!line.head) return LineKind::Write;
    return Kind(Head(line.head));
}

// An empty transfer has one kept byte, so its flag must be checked before the count is believed.
int HistoryModel::ByteCount(int row) const {
    if (row < 0 || row >= LineCount()) return 0;
    const LineRef line = Line(row);
    if (!line.head) return 0;
    const uint32_t head = Head(line.head);
    return (head & (EmptyFlag | LostFlag)) ? 0 : int(head & KeptMask);
}

// Exact for reports, but an upper bound of 22 characters for a lost line, whose number may be
// shorter.
int HistoryModel::TextLength(int row) const {
    if (KindAt(row) == LineKind::Lost) return MaxLostLineLength;
    return HistoryLineLength(ByteCount(row));
}

// The row is not checked here. One that cannot be read back becomes the bare 6-character head, and
// StorageError() tells it from a real line.
int HistoryModel::FormatTo(int row, char* out) const {
    const LineRef line = Line(row);
    if (!line.head) return FormatLineTo(LineKind::Write, nullptr, 0, out);
    const uint32_t head = Head(line.head);
    if (head & LostFlag) return FormatLostLineTo(LostCount(line.head + HeadBytes), out);
    return FormatLineTo(Kind(head), line.head + HeadBytes,
                        (head & EmptyFlag) ? 0 : int(head & KeptMask), out);
}

QString HistoryModel::LineText(int row) const {
    if (row < 0 || row >= LineCount()) return QString();
    const LineRef line = Line(row);
    if (!line.head) return QString();
    const uint32_t head = Head(line.head);
    const uint8_t* bytes = line.head + HeadBytes;
    if (head & LostFlag) return FormatLostLine(LostCount(bytes));
    const int n = (head & EmptyFlag) ? 0 : int(head & KeptMask);
    return (head & ReadFlag) ? FormatRLine(bytes, n) : FormatWLine(bytes, n);
}

size_t HistoryModel::MemoryBytes() const {
    size_t bytes = chunks_.capacity() * sizeof(Chunk);
    // Chunks before firstInMemory_ have released both their bytes and their offsets.
    for (size_t i = firstInMemory_; i < chunks_.size(); ++i)
        bytes += chunks_[i].size + chunks_[i].offsets.capacity() * sizeof(uint32_t);
    for (const ReadBack& r : readBack_)
        bytes += r.data.capacity() + r.offsets.capacity() * sizeof(uint32_t);
    return bytes;
}

int HistoryModel::LinesOnDisk() const {
    // The first line still in memory has as many lines before it as the file holds. The other
    // branch serves an empty history and gives 0.
    return firstInMemory_ < chunks_.size() ? int(chunks_[firstInMemory_].firstLine) : LineCount();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // Counts published rows, not stored ones: views may not see a row before beginInsertRows has
    // announced it.
    return parent.isValid() ? 0 : published_;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0 ||
        index.row() >= published_)
        return QVariant();
    return LineText(index.row());
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

HistorySaveResult SaveHistory(const HistoryModel& model, const QString& path) {
    HistorySaveResult result;
    // A folder that admits no new files is refused rather than the file
    // overwritten in place, which a full disk would leave cut short.
    SafeFile file(path);
    if (!file.Open()) {
        result.error = file.ErrorString();
        return result;
    }

    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    bool writeOk = true;
    auto drain = [&] {
        if (used && !file.Write(buffer.data(), qsizetype(used))) writeOk = false;
        used = 0;
    };
    const int lines = model.LineCount();
    for (int row = 0; row < lines && writeOk; ++row) {
        // Two more for CR LF. FormatTo checks no bounds, so the room must be there beforehand.
        const size_t need = size_t(model.TextLength(row)) + 2;
        if (buffer.size() - used < need) {
            drain();
            // Grows only for a line longer than the whole buffer, which drain() has just emptied.
            if (buffer.size() < need) buffer.resize(need);
        }
        used += size_t(model.FormatTo(row, buffer.data() + used));
        buffer[used++] = '\r';
        buffer[used++] = '\n';
    }
    if (writeOk) drain();
    // A line that could not be read back from the history's own file must
    // not pass for a complete save.
    if (writeOk && !model.StorageError().isEmpty()) {
        file.Discard();
        result.error = model.StorageError();
        return result;
    }

    if (!writeOk || !file.Commit()) {
        result.error = file.ErrorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace korvalen
