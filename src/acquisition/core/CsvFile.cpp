#include "acquisition/core/CsvFile.h"

#include "acquisition/core/CsvExport.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen {

CsvSampleFile::~CsvSampleFile() {
    Close();
}

bool CsvSampleFile::Open(const QString& path, const SeriesTitles& titles) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    error_ = 0;
    rows_ = 0;
    out_ = std::make_unique<BufferedOutput>(fd_);
    out_->append(CsvHeader(titles));
    return true;
}

void CsvSampleFile::AppendRow(const uint16_t* values) {
    out_->commit(FormatCsvRow(out_->reserve(CsvMaxRowBytes), rows_, values));
    ++rows_;
}

int CsvSampleFile::AppendWordFrame(const uint8_t* report, int maxRows) {
    if (!IsOpen()) return 0;
    const int rows = std::clamp(maxRows, 0, WordFrameSamples);
    uint16_t values[ChannelCount];
    for (int s = 0; s < rows; ++s) {
        for (int c = 1; c <= ChannelCount; ++c)
            values[c - 1] = WordFrameSample(report, c, s);
        AppendRow(values);
    }
    return rows;
}

int CsvSampleFile::AppendByteFrame(const uint8_t* report, int maxRows) {
    if (!IsOpen()) return 0;
    const int rows = std::clamp(maxRows, 0, ByteFrameSamples);
    uint16_t values[ChannelCount];
    for (int s = 0; s < rows; ++s) {
        std::fill(values, values + ChannelCount, ByteFrameSample(report, s));
        AppendRow(values);
    }
    return rows;
}

void CsvSampleFile::Flush() {
    if (out_) out_->flush();
}

int CsvSampleFile::Error() const {
    if (error_ != 0) return error_;
    return out_ ? out_->error() : 0;
}

bool CsvSampleFile::Close() {
    if (!IsOpen()) return Error() == 0;
    out_->flush();
    if (::close(fd_) != 0 && Error() == 0) error_ = errno;
    fd_ = -1;
    if (error_ == 0) error_ = out_->error();
    out_.reset();
    return error_ == 0;
}

} // namespace korvalen
