// History lines: whatever the parser accepts formats back into a line that
// parses to the same report (or count of lost reports), and every report and
// every count formats into a line that parses back to it.

#include "FuzzSupport.h"
#include "device/core/HistoryLineParser.h"
#include "device/core/HistoryLines.h"

#include <algorithm>
#include <cstring>

using namespace korvalen;

namespace {

// Only the field that belongs to the kind is read: bytes for Written and Received, lost for Lost,
// which leaves the switch for the return below.
QString Format(const HistoryLine& line) {
    const auto* report = reinterpret_cast<const uint8_t*>(line.bytes.constData());
    switch (line.kind) {
    case HistoryLine::Written:
        return FormatWLine(report, int(line.bytes.size()));
    case HistoryLine::Received:
        return FormatRLine(report, int(line.bytes.size()));
    case HistoryLine::Lost:
        break;
    }
    return FormatLostLine(line.lost);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    if (const auto parsed = ParseHistoryLine(input)) {
        // A parsed line carries either report bytes or a positive count, never both, so Format
        // loses nothing by ignoring the other field.
        FUZZ_CHECK(parsed->kind == HistoryLine::Lost ? parsed->bytes.isEmpty() && parsed->lost > 0
                                                     : !parsed->bytes.isEmpty() && !parsed->lost);
        // The second parse is compared by value, not by text, so the input may be spelled
        // differently from what Format writes.
        const auto again = ParseHistoryLine(Format(*parsed).toLatin1());
        FUZZ_CHECK(again && again->kind == parsed->kind && again->bytes == parsed->bytes &&
                   again->lost == parsed->lost);
    }
    if (size >= 1) {
        const QByteArray report(reinterpret_cast<const char*>(data), qsizetype(size));
        uint64_t count = 0;
        // Input shorter than eight bytes fills only part of count, and the zero set above stands
        // for the rest. On a little-endian machine the single byte 05 gives 5. Zero is skipped
        // below because no parsed Lost line may carry it.
        std::memcpy(&count, data, std::min(size, sizeof count));
        if (count > 0) {
            const QString line = FormatLostLine(count);
            FUZZ_CHECK(line.size() <= MaxLostLineLength);
            const auto back = ParseHistoryLine(line.toLatin1() + "\r\n");
            FUZZ_CHECK(back && back->kind == HistoryLine::Lost && back->lost == count);
        }
        for (auto kind : {HistoryLine::Received, HistoryLine::Written}) {
            const QString line = Format({kind, report, 0});
            // The length depends on the report's size alone, so both kinds must match the same
            // figure.
            FUZZ_CHECK(line.size() == HistoryLineLength(int(size)));
            const auto back = ParseHistoryLine(line.toLatin1() + "\r\n");
            FUZZ_CHECK(back && back->kind == kind && back->bytes == report);
        }
    }
    return 0;
}
