#include "acquisition/core/SeriesFile.h"

#include "common/core/BufferedOutput.h"
#include "common/core/SafeFile.h"
#include "common/core/TextCodec.h"

#include <QCoreApplication>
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
        return SystemErrorText(code);
    case SeriesError::CountOutOfRange:
        if (count < 0)
            return QCoreApplication::translate(
                       "SeriesFile", "Число отсчетов в файле отрицательное (%1). Файл не загружен.")
                .arg(count);
        return QCoreApplication::translate(
                   "SeriesFile", "Файл содержит %1 отсчетов, а хранилище вмещает от 0 до %2. "
                                 "Файл не загружен.")
            .arg(count)
            .arg(StoreSlots - 1);
    case SeriesError::NotRegularFile:
        return QCoreApplication::translate("SeriesFile",
                                           "Это не обычный файл, а устройство, канал или сокет. "
                                           "Файл не загружен.");
    case SeriesError::TitlesTooLong:
        return QCoreApplication::translate(
                   "SeriesFile", "Заголовки рядов в файле длиннее %1 МБ. Файл не загружен.")
            .arg(SeriesFileReader::MaxTitleBytes >> 20);
    }
    return {};
}

namespace {

// The reader's window on the file; a few full rows per refill.
constexpr qsizetype BufferBytes = qsizetype(1) << 16;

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

// The locale's long time format without its time-zone fields ('t' runs
// outside quotes) and the blanks and brackets that only framed them.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    for (const auto* empty : {u"()", u"[]", u"（）"})
        out.remove(QString::fromUtf16(empty));
    // Blanks collapse where a field went, outside quotes only.
    QString tidy;
    quoted = false;
    for (const QChar c : out) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c.isSpace() && (tidy.isEmpty() || tidy.back().isSpace())) continue;
        tidy += c;
    }
    while (!tidy.isEmpty() && tidy.back().isSpace())
        tidy.chop(1);
    return tidy;
}

} // namespace

QString SeriesDateTimeText(const QLocale& locale, const QDateTime& when) {
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), LongTimeFormatWithoutZone(locale));
}

SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit,
                             const AcquisitionVars& acq) {
    return WriteSeriesFile(path, dateTimeText, titles, mode8bit, acq.ChData, acq.StoreCount);
}

SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit, const SampleStore& store,
                             uint32_t count) {
    SafeFile file(path);
    if (!file.Open()) return fromErrno(file.Error());

    // One encoding for the whole text part, chosen on the titles as the
    // reader sees them (lines 2..7 joined by CR), so its choice finds the
    // writer's. The date line is never read back; it only has to fit.
    QString titleBlock;
    for (int c = 1; c <= ChannelCount; ++c)
        titleBlock += (c > 1 ? QStringLiteral("\r") : QString()) + titles[c];
    TextEncoding encoding = TextEncoding::Utf8;
    EncodeText(titleBlock, true, &encoding);
    if (!FitsCp1251(dateTimeText)) encoding = TextEncoding::Utf8;

    QString head = dateTimeText + QStringLiteral("\r\n");
    for (int c = 1; c <= ChannelCount; ++c)
        head += titles[c] + QStringLiteral("\r\n");
    head += mode8bit ? QStringLiteral("Mode=1\r\n") : QStringLiteral("Mode=6\r\n");

    BufferedOutput out(file);
    out.append(EncodeText(head, encoding));

    const uint32_t last = count < StoreSlots ? count : StoreSlots - 1;
    char* p = out.reserve(16);
    int n = FormatUnsigned(p, last);
    p[n++] = '\r';
    p[n++] = '\n';
    out.commit(n);

    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = store.channel(c);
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
    if (out.error() != 0 || !file.Commit()) return fromErrno(file.Error());
    return {};
}

SeriesFileReader::SeriesFileReader() = default;

SeriesFileReader::~SeriesFileReader() {
    close();
}

void SeriesFileReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

SeriesStatus SeriesFileReader::open(const QString& path) {
    close();
    buffer_.clear();
    pos_ = len_ = 0;
    ended_ = false;
    readError_ = 0;
    stage_ = Stage::Closed;
    count_ = 0;
    countStatus_ = {};

    // The type is known before the open: opening a pipe waits for a writer,
    // and some devices act on being opened.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return fromErrno(errno);
    if (S_ISDIR(st.st_mode)) return fromErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) return {SeriesError::NotRegularFile, 0, 0};
    // Non-blocking all the same, in case a pipe took the file's place since.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fromErrno(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? fromErrno(EISDIR) : SeriesStatus{SeriesError::NotRegularFile};
    }
    fd_ = fd;
    buffer_.resize(BufferBytes);
    stage_ = Stage::Opened;
    return {};
}

