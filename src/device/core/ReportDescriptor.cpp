/*
 * Walks the bytes of a HID report descriptor once and works out, for each top-level collection,
 * its usage, report lengths and input report IDs. Data items add their bits to a sum per report
 * kind and ID; after the walk the sums become byte lengths. The list of sums runs parallel to
 * info.Collections, index for index. An item cut off by the end of the data stops the walk, while
 * other faults are noted in Malformed and parsing goes on.
 */
#include "device/core/ReportDescriptor.h"

#include <algorithm>
#include <map>

namespace korvalen {

namespace {

// These values form the high byte of the ReportBits keys.
enum ReportKind : int { InputKind = 0, OutputKind = 1, FeatureKind = 2 };

// Values that hold from one main item to the next until changed; Push and Pop save and restore
// them as a whole.
struct GlobalState {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A real descriptor nests Push a few levels at most; the cap keeps a hostile
// one from growing the stack with every byte.
constexpr std::size_t kMaxPushDepth = 64;
// Far above any real report yet far from overflowing a sum of products of two
// 32-bit values.
constexpr uint64_t kBitsCap = uint64_t(1) << 40;

// Summed data bits per (kind << 8 | report ID) of one collection.
using ReportBits = std::map<uint16_t, uint64_t>;

// Rounds up to bytes and adds one for the ID: 504 bits give 64, 12 bits give 3. `present`
// separates a report of zero bits, which gives 1, from no report of that kind, which gives 0.
uint16_t LongestReport(const ReportBits& bits, int kind) {
    bool present = false;
    uint64_t longest = 0;
    for (const auto& [key, count] : bits) {
        if ((key >> 8) != kind) continue;
        present = true;
        longest = std::max(longest, count);
    }
    if (!present) return 0;
    return uint16_t(std::min<uint64_t>((longest + 7) / 8 + 1, 0xFFFF));
}

} // namespace

ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, std::size_t size) {
    ReportDescriptorInfo info;
    if (!data) size = 0;

    GlobalState global;
    std::vector<GlobalState> stack;
    uint32_t usage = 0;
    std::size_t usageBytes = 0;
    bool hasUsage = false;
    int depth = 0;
    int open = -1;  // collection receiving data items while depth > 0
    int loose = -1; // collection gathering data items outside every collection
    std::vector<ReportBits> bits;

    auto clearLocal = [&] { hasUsage = false; };
    auto addCollection = [&] {
        HidTopCollection c;
        // A 4-byte usage carries its page in the upper half: 0x00010006 is page 1, usage 6.
        // Shorter ones take the page in force at the Collection item, not at the Usage item.
        if (hasUsage && usageBytes == 4) {
            c.UsagePage = uint16_t(usage >> 16);
            c.Usage = uint16_t(usage);
        } else {
            c.UsagePage = uint16_t(global.usagePage);
            c.Usage = hasUsage ? uint16_t(usage) : 0;
        }
        info.Collections.push_back(c);
        bits.emplace_back();
        return int(info.Collections.size()) - 1;
    };
    auto addData = [&](int kind) {
        int target = open;
        if (depth == 0) {
            info.Malformed = true;
            if (loose < 0) loose = addCollection();
            target = loose;
        }
        // Items of the same kind and ID add up as fields of one report; an output item with ID 5
        // has key 0x0105. The item's flags are not looked at, so constant padding counts too.
        uint64_t& sum = bits[target][uint16_t(kind << 8 | global.reportId)];
        sum = std::min(kBitsCap, sum + uint64_t(global.reportSize) * global.reportCount);
    };

    std::size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos];
        // Must be tested first, since 0xFE would also pass as a short item with two data bytes.
        if (prefix == 0xFE) {
            // Long item: size byte, tag byte, then that many data bytes. No
            // long item tags are defined, so its content is never used.
            if (size - pos < 3 || size - pos - 3 < data[pos + 1]) {
                info.Malformed = true;
                break;
            }
            pos += 3 + std::size_t(data[pos + 1]);
            continue;
        }
        // Size code 3 stands for four bytes; 0 to 2 stand for themselves.
        const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (size - pos - 1 < n) {
            info.Malformed = true;
            break;
        }
        uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value |= uint32_t(data[pos + 1 + i]) << (8 * i);
        pos += 1 + n;

        // Prefix 0x06 has type 1, tag 0 and two data bytes, so 06 00 FF sets usage page 0xFF00.
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 0) { // main
            switch (tag) {
            case 0x8:
                addData(InputKind);
                break;
            case 0x9:
                addData(OutputKind);
                break;
            case 0xB:
                addData(FeatureKind);
                break;
            case 0xA:
                // Only the outermost Collection makes an entry; data items in nested ones go to it
                // as well.
                if (depth == 0) open = addCollection();
                ++depth;
                break;
            case 0xC:
                if (depth == 0) {
                    info.Malformed = true;
                } else if (--depth == 0) {
                    open = -1;
                }
                break;
            default:
                break;
            }
            // A usage serves only the next main item, whatever its tag, so it is dropped after
            // addCollection has had its chance to read it.
            clearLocal();
        } else if (type == 1) { // global
            switch (tag) {
            case 0x0:
                global.usagePage = value;
                break;
            case 0x7:
                global.reportSize = value;
                break;
            case 0x9:
                global.reportCount = value;
                break;
            case 0x8:
                info.UsesReportIds = true;
                if (value == 0 || value > 255) info.Malformed = true;
                // Keeps the low 8 bits, so an ID of 256, already marked as malformed, is stored as
                // 0.
                global.reportId = uint8_t(value);
                break;
            case 0xA:
                if (stack.size() >= kMaxPushDepth) {
                    info.Malformed = true;
                } else {
                    stack.push_back(global);
                }
                break;
            case 0xB:
                // A Pop with nothing saved leaves the current values as they are.
                if (stack.empty()) {
                    info.Malformed = true;
                } else {
                    global = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == 2 && tag == 0x0) { // local Usage; the last one names a collection
            usage = value;
            // The byte count is kept because the value alone cannot show whether a page was given.
            usageBytes = n;
            hasUsage = true;
        }
    }
    if (depth > 0) info.Malformed = true;

    // Waits for the end of the walk, as the fields of one report may be spread over many items.
    for (std::size_t i = 0; i < info.Collections.size(); ++i) {
        auto& c = info.Collections[i];
        c.InputReportByteLength = LongestReport(bits[i], InputKind);
        c.OutputReportByteLength = LongestReport(bits[i], OutputKind);
        c.FeatureReportByteLength = LongestReport(bits[i], FeatureKind);
        // The map is sorted by key, so the IDs come out ascending and without duplicates; the cast
        // drops the kind.
        for (const auto& [key, count] : bits[i])
            if ((key >> 8) == InputKind) c.InputReportIds.push_back(uint8_t(key));
    }
    return info;
}

} // namespace korvalen
