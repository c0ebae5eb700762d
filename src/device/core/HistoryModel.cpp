#include "device/core/HistoryModel.h"

#include <QAbstractEventDispatcher>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>

namespace korvalen {

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(PublishIntervalMs);
    connect(&publishTimer_, &QTimer::timeout, this, &HistoryModel::Flush);
}

void HistoryModel::AppendW(const uint8_t* report, int n) {
    Append(LineKind::Write, report, n);
}

void HistoryModel::AppendR(const uint8_t* report, int n) {
    Append(LineKind::Read, report, n);
}

void HistoryModel::Append(LineKind kind, const uint8_t* report, int n) {
    // Rows are ints to the views; a history that reached that many lines keeps
    // its content rather than wrapping the row numbers.
    if (lines_.size() >= size_t(std::numeric_limits<int>::max())) return;

    const uint32_t kept = n > 1 ? uint32_t(n) : 1;
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < kept) {
        if (chunks_.size() > ChunkMask) return;
        Chunk chunk;
        chunk.size = std::max(kept, ChunkBytes);
        chunk.data = std::make_unique_for_overwrite<uint8_t[]>(chunk.size);
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks_.back();
    uint8_t* dest = chunk.data.get() + chunk.used;
    if (report)
        std::memcpy(dest, report, kept);
    else
        std::memset(dest, 0, kept);

    uint64_t line = (uint64_t(chunks_.size() - 1) << ChunkShift) | chunk.used;
    if (kind == LineKind::Read) line |= ReadFlag;
    if (n <= 0) line |= EmptyFlag;
    chunk.used += kept;
    lines_.push_back(line);

    // The first pending line arms the timer; later ones ride along with it.
    if (PendingCount() == 1 && QAbstractEventDispatcher::instance(thread())) publishTimer_.start();
}

void HistoryModel::Flush() {
    publishTimer_.stop();
    const int total = LineCount();
    if (total == published_) return;
    beginInsertRows(QModelIndex(), published_, total - 1);
    published_ = total;
    endInsertRows();
}

void HistoryModel::Clear() {
    beginResetModel();
    publishTimer_.stop();
    std::vector<Chunk>().swap(chunks_);
    std::deque<uint64_t>().swap(lines_);
    published_ = 0;
    endResetModel();
}

const uint8_t* HistoryModel::BytesAt(uint64_t line) const {
    return chunks_[(line >> ChunkShift) & ChunkMask].data.get() + (line & OffsetMask);
}

uint32_t HistoryModel::KeptCount(int row) const {
    const uint64_t line = lines_[row];
    const uint64_t chunk = (line >> ChunkShift) & ChunkMask;
    const uint32_t start = uint32_t(line & OffsetMask);
    if (size_t(row) + 1 < lines_.size()) {
        const uint64_t next = lines_[row + 1];
        if (((next >> ChunkShift) & ChunkMask) == chunk) return uint32_t(next & OffsetMask) - start;
    }
    return chunks_[chunk].used - start;
}

LineKind HistoryModel::KindAt(int row) const {
    if (row < 0 || row >= LineCount()) return LineKind::Write;
    return (lines_[row] & ReadFlag) ? LineKind::Read : LineKind::Write;
}

int HistoryModel::ByteCount(int row) const {
    if (row < 0 || row >= LineCount()) return 0;
    if (lines_[row] & EmptyFlag) return 0;
    return int(KeptCount(row));
}

int HistoryModel::FormatTo(int row, char* out) const {
    const uint64_t line = lines_[row];
    return FormatLineTo((line & ReadFlag) ? LineKind::Read : LineKind::Write, BytesAt(line),
                        ByteCount(row), out);
}

QString HistoryModel::LineText(int row) const {
    if (row < 0 || row >= LineCount()) return QString();
    const uint64_t line = lines_[row];
    const uint8_t* bytes = BytesAt(line);
    const int n = ByteCount(row);
    return (line & ReadFlag) ? FormatRLine(bytes, n) : FormatWLine(bytes, n);
}

size_t HistoryModel::MemoryBytes() const {
    size_t bytes = chunks_.capacity() * sizeof(Chunk) + lines_.size() * sizeof(uint64_t);
    for (const Chunk& c : chunks_)
        bytes += c.size;
    return bytes;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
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
    QSaveFile file(path);
    // Replacing through a temporary keeps the old file intact if the write
    // fails; a folder that admits no new files still lets us overwrite.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }

    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    bool writeOk = true;
    auto drain = [&] {
        if (used && file.write(buffer.data(), qint64(used)) != qint64(used)) writeOk = false;
        used = 0;
    };
    const int lines = model.LineCount();
    for (int row = 0; row < lines && writeOk; ++row) {
        const size_t need = size_t(HistoryLineLength(model.ByteCount(row))) + 2;
        if (buffer.size() - used < need) {
            drain();
            if (buffer.size() < need) buffer.resize(need);
        }
        used += size_t(model.FormatTo(row, buffer.data() + used));
        buffer[used++] = '\r';
        buffer[used++] = '\n';
    }
    if (writeOk) drain();

    if (!writeOk) {
        result.error = file.errorString();
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace korvalen
