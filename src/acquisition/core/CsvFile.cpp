#include "acquisition/core/CsvFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen {

CsvSampleFile::~CsvSampleFile() {
    Close();
}

bool CsvSampleFile::Open(const QString& path) {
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
    frameTime_ = ReportTime(0);
    lostBefore_ = 0;
    out_->append(QByteArrayLiteral("sample,ch1,ch2,ch3,ch4,ch5,ch6,time,lost\n"));
    return true;
}

void CsvSampleFile::AppendRow(const uint16_t* values) {
    // The sample number (20 digits at most), six values of 5 digits, the
    // time and the loss count.
    char* p = out_->reserve(20 + ChannelCount * 6 + 1 + MaxSecondsChars + 1 + 20 + 1);
    int n = FormatUnsigned(p, rows_);
    for (int c = 0; c < ChannelCount; ++c) {
        p[n++] = ',';
        n += FormatUnsigned(p + n, values[c]);
    }
    p[n++] = ',';
    n += FormatSeconds(p + n, frameTime_);
    p[n++] = ',';
    n += FormatUnsigned(p + n, lostBefore_);
    lostBefore_ = 0;
    p[n++] = '\n';
    out_->commit(n);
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
