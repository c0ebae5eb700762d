#pragma once
// Report lengths of a HID device computed from its report descriptor, the way
// the Windows HID parser reports them in HIDP_CAPS: one set per top-level
// collection, each length counting the report ID byte (also when the device
// numbers no reports, where that byte is always 0).

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvalen {

struct HidTopCollection {
    // Usage of the collection; a 32-bit (extended) usage supplies its own page.
    uint16_t UsagePage = 0;
    uint16_t Usage = 0;
    // Longest report of each type in bytes with the ID byte; 0 when the
    // collection has no report of that type.
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
    // Report IDs carrying input data in this collection, ascending (0 when
    // the device numbers no reports). Lets a reader of a node shared by
    // several collections keep only its own reports.
    std::vector<uint8_t> InputReportIds;
};

struct ReportDescriptorInfo {
    // Top-level collections in descriptor order. Data items outside every
    // collection are gathered into a collection of their own.
    std::vector<HidTopCollection> Collections;
    // A Report ID item appears anywhere: every report then starts with its ID.
    bool UsesReportIds = false;
    // The bytes end inside an item, collections stay open, or items are out of
    // place (Pop without Push, End Collection without Collection, report ID 0
    // or above 255). Parsing never reads past the end; what was understood is
    // still reported.
    bool Malformed = false;
};

ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, std::size_t size);

inline ReportDescriptorInfo ParseReportDescriptor(const QByteArray& bytes) {
    return ParseReportDescriptor(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size()));
}

} // namespace korvalen
