// How fast korvalen-cli's CSV writer puts samples on disk, against a plain
// write of the very same bytes: the price of formatting the rows, with the
// time and loss columns (frames 1/24000 s apart, a gap every 1000 frames).
//
//   bench_cli_csv [--frames N] [--dir DIR]
//
// Writes N 16-bit stream frames (5 rows each) and N/13 8-bit frames (64 rows
// each) through CsvSampleFile, then the file's bytes again with write(2) in
// 1 MiB pieces; three rounds each, the best of each kept. Compare the ratio,
// not the figures across runs: the machine is shared.

#include "acquisition/core/CsvFile.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace korvalen;

namespace {

double Best(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}

double WriteCsv(const QString& path, const std::vector<std::vector<uint8_t>>& word,
                const std::vector<std::vector<uint8_t>>& byte, uint64_t& rows) {
    QElapsedTimer t;
    t.start();
    CsvSampleFile csv;
    if (!csv.Open(path)) return -1;
    // 1/24000 s in ns, as a 24,000 reports/s stream is stamped.
    constexpr int64_t period = 41667;
    int64_t frame = 0;
    const auto stamp = [&] {
        if (++frame % 1000 == 0) {
            csv.AddLost(3);
            frame += 3;
        }
        csv.SetFrameTime(ReportTime(frame * period));
    };
    for (const auto& f : word) {
        stamp();
        csv.AppendWordFrame(f.data());
    }
    for (const auto& f : byte) {
        stamp();
        csv.AppendByteFrame(f.data());
    }
    rows = csv.Rows();
    if (!csv.Close()) return -1;
    return t.nsecsElapsed() / 1e9;
}

double WritePlain(const QString& path, const QByteArray& bytes) {
    QElapsedTimer t;
    t.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return -1;
    const qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const size_t n = size_t(std::min(piece, bytes.size() - at));
        if (::write(fd, bytes.constData() + at, n) != ssize_t(n)) {
            ::close(fd);
            return -1;
        }
    }
    if (::close(fd) != 0) return -1;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 400000;
    QString where = QDir::tempPath();
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir"))
            where = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir dir(where + QStringLiteral("/bench_cli_csv-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a directory in %s\n", qPrintable(where));
        return 1;
    }

    // Frames like the simulator's: values of 12 bits, every sample its own.
    std::vector<std::vector<uint8_t>> word(size_t(frames), std::vector<uint8_t>(68, 0));
    std::vector<std::vector<uint8_t>> byte(size_t(frames / 13), std::vector<uint8_t>(68, 0));
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (auto& f : word) {
        f[0] = 3;
        for (int i = 2; i < 62; i += 2) {
            const uint16_t v = uint16_t((next() >> 8) % 4096);
            f[size_t(i)] = uint8_t(v >> 8);
            f[size_t(i) + 1] = uint8_t(v);
        }
    }
    for (auto& f : byte) {
        f[0] = 3;
        for (int i = 1; i <= 64; ++i)
            f[size_t(i)] = uint8_t(next() >> 16);
    }

    const QString csvPath = dir.filePath(QStringLiteral("rows.csv"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.csv"));
    std::vector<double> csvTimes, plainTimes;
    uint64_t rows = 0;
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        const double c = WriteCsv(csvPath, word, byte, rows);
        if (bytes.isEmpty()) {
            QFile f(csvPath);
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        }
        const double p = WritePlain(plainPath, bytes);
        if (c < 0 || p < 0 || bytes.isEmpty()) {
            std::fprintf(stderr, "write failed in %s\n", qPrintable(dir.path()));
            return 1;
        }
        csvTimes.push_back(c);
        plainTimes.push_back(p);
    }

    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
        std::fclose(f);
    }
    const double mb = bytes.size() / 1e6;
    const double csvBest = Best(csvTimes), plainBest = Best(plainTimes);
    std::printf("CSV writer against a plain write of the same bytes, %s\n", qPrintable(dir.path()));
    std::printf("rows written:                  %llu (%d 16-bit and %d 8-bit frames)\n",
                static_cast<unsigned long long>(rows), frames, frames / 13);
    std::printf("file size:                     %.1f MB\n", mb);
    std::printf("CSV writer (decode + format):  %.3f s best of 3, %.1f MB/s, %.2f M rows/s\n",
                csvBest, mb / csvBest, rows / csvBest / 1e6);
    std::printf("plain write(2), 1 MiB pieces:  %.3f s best of 3, %.1f MB/s\n", plainBest,
                mb / plainBest);
    std::printf("CSV time / plain write time:   %.2f\n", csvBest / plainBest);
    std::printf("rows/s needed at 24000 16-bit reports/s: 120000 (%.0fx headroom)\n",
                rows / csvBest / 120000.0);
    std::printf("load average:                  %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
