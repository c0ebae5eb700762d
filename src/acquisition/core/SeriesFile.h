#pragma once
// Series files: the sample store as text, and back.
//
//   line 1      date and time of saving (the reader skips it)
//   lines 2..7  titles of the six series
//   line 8      "Mode=1" (8-bit packets) or "Mode=6"
//   line 9      N = StoreCount
//   N+1 rows    "a b c d e f": the six channels at store index 0..N
// Every line ends with CR LF. The titles are Windows-1251 when every character
// fits, UTF-8 otherwise; the reader takes them as UTF-8 when they are valid
// UTF-8 and as Windows-1251 otherwise.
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
    IoError,             // "I/O error %d" with errno
    CountOutOfRange,     // the count does not fit the store: refused before any row
};

struct SeriesStatus {
    SeriesError error = SeriesError::None;
    int code = 0;      // errno, for IoError
    int64_t count = 0; // the count the file gave, for CountOutOfRange

    bool ok() const { return error == SeriesError::None; }
    // The text shown to the operator; empty when ok.
    QString message() const;
};

// Index 1..6 like the channels (slot 0 unused).
using SeriesTitles = std::array<QString, ChannelCount + 1>;

enum class SeriesMode {
    Byte,  // line 8 is exactly "Mode=1"
    Word,  // line 8 is exactly "Mode=6"
    Other, // anything else: the packet layout stays as it is
};

struct SeriesHeader {
    SeriesTitles titles;
    SeriesMode mode = SeriesMode::Other;
};

// Line 1 of a file saved at `when`: the date in the locale's short format, two
// spaces, the time in its long format.
QString SeriesSaveStamp(const QDateTime& when, const QLocale& locale = QLocale::system());

// Writes the store: N = StoreCount and rows 0..N. A StoreCount past the end of
// the store (900001) is written as 900001 with rows up to the last slot.
// On an error the file stays as far as it was written.
SeriesStatus WriteSeriesFile(const QString& path, const QString& dateTimeText,
                             const SeriesTitles& titles, bool mode8bit, const AcquisitionVars& acq);

class SeriesFileReader {
public:
    // Reads the whole file into memory; a character 26 ends it.
    SeriesStatus open(const QString& path);

    // Skips line 1, reads the titles (lines 2..7) and line 8.
    SeriesHeader readHeader();

    // Reads the count of line 9 and skips the rest of the line. A count outside
    // 0..900001 is refused with CountOutOfRange and the store is left alone;
    // otherwise StoreCount is set to it. Reads the header first if not done.
    SeriesStatus readCount(AcquisitionVars& acq);

    // Reads rows 0..count(), each stored only once its six numbers were read;
    // reads past the end of the file give 0. On a bad number the rows before it
    // stay stored. Reads the count first if not done.
    SeriesStatus readRows(AcquisitionVars& acq);

    uint32_t count() const { return count_; }

private:
    enum class Stage { Closed, Opened, HeaderRead, CountRead, RowsRead };

    QByteArray readLine();
    void skipLine();
    // Skips codes 0..32 and reads the following run of codes above 32 as a
    // decimal integer; 0 without error at the end of the file.
    bool readInteger(int64_t& value);

    QByteArray data_;
    qsizetype pos_ = 0;
    qsizetype end_ = 0;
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
