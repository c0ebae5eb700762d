#pragma once
// Samples as CSV, written as the stream frames arrive and without the sample
// store's cap, in the program's one CSV format (CsvExport.h): the header
// with the series titles, one row per sample number from 0, CR LF. A frame
// of the 8-bit layout gives 64 rows with the same value in every channel, as
// the store keeps it.

#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SeriesFile.h"
#include "common/core/BufferedOutput.h"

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
    bool Open(const QString& path, const SeriesTitles& titles = {});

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
};

} // namespace korvalen
