#pragma once
// Samples as CSV, written as the stream frames arrive and without the sample
// store's cap, in the program's one CSV format (CsvExport.h): the header
// with the series titles and the time and loss columns, one row per sample
// number from 0, CR LF. A frame of the 8-bit layout gives 64 rows with the
// same value in every channel, as the store keeps it. `time` is the time of
// the frame the row came in, in seconds from the frame of the first row (as
// the export counts from the store's first sample, see CsvExport.h); `lost` is the
// number of reports lost just before the row (0 on every row but the first
// after a gap).
//
// The rows grow in "<path>.part", whole rows at every flush, and the file gets
// its name only at Close(): a target that already exists stays as it was
// until then, and a recording cut short by a full disk or a kill leaves its
// rows in the .part.

#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SamplePack.h"
#include "acquisition/core/SeriesFile.h"
#include "common/core/BufferedOutput.h"
#include "common/core/ReportTime.h"
#include "common/core/SafeFile.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace korvalen {

class CsvSampleFile {
public:
    CsvSampleFile() = default;
    ~CsvSampleFile();
    CsvSampleFile(const CsvSampleFile&) = delete;
    CsvSampleFile& operator=(const CsvSampleFile&) = delete;

    // Creates the .part and gathers the header; false (Error() set) when it
    // cannot be created, or when a .part of an earlier run is in the way.
    bool Open(const QString& path, const SeriesTitles& titles = {});

    // The time of the frames appended from now on, from the frame of the
    // first row.
    void SetFrameTime(ReportTime sinceStart) { frameTime_ = sinceStart; }
    // Reports lost before the next row: its `lost` column counts them.
    void AddLost(uint64_t lost) { lostBefore_ += lost; }
    // Lost reports that no row has counted yet.
    uint64_t LostPending() const { return lostBefore_; }

    // The rows of one decoded frame, at most maxRows of them; returns how
    // many were added.
    int AppendRows(const SamplePack& pack, int maxRows);
    // The same for a whole frame of either layout, decoded as the packs are.
    int AppendWordFrame(const uint8_t* report, int maxRows = WordFrameSamples);
    int AppendByteFrame(const uint8_t* report, int maxRows = ByteFrameSamples);

    // Hands the gathered rows to the file.
    void Flush();
    // Flushes, syncs and renames the .part to the path; false when any of it
    // failed, the target then as it was and the rows written so far in the
    // .part.
    bool Close();
    // Removes the .part; the target stays as it was.
    void Discard();

    bool IsOpen() const { return file_ && file_->IsOpen(); }
    QString PartPath() const { return file_ ? file_->WorkPath() : QString(); }
    uint64_t Rows() const { return rows_; }
    // errno of the first failure, 0 while all went well.
    int Error() const;

private:
    void AppendRow(const uint16_t* values);

    std::unique_ptr<SafeFile> file_;
    std::unique_ptr<BufferedOutput> out_;
    uint64_t rows_ = 0;
    int error_ = 0;
    ReportTime frameTime_{0};
    uint64_t lostBefore_ = 0;
};

} // namespace korvalen
