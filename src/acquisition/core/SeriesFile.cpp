#include "acquisition/core/SeriesFile.h"

#include "common/core/BufferedOutput.h"
#include "common/core/TextCodec.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalen {

QString SeriesStatus::message() const {
    switch (error) {
    case SeriesError::None:
        return {};
    case SeriesError::FileNotFound:
        return QStringLiteral("File not found");
    case SeriesError::AccessDenied:
        return QStringLiteral("File access denied");
    case SeriesError::InvalidNumericInput:
        return QStringLiteral("Invalid numeric input");
    case SeriesError::IoError:
        return QStringLiteral("I/O error %1").arg(code);
    case SeriesError::CountOutOfRange:
        return QStringLiteral("Файл содержит %1 отсчетов, а хранилище вмещает от 0 до %2. "
                              "Файл не загружен.")
            .arg(count)
            .arg(StoreSlots - 1);
    }
    return {};
}

namespace {

SeriesStatus fromErrno(int err) {
    switch (err) {
    case ENOENT:
        return {SeriesError::FileNotFound, err, 0};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return {SeriesError::AccessDenied, err, 0};
    default:
        return {SeriesError::IoError, err, 0};
    }
}

} // namespace

QString SeriesSaveStamp(const QDateTime& when, const QLocale& locale) {
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), QLocale::LongFormat);
}

SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit,
                             const AcquisitionVars& acq) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fromErrno(errno);

    // One encoding for the whole text part, so the reader's choice over the
    // titles finds the one the writer made.
    QString head = dateTimeText + QStringLiteral("\r\n");
    for (int c = 1; c <= ChannelCount; ++c)
        head += titles[c] + QStringLiteral("\r\n");
    head += mode8bit ? QStringLiteral("Mode=1\r\n") : QStringLiteral("Mode=6\r\n");

    BufferedOutput out(fd);
    out.append(EncodeText(head, true));

    const uint32_t last = acq.StoreCount < StoreSlots ? acq.StoreCount : StoreSlots - 1;
    char* p = out.reserve(16);
    int n = FormatUnsigned(p, last);
    p[n++] = '\r';
    p[n++] = '\n';
    out.commit(n);

    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = acq.ChData.channel(c);
    for (uint32_t i = 0; i <= last && out.error() == 0; ++i) {
        p = out.reserve(6 * 6 + 2);
        n = 0;
        for (int c = 1; c <= ChannelCount; ++c) {
            n += FormatUnsigned(p + n, ch[c][i]);
            p[n++] = c < ChannelCount ? ' ' : '\r';
        }
        p[n++] = '\n';
        out.commit(n);
    }
    out.flush();

    int err = out.error();
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return fromErrno(err);
    return {};
}

SeriesStatus SeriesFileReader::open(const QString& path) {
    *this = SeriesFileReader();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fromErrno(errno);

    struct stat st {};
    qsizetype capacity = 1 << 16;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        capacity = static_cast<qsizetype>(st.st_size) + 1;
    QByteArray data(capacity, Qt::Uninitialized);
    qsizetype used = 0;
    int err = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        const ssize_t r = ::read(fd, data.data() + used, static_cast<size_t>(data.size() - used));
        if (r < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (r == 0) break;
        used += r;
    }
    ::close(fd);
    if (err != 0) return fromErrno(err);

    data.truncate(used);
    data_ = std::move(data);
    const qsizetype eof = data_.indexOf('\x1a');
    end_ = eof < 0 ? data_.size() : eof;
    pos_ = 0;
    stage_ = Stage::Opened;
    return {};
}

QByteArray SeriesFileReader::readLine() {
    const char* d = data_.constData();
    const qsizetype start = pos_;
    while (pos_ < end_ && d[pos_] != '\r')
        ++pos_;
    QByteArray line(d + start, pos_ - start);
    if (pos_ < end_) ++pos_; // the CR
    if (pos_ < end_ && d[pos_] == '\n') ++pos_;
    return line;
}

void SeriesFileReader::skipLine() {
    const char* d = data_.constData();
    const void* cr = pos_ < end_ ? std::memchr(d + pos_, '\r', end_ - pos_) : nullptr;
    pos_ = cr ? static_cast<const char*>(cr) - d + 1 : end_;
    if (pos_ < end_ && d[pos_] == '\n') ++pos_;
}

