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
// is headed by its number, so every column has a name. Numbers are plain
// decimal ASCII digits (no sign, no group separators, no locale).

#include "acquisition/core/SeriesFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace korvalen {

// The field as written: quoted, with inner quotes doubled, when it holds a
// comma, a quote or a line break.
QString CsvField(const QString& text);

// "sample,<title 1>,...,<title 6>" with its line end.
QByteArray CsvHeader(const SeriesTitles& titles);

// Longest row: a 20-digit sample number, six 5-digit values with their
// commas, and the line end.
constexpr int CsvMaxRowBytes = 20 + ChannelCount * 6 + 2;
// Writes the row of sample `sample` with values[c - 1] for channel c at p
// (room for CsvMaxRowBytes); returns the bytes written.
int FormatCsvRow(char* p, uint64_t sample, const uint16_t* values);

struct CsvStatus {
    QString error; // empty when written
    bool ok() const { return error.isEmpty(); }
};

// Percent of the rows written so far, 0..100; called at most once per percent.
using CsvProgress = std::function<void(int percent)>;

// Writes store indices first .. first + count - 1, cut at the end of the
// store. The file appears whole or not at all: an existing file is replaced
// only once everything was written.
CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress = {});

} // namespace korvalen
