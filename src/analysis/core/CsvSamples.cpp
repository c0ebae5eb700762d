/*
 * Loads a CSV table of six-channel samples into memory and estimates its sample rate from the
 * times. The header line decides whether time and loss columns are expected, and every row is then
 * checked against that choice. With times present, the rows, seconds and losses grow together, so
 * one index addresses the same row in all three.
 */
#include "analysis/core/CsvSamples.h"

#include <QFile>

namespace korvalen {

namespace {

// Fields of one line as RFC 4180 quotes them (no line breaks inside a field:
// the program's own titles have none).
QStringList SplitCsvLine(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote, so "a ""b""",c gives the
                // fields a "b" and c.
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    // The last field has no comma after it, so even an empty line yields one field.
    fields << field;
    return fields;
}

} // namespace

// The output is reset first; on a bad row it keeps the rows read before it.
bool ReadCsvSamples(const QString& path, CsvSamples& out, QString& error) {
    out = CsvSamples();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray line = file.readLine();
    const QStringList header = SplitCsvLine(QString::fromUtf8(line).trimmed());
    if (header.size() < 7 || header.at(0) != QLatin1String("sample")) {
        error = QStringLiteral("%1: line 1 is no header sample,<six titles>[,time,lost]").arg(path);
        return false;
    }
    out.titles = header.mid(1, 6);
    out.hasTimes = header.size() >= 9 && header.at(7) == QLatin1String("time") &&
                   header.at(8) == QLatin1String("lost");
    const int fields = out.hasTimes ? 9 : 7;
    // A blank line still holds its line break, so an empty result means the end of the file or a
    // read error, told apart after the loop. Skipped blank lines still count in the number.
    for (qint64 number = 2; !(line = file.readLine()).isEmpty(); ++number) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() == 1 && f[0].isEmpty()) continue;
        // Too few fields stop the loop below before it indexes past the end of the list.
        bool ok = f.size() >= fields;
        std::array<uint16_t, 6> row{};
        for (int c = 0; ok && c < 6; ++c) {
            const uint v = f[c + 1].toUInt(&ok);
            ok = ok && v <= 65535;
            row[size_t(c)] = uint16_t(v);
        }
        double seconds = 0;
        uint64_t lost = 0;
        if (ok && out.hasTimes) {
            // A row before the first frame has an empty time.
            seconds = f[7].isEmpty() ? -1 : f[7].toDouble(&ok);
            if (ok) lost = f[8].toULongLong(&ok);
        }
        if (!ok) {
            error = QStringLiteral("%1: line %2 is no row of six samples").arg(path).arg(number);
            return false;
        }
        out.rows.push_back(row);
        if (out.hasTimes) {
            out.seconds.push_back(seconds);
            out.lost.push_back(lost);
        }
    }
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

double CsvSampleRate(const CsvSamples& samples) {
    if (!samples.hasTimes) return 0;
    size_t first = 0;
    while (first < samples.seconds.size() && samples.seconds[first] < 0)
        ++first;
    if (first >= samples.seconds.size()) return 0;
    size_t last = samples.seconds.size() - 1;
    // Rows of one frame share its time, so the end moves back to the first row of the last frame.
    // Times 0, 0, 0.5, 0.5, 1, 1 leave rows 0 and 4, a rate of 4 per second; counting to row 5
    // would give 5.
    while (last > first && samples.seconds[last - 1] == samples.seconds[last])
        --last;
    const double span = samples.seconds[last] - samples.seconds[first];
    // With a single distinct time the span is 0, and the rate is reported as 0.
    return span > 0 ? double(last - first) / span : 0;
}

} // namespace korvalen
