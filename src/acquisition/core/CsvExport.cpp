#include "acquisition/core/CsvExport.h"

#include "common/core/BufferedOutput.h"

#include <QSaveFile>
#include <algorithm>

namespace korvalen {

namespace {

// Rows between two looks at the progress; small enough for a smooth bar,
// large enough that the look costs nothing.
constexpr uint32_t RowsPerChunk = 16384;
// Longest row: a seven-digit index and six five-digit values with their
// commas, the time and the loss count, and the line end.
constexpr qsizetype MaxRowBytes = 7 + 6 * 6 + 1 + MaxSecondsChars + 1 + 20 + 2;

char* PutUnsigned(char* p, uint32_t v) {
    return p + FormatUnsigned(p, v);
}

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

QByteArray CsvHeader(const SeriesTitles& titles, bool withTimes) {
    QString line = QStringLiteral("sample");
    for (int c = 1; c <= ChannelCount; ++c)
        line += QLatin1Char(',') + CsvField(titles[c].isEmpty() ? QString::number(c) : titles[c]);
    if (withTimes) line += QStringLiteral(",time,lost");
    return line.toUtf8() + "\r\n";
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress,
                   const StreamTimeline* times) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {WriteError(path, file)};
    const bool timed = times && !times->Empty();
    if (file.write(CsvHeader(titles, timed)) < 0) return {WriteError(path, file)};
    // Cursors into the timeline, moved along with the rows.
    using Frames = std::vector<StreamTimeline::Frame>;
    using Gaps = std::vector<StreamTimeline::Gap>;
    static const Frames noFrames;
    static const Gaps noGaps;
    const Frames& frames = timed ? times->Frames() : noFrames;
    const Gaps& gaps = timed ? times->Gaps() : noGaps;
    const ReportTime origin = timed ? frames.front().time : ReportTime(0);
    auto frame = std::upper_bound(frames.begin(), frames.end(), first,
                                  [](uint32_t i, const auto& f) { return i < f.sample; });
    auto gap = std::lower_bound(gaps.begin(), gaps.end(), first,
                                [](const auto& g, uint32_t i) { return g.sample < i; });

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
            if (timed) {
                while (frame != frames.end() && frame->sample <= i)
                    ++frame;
                *p++ = ',';
                // A row before the first frame has no time.
                if (frame != frames.begin()) p += FormatSeconds(p, std::prev(frame)->time - origin);
                *p++ = ',';
                uint64_t lost = 0;
                for (; gap != gaps.end() && gap->sample <= i; ++gap)
                    if (gap->sample == i) lost += gap->lost;
                p += FormatUnsigned(p, lost);
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        if (file.write(buf.constData(), p - buf.constData()) < 0) return {WriteError(path, file)};
        const int percent = int(uint64_t(i - first) * 100 / (end - first));
        if (progress && percent != shown) progress(shown = percent);
    }
    if (!file.commit()) return {WriteError(path, file)};
    return {};
}

} // namespace korvalen
