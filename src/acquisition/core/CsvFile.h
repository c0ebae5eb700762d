#pragma once
// Samples as CSV, written as the stream frames arrive and without the sample
// store's cap:
//
//   sample,ch1,ch2,ch3,ch4,ch5,ch6,time,lost
//   0,2048,1024,...,0.005000,0
//
// one row per sample number from 0, six unsigned values, LF line ends. A
// frame of the 8-bit layout gives 64 rows with the same value in every
// channel, as the store keeps it. `time` is the time of the frame the row
// came in, in seconds from the start of the recording with six decimals;
// `lost` is the number of reports lost just before the row (0 on every row
// but the first after a gap). The new columns come last, so that readers of
// the first seven keep working.

#include "acquisition/core/FrameDecode.h"
#include "common/core/BufferedOutput.h"
#include "common/core/ReportTime.h"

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

    // Creates or empties the file and gathers the header; false (Error() set)
    // when it cannot be created.
    bool Open(const QString& path);

    // The time of the frames appended from now on, from the start of the
    // recording.
    void SetFrameTime(ReportTime sinceStart) { frameTime_ = sinceStart; }
    // Reports lost before the next row: its `lost` column counts them.
    void AddLost(uint64_t lost) { lostBefore_ += lost; }
    // Lost reports that no row has counted yet.
    uint64_t LostPending() const { return lostBefore_; }

    // The rows of one stream frame, at most maxRows of them; returns how many
    // were added.
    int AppendWordFrame(const uint8_t* report, int maxRows = WordFrameSamples);
    int AppendByteFrame(const uint8_t* report, int maxRows = ByteFrameSamples);

    // Hands the gathered rows to the file.
    void Flush();
    // Flushes and closes; false when any write or the close failed.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    uint64_t Rows() const { return rows_; }
    // errno of the first failure, 0 while all went well.
    int Error() const;

private:
    void AppendRow(const uint16_t* values);

    int fd_ = -1;
    std::unique_ptr<BufferedOutput> out_;
    uint64_t rows_ = 0;
    int error_ = 0;
    ReportTime frameTime_{0};
    uint64_t lostBefore_ = 0;
};

} // namespace korvalen
