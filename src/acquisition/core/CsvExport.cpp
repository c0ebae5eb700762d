#include "acquisition/core/CsvExport.h"

#include "common/core/BufferedOutput.h"
#include "common/core/SafeFile.h"

#include <algorithm>

namespace korvalen {

namespace {

// Rows between two looks at the progress; small enough for a smooth bar,
// large enough that the look costs nothing.
constexpr uint32_t RowsPerChunk = 16384;
// Longest row: a seven-digit index and six five-digit values with their
// commas, and the line end.
constexpr qsizetype MaxRowBytes = 7 + 6 * 6 + 2;

char* PutUnsigned(char* p, uint32_t v) {
    return p + FormatUnsigned(p, v);
}

QString WriteError(const QString& path, const SafeFile& file) {
    return QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.ErrorString());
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

QByteArray CsvHeader(const SeriesTitles& titles) {
    QString line = QStringLiteral("sample");
    for (int c = 1; c <= ChannelCount; ++c)
        line += QLatin1Char(',') + CsvField(titles[c].isEmpty() ? QString::number(c) : titles[c]);
    return line.toUtf8() + "\r\n";
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress) {
    SafeFile file(path);
    if (!file.Open() || !file.Write(CsvHeader(titles))) return {WriteError(path, file)};

    const uint32_t end = first >= StoreSlots ? first : first + std::min(count, StoreSlots - first);
    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = store.channel(c);

    QByteArray buf(qsizetype(RowsPerChunk) * MaxRowBytes, Qt::Uninitialized);
    int shown = -1;
    for (uint32_t i = first; i < end;) {
        const uint32_t chunkEnd = std::min(end, i + RowsPerChunk);
        char* p = buf.data();
        for (; i < chunkEnd; ++i) {
            p = PutUnsigned(p, i);
            for (int c = 1; c <= ChannelCount; ++c) {
                *p++ = ',';
                p = PutUnsigned(p, ch[c][i]);
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        if (!file.Write(buf.constData(), p - buf.constData())) return {WriteError(path, file)};
        const int percent = int(uint64_t(i - first) * 100 / (end - first));
        if (progress && percent != shown) progress(shown = percent);
    }
    if (!file.Commit()) return {WriteError(path, file)};
    return {};
}

} // namespace korvalen