bool SeriesFileReader::readInteger(int64_t& value) {
    const auto* d = reinterpret_cast<const unsigned char*>(data_.constData());
    while (pos_ < end_ && d[pos_] <= 32)
        ++pos_;
    value = 0;
    if (pos_ == end_) return true;
    qsizetype i = pos_;
    while (pos_ < end_ && d[pos_] > 32)
        ++pos_;

    bool negative = false;
    if (d[i] == '+' || d[i] == '-') negative = d[i++] == '-';
    if (i == pos_) return false;
    // Magnitude limit of a signed 64-bit value of this sign.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < pos_; ++i) {
        const unsigned digit = d[i] - '0';
        if (digit > 9) return false;
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

SeriesHeader SeriesFileReader::readHeader() {
    SeriesHeader header;
    if (stage_ != Stage::Opened) return header;
    skipLine();
    // The six titles are decoded together: they were written in one encoding.
    QByteArray joined;
    for (int c = 1; c <= ChannelCount; ++c) {
        if (c > 1) joined += '\r';
        joined += readLine();
    }
    const QStringList titles = DecodeText(joined).split(QLatin1Char('\r'));
    for (int c = 1; c <= ChannelCount && c <= titles.size(); ++c)
        header.titles[c] = titles[c - 1];
    const QByteArray mode = readLine();
    if (mode == "Mode=1")
        header.mode = SeriesMode::Byte;
    else if (mode == "Mode=6")
        header.mode = SeriesMode::Word;
    stage_ = Stage::HeaderRead;
    return header;
}

SeriesStatus SeriesFileReader::readCount(AcquisitionVars& acq) {
    if (stage_ == Stage::Opened) readHeader();
    if (stage_ != Stage::HeaderRead) return countStatus_;
    stage_ = Stage::CountRead;
    int64_t n = 0;
    if (!readInteger(n)) {
        countStatus_ = {SeriesError::InvalidNumericInput, 0, 0};
        return countStatus_;
    }
    // Only the rows of a count that fits the store can be kept whole; anything
    // else is refused before a single row reaches the store.
    if (n < 0 || n > int64_t{StoreSlots - 1}) {
        countStatus_ = {SeriesError::CountOutOfRange, 0, n};
        return countStatus_;
    }
    skipLine();
    count_ = static_cast<uint32_t>(n);
    acq.StoreCount = count_;
    return countStatus_;
}

SeriesStatus SeriesFileReader::readRows(AcquisitionVars& acq) {
    if (stage_ == Stage::Opened || stage_ == Stage::HeaderRead) {
        const SeriesStatus st = readCount(acq);
        if (!st.ok()) return st;
    }
    if (stage_ != Stage::CountRead || !countStatus_.ok()) return countStatus_;
    stage_ = Stage::RowsRead;

    uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = acq.ChData.channel(c);
    for (uint32_t i = 0; i <= count_; ++i) {
        uint16_t row[ChannelCount + 1];
        for (int c = 1; c <= ChannelCount; ++c) {
            int64_t v = 0;
            if (!readInteger(v) || v < INT32_MIN || v > INT32_MAX)
                return {SeriesError::InvalidNumericInput, 0, 0};
            row[c] = static_cast<uint16_t>(static_cast<uint64_t>(v));
        }
        for (int c = 1; c <= ChannelCount; ++c)
            ch[c][i] = row[c];
        skipLine();
    }
    return {};
}

SeriesStatus ReadSeriesFile(const QString& path, AcquisitionVars& acq, SeriesHeader* header,
                            const std::function<void(const SeriesHeader&)>& afterHeader) {
    SeriesFileReader reader;
    SeriesStatus st = reader.open(path);
    if (!st.ok()) return st;
    const SeriesHeader h = reader.readHeader();
    if (header) *header = h;
    if (afterHeader) afterHeader(h);
    st = reader.readCount(acq);
    if (!st.ok()) return st;
    return reader.readRows(acq);
}

} // namespace korvalen
