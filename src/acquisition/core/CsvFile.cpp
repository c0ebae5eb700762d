/*
 * Writes decoded frames as CSV rows through a buffer into a .part file. Frames of either layout
 * are decoded into a pack, whose rows AppendRows() passes to AppendRow() one at a time. The time
 * and loss columns come from what SetFrameTime() and AddLost() left here, so both must be called
 * before the frame's rows are appended.
 */
#include "acquisition/core/CsvFile.h"

#include "acquisition/core/CsvExport.h"

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace korvalen {

CsvSampleFile::~CsvSampleFile() {
    // Without a Close() the rows stay in the .part (or, with none, nowhere).
    out_.reset();
}

bool CsvSampleFile::Open(const QString& path, const SeriesTitles& titles) {
    // The buffer is built on the file, so it goes before file_ is replaced below.
    out_.reset();
    error_ = 0;
    rows_ = 0;
    frameTime_ = ReportTime(0);
    lostBefore_ = 0;
    file_ = std::make_unique<SafeFile>(path, SafeFile::Mode::Part);
    if (!file_->Open()) {
        error_ = file_->Error();
        return false;
    }
    out_ = std::make_unique<BufferedOutput>(*file_);
    out_->append(CsvHeader(titles, true));
    return true;
}

void CsvSampleFile::AppendRow(const uint16_t* values) {
    CsvRowTimes times;
    times.hasTime = true;
    times.time = frameTime_;
    times.lost = lostBefore_;
    // The first row takes the whole loss: after AddLost(3), a five-row frame reads 3, 0, 0, 0, 0.
    lostBefore_ = 0;
    out_->commit(FormatCsvRow(out_->reserve(CsvMaxRowBytes), rows_, values, &times));
    ++rows_;
}

// The pack's own time and lostBefore are not read.
int CsvSampleFile::AppendRows(const SamplePack& pack, int maxRows) {
    if (!IsOpen()) return 0;
    // A negative maxRows gives no rows, and any pending loss then waits for the next row.
    const int rows = std::clamp(maxRows, 0, pack.rows);
    for (int s = 0; s < rows; ++s)
        AppendRow(pack[s].data());
    return rows;
}

int CsvSampleFile::AppendWordFrame(const uint8_t* report, int maxRows) {
    if (!IsOpen()) return 0;
    SamplePack pack;
    DecodePackRows(report, false, pack);
    return AppendRows(pack, maxRows);
}

int CsvSampleFile::AppendByteFrame(const uint8_t* report, int maxRows) {
    if (!IsOpen()) return 0;
    SamplePack pack;
    DecodePackRows(report, true, pack);
    return AppendRows(pack, maxRows);
}

void CsvSampleFile::Flush() {
    if (out_) out_->flush();
}

int CsvSampleFile::Error() const {
    if (error_ != 0) return error_;
    return out_ ? out_->error() : 0;
}

bool CsvSampleFile::Close() {
    // Closing again repeats the earlier outcome.
    if (!IsOpen()) return Error() == 0;
    out_->flush();
    out_.reset();
    // After a failed write the commit only closes: the whole rows written so
    // far stay in the .part, and the target as it was.
    if (!file_->Commit() && error_ == 0) error_ = file_->Error();
    return error_ == 0;
}

void CsvSampleFile::Discard() {
    out_.reset();
    if (file_) file_->Discard();
}

} // namespace korvalen
