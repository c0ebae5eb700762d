// History lines: whatever the parser accepts formats back into a line that
// parses to the same report, and every report formats into a line that
// parses back to it.

#include "FuzzSupport.h"
#include "device/core/HistoryLineParser.h"
#include "device/core/HistoryLines.h"

using namespace korvalen;

namespace {

QString Format(HistoryLine::Kind kind, const QByteArray& bytes) {
    const auto* report = reinterpret_cast<const uint8_t*>(bytes.constData());
    return kind == HistoryLine::Written ? FormatWLine(report, int(bytes.size()))
                                        : FormatRLine(report, int(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    if (const auto parsed = ParseHistoryLine(input)) {
        FUZZ_CHECK(!parsed->bytes.isEmpty());
        const auto again = ParseHistoryLine(Format(parsed->kind, parsed->bytes).toLatin1());
        FUZZ_CHECK(again && again->kind == parsed->kind && again->bytes == parsed->bytes);
    }
    if (size >= 1) {
        const QByteArray report(reinterpret_cast<const char*>(data), qsizetype(size));
        for (auto kind : {HistoryLine::Received, HistoryLine::Written}) {
            const QString line = Format(kind, report);
            FUZZ_CHECK(line.size() == HistoryLineLength(int(size)));
            const auto back = ParseHistoryLine(line.toLatin1() + "\r\n");
            FUZZ_CHECK(back && back->kind == kind && back->bytes == report);
        }
    }
    return 0;
}
