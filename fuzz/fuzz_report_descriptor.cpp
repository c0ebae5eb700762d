// Report descriptors as the kernel hands them over from a device: any bytes
// parse without reading past the end, and what comes out is self-consistent.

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
    return 0;
}
