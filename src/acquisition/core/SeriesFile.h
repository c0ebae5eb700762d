#pragma once
// Series files: the sample store as text, and back.
//
//   line 1      date and time of saving (the reader skips it)
//   lines 2..7  titles of the six series
//   line 8      "Mode=1" (8-bit packets) or "Mode=6"
//   line 9      N = StoreCount
//   N+1 rows    "a b c d e f": the six channels at store index 0..N
// Every line ends with CR LF. The titles are Windows-1251 when every character
// fits and their bytes cannot be taken for UTF-8, UTF-8 otherwise; the reader
// takes them as UTF-8 when they are valid UTF-8 and as Windows-1251 otherwise,
// so files from older Windows tools read as before and every file written
// here reads back as written.
//
// Loading happens in steps because the caller has to act on line 8 (switch
// the packet layout, which resets the store counters) before the count and the
// rows go into the store:
//
//   SeriesFileReader r;
//   if (auto st = r.open(path); !st.ok()) ...
//   SeriesHeader h = r.readHeader();   // then switch the layout by h.mode
//   if (auto st = r.readCount(acq); !st.ok()) ...   // sets StoreCount
//   if (auto st = r.readRows(acq); !st.ok()) ...

#include "acquisition/core/SampleStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace korvalen {

enum class SeriesError {
    None,
    FileNotFound,        // "File not found"
    AccessDenied,        // "File access denied"
    InvalidNumericInput, // "Invalid numeric input"
    IoError,             // the system's reason for errno, in words
    CountOutOfRange,     // the count does not fit the store: refused before any row
    NotRegularFile,      // a device, pipe or socket: refused before it is opened
    TitlesTooLong,       // titles beyond MaxTitleBytes: refused before any row
};

struct SeriesStatus {
    SeriesError error = SeriesError::None;
    int code = 0;      // errno, for IoError
    int64_t count = 0; // the count the file gave (all 64 bits), for CountOutOfRange

    bool ok() const { return error == SeriesError::None; }
    // The text shown to the operator; empty when ok.
    QString message() const;
};

// Index 1..6 like the channels (slot 0 unused).
using SeriesTitles = std::array<QString, ChannelCount + 1>;
// What a channel without a title is called wherever it is named (legend,
// readout, CSV header).
inline QString UntitledSeriesName(int c) {
    return QStringLiteral("Series%1").arg(c);
}

enum class SeriesMode {
    Byte,  // line 8 is exactly "Mode=1"
    Word,  // line 8 is exactly "Mode=6"
    Other, // anything else: the packet layout stays as it is
};

struct SeriesHeader {
    SeriesTitles titles;
    SeriesMode mode = SeriesMode::Other;
};

// Line 1 of a saved file: the date in the locale's short format, two spaces,
// the time in its long format without the time zone.
QString SeriesDateTimeText(const QLocale& locale, const QDateTime& when);

// Writes the store: N = StoreCount and rows 0..N. A StoreCount past the end of
// the store (900001) is written as 900001 with rows up to the last slot.
// The file is replaced only once complete: on an error an existing file stays
// as it was.
SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit, const AcquisitionVars& acq);
// The same with `count` in the place of StoreCount.
SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit, const SampleStore& store,
                             uint32_t count);

class SeriesFileReader {
public:
    // The six title lines together may hold this many bytes; a longer text
    // cannot be a title and is refused rather than held in memory.
    static constexpr qsizetype MaxTitleBytes = qsizetype(64) << 20;

    SeriesFileReader();
    ~SeriesFileReader();
    SeriesFileReader(const SeriesFileReader&) = delete;
    SeriesFileReader& operator=(const SeriesFileReader&) = delete;

    // Opens a regular file for reading; anything else (a device, a pipe, a
    // socket) is refused without being opened, so that it can neither block
    // nor feed an endless stream. The file is read as a stream through a
    // buffer of fixed size, never as a whole; a character 26 ends it.
    SeriesStatus open(const QString& path);

    // Skips line 1, reads the titles (lines 2..7) and line 8. Titles beyond
    // MaxTitleBytes, or a read error, give an empty header and the error at
    // the next step.
    SeriesHeader readHeader();

    // Reads the count of line 9 and skips the rest of the line. The count is
    // read as a 64-bit integer of which the low 32 bits count; when those are
    // above 900001 the count is refused with CountOutOfRange and the store is
    // left alone, otherwise StoreCount is set to them. Reads the header first
    // if not done.
    SeriesStatus readCount(AcquisitionVars& acq);

    // Reads rows 0..count(), each stored only once its six numbers were read;
    // reads past the end of the file give 0. On a bad number the rows before it
    // stay stored. Reads the count first if not done.
    SeriesStatus readRows(AcquisitionVars& acq);

    uint32_t count() const { return count_; }

private:
    enum class Stage { Closed, Opened, HeaderRead, CountRead, RowsRead };

    bool refill();
    int peek();
    // Reads up to the next CR and past an LF right after it. Keeps what the
    // line holds in `keep` while that stays within `limit` bytes; false when
    // it did not.
    bool readLine(QByteArray* keep = nullptr, qsizetype limit = 0);
    void skipLine() { readLine(); }
    // Skips codes 0..32 and reads the following run of codes above 32 as a
    // decimal integer; 0 without error at the end of the file.
    bool readInteger(int64_t& value);
    void close();

    int fd_ = -1;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype len_ = 0;
    bool ended_ = false; // end of file, character 26, or a read error
    int readError_ = 0;
    Stage stage_ = Stage::Closed;
    uint32_t count_ = 0;
    SeriesStatus countStatus_;
};

// The whole load in one call. `afterHeader`, when given, runs after line 8 and
// before the count is read, so the caller can switch the packet layout there.
SeriesStatus ReadSeriesFile(const QString& path, AcquisitionVars& acq,
                            SeriesHeader* header = nullptr,
                            const std::function<void(const SeriesHeader&)>& afterHeader = {});

} // namespace korvalen
