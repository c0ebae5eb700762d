#include "acquisition/core/CsvExport.h"

#include "common/core/BufferedOutput.h"

#include <QSaveFile>
#include <algorithm>

namespace korvalen {

namespace {

// Rows between two looks at the progress; small enough for a smooth bar,
// large enough that the look costs nothing.
constexpr uint32_t RowsPerChunk = 16384;

QString WriteError(const QString& path, const QSaveFile& file) {
    return QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString());
}

} // namespace

QString CsvField(const QString& text) {
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

int FormatCsvRow(char* p, uint64_t sample, const uint16_t* values) {
    int n = FormatUnsigned(p, sample);
    for (int c = 0; c < ChannelCount; ++c) {
        p[n++] = ',';
        n += FormatUnsigned(p + n, values[c]);
    }
    p[n++] = '\r';
    p[n++] = '\n';
    return n;
}

QByteArray CsvHeader(const SeriesTitles& titles) {
    QString line = QStringLiteral("sample");
    for (int c = 1; c <= ChannelCount; ++c)
        line += QLatin1Char(',') + CsvField(titles[c].isEmpty() ? QString::number(c) : titles[c]);
    return line.toUtf8() + "\r\n";
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {WriteError(path, file)};
    if (file.write(CsvHeader(titles)) < 0) return {WriteError(path, file)};

    const uint32_t end = first >= StoreSlots ? first : first + std::min(count, StoreSlots - first);
    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = store.channel(c);

    QByteArray buf(qsizetype(RowsPerChunk) * CsvMaxRowBytes, Qt::Uninitialized);
    int shown = -1;
    for (uint32_t i = first; i < end;) {
        const uint32_t chunkEnd = std::min(end, i + RowsPerChunk);
        char* p = buf.data();
        for (; i < chunkEnd; ++i) {
            uint16_t values[ChannelCount];
            for (int c = 1; c <= ChannelCount; ++c)
                values[c - 1] = ch[c][i];
            p += FormatCsvRow(p, i, values);
        }
        if (file.write(buf.constData(), p - buf.constData()) < 0) return {WriteError(path, file)};
        const int percent = int(uint64_t(i - first) * 100 / (end - first));
        if (progress && percent != shown) progress(shown = percent);
    }
    if (!file.commit()) return {WriteError(path, file)};
    return {};
}

} // namespace korvalen
