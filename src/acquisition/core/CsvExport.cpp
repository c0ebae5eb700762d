#include "acquisition/core/CsvExport.h"

#include "common/core/BufferedOutput.h"
#include "common/core/ErrorText.h"

#include <QSaveFile>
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

QString WriteError(const QString& path, const QSaveFile& file) {
    return QStringLiteral("Не удалось записать файл %1: %2").arg(path, FileErrorText(file));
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
        line +=
            QLatin1Char(',') + CsvField(titles[c].isEmpty() ? UntitledSeriesName(c) : titles[c]);
    return line.toUtf8() + "\r\n";
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress) {
    return WriteCsv(path, titles, store, std::vector<StoreRows>{{first, count}}, progress);
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   const std::vector<StoreRows>& runs, const CsvProgress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {WriteError(path, file)};
    if (file.write(CsvHeader(titles)) < 0) return {WriteError(path, file)};

    std::vector<StoreRows> cut;
    uint64_t total = 0;
    for (const StoreRows& run : runs) {
        if (run.first >= StoreSlots) continue;
        cut.push_back({run.first, std::min(run.count, StoreSlots - run.first)});
        total += cut.back().count;
    }
    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = store.channel(c);

    QByteArray buf(qsizetype(RowsPerChunk) * MaxRowBytes, Qt::Uninitialized);
    int shown = -1;
    uint64_t done = 0;
    for (const StoreRows& run : cut) {
        for (uint32_t i = run.first; i < run.end();) {
            const uint32_t chunkEnd = std::min(run.end(), i + RowsPerChunk);
            done += chunkEnd - i;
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
            if (file.write(buf.constData(), p - buf.constData()) < 0)
                return {WriteError(path, file)};
            const int percent = int(done * 100 / total);
            if (progress && percent != shown) progress(shown = percent);
        }
    }
    if (!file.commit()) return {WriteError(path, file)};
    return {};
}

} // namespace korvalen
