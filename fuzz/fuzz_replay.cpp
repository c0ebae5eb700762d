// Replay of a saved history: every report played is one R-line of the file,
// in order, with its length, and the L-lines before it are its lost reports;
// lines of no kind are skipped and counted.
// Lines end as a text editor ends them: LF, CR or CR LF.

#include "FuzzSupport.h"
#include "device/backend/ReplayDevice.h"
#include "device/core/HistoryLineParser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using namespace korvalen;
using namespace korvalen::fuzz;

namespace {

// What the device should play, worked out line by line from the bytes: a
// line ends at LF, CR or CR LF, and the first may start with a byte order
// mark; nullopt for files with lines too long to be reports, which the device
// skips in pieces.
struct Expected {
    std::vector<QByteArray> reports;
    std::vector<uint64_t> lostBefore; // one per report
    uint64_t lost = 0;                // all of the file's L-lines
};

std::optional<Expected> ExpectedReports(const QByteArray& file, int& invalid) {
    Expected out;
    uint64_t pendingLost = 0;
    invalid = 0;
    qsizetype pos = 0;
    bool first = true;
    while (pos < file.size()) {
        qsizetype stop = pos;
        while (stop < file.size() && file[stop] != '\n' && file[stop] != '\r')
            ++stop;
        QByteArray line = file.mid(pos, stop - pos);
        pos = stop;
        if (pos < file.size())
            pos += file[pos] == '\r' && pos + 1 < file.size() && file[pos + 1] == '\n' ? 2 : 1;
        if (line.size() >= ReplayDevice::MaxLineLength - 1) return std::nullopt;
        if (std::exchange(first, false) && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
        const auto parsed = ParseHistoryLine(line);
        if (!parsed) {
            ++invalid;
        } else if (parsed->kind == HistoryLine::Received) {
            out.reports.push_back(parsed->bytes);
            out.lostBefore.push_back(std::exchange(pendingLost, 0));
        } else if (parsed->kind == HistoryLine::Lost) {
            const uint64_t lost = std::min(parsed->lost, UINT64_MAX - out.lost);
            pendingLost += lost;
            out.lost += lost;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile history("replay.txt");
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    WriteFile(history.path, file);

    int invalid = 0;
    const auto expectedReports = ExpectedReports(file, invalid);
    if (!expectedReports) return 0;
    const std::vector<QByteArray>& expected = expectedReports->reports;

    // A clock far ahead of any pace: every report is due at once.
    int64_t now = 0;
    ReplayDevice device(history.path, ReplayDevice::MaxRate,
                        [&now] { return std::chrono::microseconds(now += 1000000000); });
    uint8_t buf[68];
    size_t played = 0;
    for (;;) {
        const int n = device.ReadReport(buf, sizeof buf, 0);
        if (n == HidDevice::ReadTimeout) break;
        FUZZ_CHECK(n >= 1 && n <= int(sizeof buf));
        FUZZ_CHECK(played < expected.size());
        FUZZ_CHECK(device.LastRead().lostBefore == expectedReports->lostBefore[played]);
        const QByteArray& want = expected[played++];
        // No more than the device's report, whatever the buffer.
        FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(buf), n) ==
                   want.left(ReplayDevice::InputReportLength));
    }
    FUZZ_CHECK(played == expected.size());
    FUZZ_CHECK(device.DroppedReports() == expectedReports->lost);
    FUZZ_CHECK(device.Ended());
    FUZZ_CHECK(device.InvalidLineCount() == invalid);
    int cut = 0;
    for (const QByteArray& r : expected)
        cut += r.size() > ReplayDevice::InputReportLength ? 1 : 0;
    FUZZ_CHECK(device.CutLineCount() == cut);
    // The whole file counted apart from the replay comes to the same.
    const auto contents = ReplayDevice::ReadContents(history.path, false);
    FUZZ_CHECK(contents && contents->reports == expected.size() &&
               contents->invalid == uint64_t(invalid) && contents->cut == uint64_t(cut));
    return 0;
}
