// Report descriptors as the kernel hands them over from a device: any bytes
// parse without reading past the end, and what comes out is self-consistent.
// The item decoder walks the same bytes: it must agree with the length
// parser on whether they are sound and on how long the reports are.

#include "FuzzSupport.h"
#include "device/core/ReportDescriptor.h"

#include <algorithm>

using namespace korvalen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so reading one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const ReportDescriptorInfo info = ParseReportDescriptor(bytes.data(), bytes.size());
    for (const HidTopCollection& c : info.Collections) {
        FUZZ_CHECK(std::is_sorted(c.InputReportIds.begin(), c.InputReportIds.end()));
        FUZZ_CHECK(std::adjacent_find(c.InputReportIds.begin(), c.InputReportIds.end()) ==
                   c.InputReportIds.end());
        FUZZ_CHECK(c.InputReportIds.empty() == (c.InputReportByteLength == 0));
        if (!info.UsesReportIds)
            FUZZ_CHECK(c.InputReportIds.empty() || c.InputReportIds == std::vector<uint8_t>{0});
    }

    const ReportDescriptorDecode decode = DecodeReportDescriptor(bytes.data(), bytes.size());
    FUZZ_CHECK(info.Malformed == !decode.Problems.isEmpty());
    FUZZ_CHECK(info.UsesReportIds == decode.UsesReportIds);
    std::size_t next = 0;
    for (const HidDescriptorItem& item : decode.Items) {
        FUZZ_CHECK(item.Offset == next && !item.Bytes.empty());
        next += item.Bytes.size();
    }
    FUZZ_CHECK(next <= size && (next == size || !decode.Problems.isEmpty()));
    for (HidReportKind kind :
         {HidReportKind::Input, HidReportKind::Output, HidReportKind::Feature}) {
        uint64_t longest = 0; // with the ID byte, as the length parser counts
        for (const HidReportSummary& r : decode.Reports)
            if (r.Kind == kind)
                longest = std::max<uint64_t>(longest, std::min<uint64_t>(r.Bytes() + 1, 0xFFFF));
        uint64_t parsed = 0;
        for (const HidTopCollection& c : info.Collections) {
            const uint16_t len = kind == HidReportKind::Input    ? c.InputReportByteLength
                                 : kind == HidReportKind::Output ? c.OutputReportByteLength
                                                                 : c.FeatureReportByteLength;
            parsed = std::max<uint64_t>(parsed, len);
        }
        // Collections split a report ID used in several; one collection holds all.
        FUZZ_CHECK(parsed <= longest);
        if (info.Collections.size() == 1) FUZZ_CHECK(parsed == longest);
    }
    ReportDescriptorLines(decode);
    ReportDescriptorJson(decode);
    return 0;
}
