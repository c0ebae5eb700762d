#pragma once
// The sample store as CSV for spreadsheets and scripts:
//
//   sample,<title 1>,...,<title 6>
//   0,2048,2048,0,17,65535,3
//   ...
//
// One row per store index with the six stored values, UTF-8 without a byte
// order mark, CR LF line ends and quoting as RFC 4180 has it. A channel
// without a title is headed by the name the legend gives it, so every column
// has a name. Samples that came from the device get two more columns, "time"
// (seconds from the store's first frame, six decimals, the time of the report
// the sample came in) and "lost" (reports lost just before the row).

#include "acquisition/core/SeriesFile.h"
#include "acquisition/core/StreamTimeline.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvalen {

// The field as written: quoted, with inner quotes doubled, when it holds a
// comma, a quote or a line break.
QString CsvField(const QString& text);

// "sample,<title 1>,...,<title 6>" (",time,lost" with times) with its line end.
QByteArray CsvHeader(const SeriesTitles& titles, bool withTimes = false);

struct CsvStatus {
    QString error; // empty when written
    bool ok() const { return error.isEmpty(); }
};

// Percent of the rows written so far, 0..100; called at most once per percent.
using CsvProgress = std::function<void(int percent)>;

// Writes store indices first .. first + count - 1, cut at the end of the
// store. The file appears whole or not at all: an existing file is replaced
// only once everything was written. A timeline that is not empty adds the
// time and loss columns.
CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress = {},
                   const StreamTimeline* times = nullptr);
// The same for several runs of rows, written in the order given, each cut at
// the end of the store.
CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   const std::vector<StoreRows>& runs, const CsvProgress& progress = {},
                   const StreamTimeline* times = nullptr);

} // namespace korvalen
