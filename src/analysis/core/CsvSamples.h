#pragma once
// Samples read back from the program's own CSV format (CsvExport.h): the
// titles of the header, the six values of every row, and where the file has
// them the time and loss columns.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace korvalen {

struct CsvSamples {
    QStringList titles; // channels 1..6
    std::vector<std::array<uint16_t, 6>> rows;
    bool hasTimes = false;
    std::vector<double> seconds; // per row, with times
    std::vector<uint64_t> lost;  // per row, with times
};

// False with `error` in words when the file cannot be read or is not in the
// format (line numbers from 1).
bool ReadCsvSamples(const QString& path, CsvSamples& out, QString& error);

// Samples per second the time column shows: the rows from the first report
// to the first row of the last one over the time between them; 0 when the
// file has no times or they do not advance.
double CsvSampleRate(const CsvSamples& samples);

} // namespace korvalen
