/*
 * Writes stored samples to a CSV file, one row per sample, with time and loss columns when a
 * timeline holding frames is given. The WriteCsv for a single range wraps it in a list and calls
 * the other, which cuts the runs to the store, formats rows in chunks into one buffer and passes
 * them to SafeFile. Runs must rise without overlapping, because the timeline cursors move forward
 * only. Success is reported only after Commit.
 */
#include "acquisition/core/CsvExport.h"

#include "common/core/BufferedOutput.h"
#include "common/core/SafeFile.h"

#include <QCoreApplication>
#include <algorithm>

namespace korvalen {

namespace {

// Rows between two looks at the progress; small enough for a smooth bar,
// large enough that the look costs nothing.
constexpr uint32_t RowsPerChunk = 16384;

QString WriteError(const QString& path, const SafeFile& file) {
    return QCoreApplication::translate("CsvExport", "Не удалось записать файл %1: %2")
        .arg(path, file.ErrorString());
}

} // namespace

// Inner quotes are doubled before the outer pair is added, or that pair would be doubled too: a"b
// becomes "a""b".
QString CsvField(const QString& text) {
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote) return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Does not check for room; WriteCsv reserves CsvMaxRowBytes per row. Returns the number of bytes
// written.
int FormatCsvRow(char* p, uint64_t sample, const uint16_t* values, const CsvRowTimes* times) {
    int n = FormatUnsigned(p, sample);
    for (int c = 0; c < ChannelCount; ++c) {
        p[n++] = ',';
        n += FormatUnsigned(p + n, values[c]);
    }
    if (times) {
        p[n++] = ',';
        // An unknown time leaves the field empty but keeps both commas, so the columns stay in
        // line.
        if (times->hasTime) n += FormatSeconds(p + n, times->time);
        p[n++] = ',';
        n += FormatUnsigned(p + n, times->lost);
    }
    p[n++] = '\r';
    p[n++] = '\n';
    return n;
}

QByteArray CsvHeader(const SeriesTitles& titles, bool withTimes) {
    QString line = QStringLiteral("sample");
    for (int c = 1; c <= ChannelCount; ++c)
        line +=
            QLatin1Char(',') + CsvField(titles[c].isEmpty() ? UntitledSeriesName(c) : titles[c]);
    if (withTimes) line += QStringLiteral(",time,lost");
    return line.toUtf8() + "\r\n";
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   uint32_t first, uint32_t count, const CsvProgress& progress,
                   const StreamTimeline* times) {
    return WriteCsv(path, titles, store, std::vector<StoreRows>{{first, count}}, progress, times);
}

CsvStatus WriteCsv(const QString& path, const SeriesTitles& titles, const SampleStore& store,
                   const std::vector<StoreRows>& runs, const CsvProgress& progress,
                   const StreamTimeline* times) {
    SafeFile file(path);
    // An empty timeline counts as none, since frames.front() below needs a frame.
    const bool timed = times && !times->Empty();
    if (!file.Open() || !file.Write(CsvHeader(titles, timed))) return {WriteError(path, file)};

    std::vector<StoreRows> cut;
    uint64_t total = 0;
    for (const StoreRows& run : runs) {
        // Has to come before the subtraction, which would wrap for a start past the end of the
        // store.
        if (run.first >= StoreSlots) continue;
        cut.push_back({run.first, std::min(run.count, StoreSlots - run.first)});
        total += cut.back().count;
    }
    const uint16_t* ch[ChannelCount + 1] = {nullptr};
    for (int c = 1; c <= ChannelCount; ++c)
        ch[c] = store.channel(c);

    // Cursors into the timeline; the runs rise, so they only move forward.
    using Frames = std::vector<StreamTimeline::Frame>;
    using Gaps = std::vector<StreamTimeline::Gap>;
    static const Frames noFrames;
    static const Gaps noGaps;
    const Frames& frames = timed ? times->Frames() : noFrames;
    const Gaps& gaps = timed ? times->Gaps() : noGaps;
    // Times count from the timeline's first frame, even when the first run starts later.
    const ReportTime origin = timed ? frames.front().time : ReportTime(0);
    auto frame = frames.begin();
    auto gap = gaps.begin();

    // Holds a full chunk of the longest rows, so the row loop needs no bounds check.
    QByteArray buf(qsizetype(RowsPerChunk) * CsvMaxRowBytes, Qt::Uninitialized);
    int shown = -1;
    uint64_t done = 0;
    for (const StoreRows& run : cut) {
        // Finds the first frame past the row, so the one before it covers the row: with frames at
        // 0, 100 and 200, row 150 takes the time of frame 100.
        frame = std::upper_bound(frame, frames.end(), run.first,
                                 [](uint32_t i, const auto& f) { return i < f.sample; });
        // Skips gaps that lie before the run, so losses between two runs are not charged to a row.
        gap = std::lower_bound(gap, gaps.end(), run.first,
                               [](const auto& g, uint32_t i) { return g.sample < i; });
        for (uint32_t i = run.first; i < run.end();) {
            const uint32_t chunkEnd = std::min(run.end(), i + RowsPerChunk);
            done += chunkEnd - i;
            char* p = buf.data();
            for (; i < chunkEnd; ++i) {
                uint16_t values[ChannelCount];
                for (int c = 1; c <= ChannelCount; ++c)
                    values[c - 1] = ch[c][i];
                CsvRowTimes rowTimes;
                if (timed) {
                    while (frame != frames.end() && frame->sample <= i)
                        ++frame;
                    // A row before the first frame has no time.
                    if (frame != frames.begin()) {
                        rowTimes.hasTime = true;
                        rowTimes.time = std::prev(frame)->time - origin;
                    }
                    // Gaps recorded at the same sample add up in that row.
                    for (; gap != gaps.end() && gap->sample <= i; ++gap)
                        if (gap->sample == i) rowTimes.lost += gap->lost;
                }
                p += FormatCsvRow(p, i, values, timed ? &rowTimes : nullptr);
            }
            if (!file.Write(buf.constData(), p - buf.constData())) return {WriteError(path, file)};
            // total is above 0 here, because an empty run does not enter this loop.
            const int percent = int(done * 100 / total);
            // Called only when the whole percent changes; shown starts at -1, so that 0 is
            // reported too.
            if (progress && percent != shown) progress(shown = percent);
        }
    }
    if (!file.Commit()) return {WriteError(path, file)};
    return {};
}

} // namespace korvalen
