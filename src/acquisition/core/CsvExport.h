#pragma once
// The one CSV format of the program, for the chart's export and for
// korvalen-cli's record alike:
//
//   sample,<title 1>,...,<title 6>
//   0,2048,2048,0,17,65535,3
//   ...
//
// One row per sample with its six values, UTF-8 without a byte order mark,
// CR LF line ends and quoting as RFC 4180 has it. A channel without a title
// is headed by the name the legend gives it, so every column has a name.
// Numbers are plain decimal ASCII digits (no sign, no group separators, no
// locale). Samples that came from the device get two more columns, "time"
// and "lost"; they come last, so that readers of the first seven keep
// working. "time" is the time of the report the row's sample came in, in
// seconds (six decimals), with one origin: the report of the first sample
// taken. That is the store's first sample for the chart's export (an export
// of the visible range keeps the times of the whole store) and the first row
// for a recording; either reads 0.000000 there. "lost" is the count of
// reports lost just before the row.

#include "acquisition/core/SeriesFile.h"
#include "acquisition/core/StreamTimeline.h"
#include "common/core/BufferedOutput.h"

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

// The two last columns of a row from the device.
struct CsvRowTimes {
    bool hasTime = false; // a row before the first frame has no time
    ReportTime time{0};
    uint64_t lost = 0;
};

// Longest row: a 20-digit sample number, six 5-digit values with their
// commas, the time and the loss count, and the line end.
constexpr int CsvMaxRowBytes = 20 + ChannelCount * 6 + 1 + MaxSecondsChars + 1 + 20 + 2;
// Writes the row of sample `sample` with values[c - 1] for channel c at p
// (room for CsvMaxRowBytes), with the time and loss columns when `times` is
// given; returns the bytes written.
int FormatCsvRow(char* p, uint64_t sample, const uint16_t* values,
                 const CsvRowTimes* times = nullptr);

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