bool SeriesFileReader::refill() {
    pos_ = len_ = 0;
    if (ended_) return false;
    for (;;) {
        const ssize_t r = ::read(fd_, buffer_.data(), size_t(buffer_.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r < 0) readError_ = errno;
            ended_ = true;
            close();
            return false;
        }
        len_ = r;
        break;
    }
    if (const void* sub = std::memchr(buffer_.constData(), 26, size_t(len_))) {
        len_ = static_cast<const char*>(sub) - buffer_.constData();
        ended_ = true;
        close();
    }
    return len_ > 0;
}

inline int SeriesFileReader::peek() {
    if (pos_ == len_ && !refill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

bool SeriesFileReader::readLine(QByteArray* keep, qsizetype limit) {
    bool fits = true;
    for (;;) {
        if (peek() < 0) return fits;
        const char* d = buffer_.constData();
        const void* cr = std::memchr(d + pos_, '\r', size_t(len_ - pos_));
        const qsizetype stop = cr ? static_cast<const char*>(cr) - d : len_;
        if (keep && fits) {
            if (keep->size() + (stop - pos_) > limit)
                fits = false;
            else
                keep->append(d + pos_, stop - pos_);
        }
        pos_ = stop;
        if (cr) break;
    }
    ++pos_; // the CR
    if (peek() == '\n') ++pos_;
    return fits;
}

bool SeriesFileReader::readInteger(int64_t& value) {
    value = 0;
    int c;
    while ((c = peek()) >= 0 && c <= 32)
        ++pos_;
    if (c < 0) return true;

    // The whole run is consumed whatever it holds, a byte at a time, so that
    // no run of any length is ever held in memory.
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++pos_;
    }
    // Magnitude limit of a signed 64-bit value of this sign.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    bool valid = true, digits = false;
    while ((c = peek()) > 32) {
        ++pos_;
        const unsigned digit = unsigned(c) - '0';
        if (digit > 9 || magnitude > (limit - digit) / 10) {
            valid = false;
            continue;
        }
        magnitude = magnitude * 10 + digit;
        digits = true;
    }
    if (!valid || !digits) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

SeriesHeader SeriesFileReader::readHeader() {
    SeriesHeader header;
    if (stage_ != Stage::Opened) return header;
    stage_ = Stage::HeaderRead;
    skipLine();
    // The six titles are decoded together: they were written in one encoding.
    // They follow the date line, so a byte order mark in front of them is a
    // character of the first title.
    QByteArray joined;
    for (int c = 1; c <= ChannelCount; ++c) {
        if (c > 1) joined += '\r';
        if (!readLine(&joined, MaxTitleBytes)) {
            countStatus_ = {SeriesError::TitlesTooLong, 0, 0};
            return header;
        }
    }
    QByteArray mode;
    // Longer than either mode line is neither.
    readLine(&mode, 8);
    if (readError_ != 0) {
        countStatus_ = fromErrno(readError_);
        return header;
    }
    const QStringList titles =
        DecodeText(joined, nullptr, TextPlace::Inside).split(QLatin1Char('\r'));
    for (int c = 1; c <= ChannelCount && c <= titles.size(); ++c)
        header.titles[c] = titles[c - 1];
    if (mode == "Mode=1")
        header.mode = SeriesMode::Byte;
    else if (mode == "Mode=6")
        header.mode = SeriesMode::Word;
    return header;
}

SeriesStatus SeriesFileReader::readCount(AcquisitionVars& acq) {
    if (stage_ == Stage::Opened) readHeader();
    if (stage_ != Stage::HeaderRead || !countStatus_.ok()) return countStatus_;
    stage_ = Stage::CountRead;
    int64_t n = 0;
    if (!readInteger(n)) {
        countStatus_ = readError_ != 0 ? fromErrno(readError_)
                                       : SeriesStatus{SeriesError::InvalidNumericInput, 0, 0};
        return countStatus_;
    }
    // The low 32 bits are the count. Only the rows of a count that fits the
    // store can be kept whole; anything else is refused before a single row
    // reaches the store.
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(n));
    if (low > StoreSlots - 1) {
        countStatus_ = {SeriesError::CountOutOfRange, 0, n};
        return countStatus_;
    }
    skipLine();
    count_ = low;
    acq.StoreCount = count_;
    // The file's samples have no times of their own.
    acq.Times.Clear();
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
            if (!readInteger(v) || v < INT32_MIN || v > INT32_MAX || readError_ != 0)
                return readError_ != 0 ? fromErrno(readError_)
                                       : SeriesStatus{SeriesError::InvalidNumericInput, 0, 0};
            row[c] = static_cast<uint16_t>(static_cast<uint64_t>(v));
        }
        for (int c = 1; c <= ChannelCount; ++c)
            ch[c][i] = row[c];
        skipLine();
    }
    close();
    return readError_ != 0 ? fromErrno(readError_) : SeriesStatus{};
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
