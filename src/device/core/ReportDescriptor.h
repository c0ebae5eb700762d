#pragma once
// Report lengths of a HID device computed from its report descriptor, the way
// the Windows HID parser reports them in HIDP_CAPS: one set per top-level
// collection, each length counting the report ID byte (also when the device
// numbers no reports, where that byte is always 0).

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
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

namespace korvalen {

// The descriptor item by item, as a reader of the HID class definition would
// write it down, with the reports' fields gathered from the data items.

enum class HidItemType : uint8_t { Main, Global, Local, Reserved, Long };
enum class HidReportKind : uint8_t { Input, Output, Feature };

struct HidDescriptorItem {
    std::size_t Offset = 0;     // of the prefix byte
    std::vector<uint8_t> Bytes; // prefix and data, as in the descriptor
    HidItemType Type = HidItemType::Main;
    uint8_t Tag = 0;
    uint32_t Value = 0; // data, little endian, zero-extended
    int Depth = 0;      // collections open around the item
    QString Name;       // "Usage Page", "Input", ...
    QString Argument;   // "Generic Desktop", "Data,Var,Abs", "-127", ...
};

// One Input, Output or Feature item: ReportCount fields of ReportSize bits.
struct HidReportField {
    HidReportKind Kind = HidReportKind::Input;
    uint8_t ReportId = 0;
    uint64_t BitOffset = 0; // in the report, after the ID byte
    uint32_t ReportSize = 0;
    uint32_t ReportCount = 0;
    int64_t LogicalMinimum = 0;
    int64_t LogicalMaximum = 0;
    uint32_t Flags = 0; // bit 0 constant, 1 variable, 2 relative, ...
    // 32-bit usages (page << 16 | id); a range when UsageMaximum is set.
    std::vector<uint32_t> Usages;
    uint32_t UsageMinimum = 0;
    uint32_t UsageMaximum = 0;
    bool HasUsageRange = false;
    std::size_t ItemIndex = 0; // in Items
};

// One report: its fields summed, rounded up to whole bytes.
struct HidReportSummary {
    HidReportKind Kind = HidReportKind::Input;
    uint8_t ReportId = 0;
    uint64_t Bits = 0;
    uint64_t Bytes() const { return (Bits + 7) / 8; }
};

struct ReportDescriptorDecode {
    std::size_t Size = 0; // bytes given
    std::vector<HidDescriptorItem> Items;
    std::vector<HidReportField> Fields;
    std::vector<HidReportSummary> Reports; // by kind, then report ID
    bool UsesReportIds = false;
    // What is wrong with the descriptor, in words, each with the byte offset
    // where it shows; empty for a sound one. The same conditions that make
    // ParseReportDescriptor say Malformed.
    QStringList Problems;
};

ReportDescriptorDecode DecodeReportDescriptor(const uint8_t* data, std::size_t size);
inline ReportDescriptorDecode DecodeReportDescriptor(const QByteArray& bytes) {
    return DecodeReportDescriptor(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  std::size_t(bytes.size()));
}

QString HidUsagePageName(uint16_t page);
// "X", "Button 3", "Vendor 0x0001": the name of a usage on its page.
QString HidUsageName(uint16_t page, uint16_t id);
QString HidReportKindName(HidReportKind kind);
// "Data,Var,Abs" and the flags that differ from their default.
QString HidMainItemFlags(HidReportKind kind, uint32_t flags);

// The decode as text: one line per item (offset, bytes, indented meaning),
// then the reports with their fields, then the problems.
QStringList ReportDescriptorLines(const ReportDescriptorDecode& decode);
// The same for programs: items, reports with their fields, problems.
QJsonObject ReportDescriptorJson(const ReportDescriptorDecode& decode);

} // namespace korvalen
