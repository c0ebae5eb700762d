// The report descriptor item by item. Kept apart from the length parser the
// device list uses: this one names everything and keeps every item, which
// only the information dialog and `info --descriptor` need.

#include "device/core/ReportDescriptor.h"

#include <QJsonArray>
#include <algorithm>
#include <map>

namespace korvalen {

namespace {

// As the length parser: a real descriptor nests Push a few levels at most.
constexpr std::size_t kMaxPushDepth = 64;
// Ceiling that DecodeReportDescriptor applies with std::min to a report's running bit total. Once
// a total sits at the cap, later fields of that report all get the same BitOffset.
constexpr uint64_t kBitsCap = uint64_t(1) << 40;
// A hostile descriptor could name thousands of problems; the first few say
// what is wrong.
constexpr int kMaxProblems = 20;
// Usages listed per field in the text; the JSON has them all.
constexpr std::size_t kUsagesShown = 4;

// The prefix is joined on after toUpper(), so the x stays lower case: Hex(0x1F, 4) gives "0x001F".
// `digits` is a minimum width; a longer number is printed in full, not cut.
QString Hex(uint32_t v, int digits) {
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, u'0');
}

// Four hex digits with no prefix, so offset 26 reads "001A". Both the item lines and the problem
// texts use this form, which lets a reader match one to the other.
QString Offset(std::size_t at) {
    return QStringLiteral("%1").arg(qulonglong(at), 4, 16, QLatin1Char('0')).toUpper();
}

// Narrowing to the item's own width before widening to 64 bits is what extends the sign. The byte
// 0xFF gives -1, while the two bytes FF 00 give 255. An item without data bytes yields 0.
int64_t Signed(uint32_t value, std::size_t bytes) {
    switch (bytes) {
    case 1:
        return int8_t(value);
    case 2:
        return int16_t(value);
    case 4:
        return int32_t(value);
    default:
        return 0;
    }
}

// State that stays in force from one main item to the next until another global item replaces it.
// Push and Pop copy the struct whole, so a member added here is saved and restored with the rest,
// as the report ID and usage page are.
struct Globals {
    uint32_t usagePage = 0;
    int64_t logicalMin = 0, logicalMax = 0;
    int64_t physicalMin = 0, physicalMax = 0;
    uint32_t reportSize = 0, reportCount = 0;
    uint8_t reportId = 0;
};

// State that describes just the next main item; the decoder replaces it with a fresh Locals after
// each one.
struct Locals {
    // Usages as written: 32-bit ones carry their page, shorter ones take the
    // page in force at the main item.
    std::vector<std::pair<uint32_t, bool>> usages; // value, extended
    // Same pair layout as `usages`. The flags below are needed because 0 is a usable value and so
    // can't stand for "not given".
    std::pair<uint32_t, bool> min{0, false}, max{0, false};
    bool hasMin = false, hasMax = false;
};

// Puts the page in the high half and the usage ID in the low half: ID 0x30 under page 0x01 becomes
// 0x00010030. A usage written with four bytes already has that form and ignores `page`.
uint32_t Complete(std::pair<uint32_t, bool> usage, uint32_t page) {
    return usage.second ? usage.first : (page << 16 | (usage.first & 0xFFFF));
}

// `v` is the unchecked value from the descriptor, so the table is indexed only after the test for
// 0..6. Values 0x80..0xFF are the vendor range; 7..0x7F and anything above 0xFF come out as
// reserved.
QString CollectionType(uint32_t v) {
    static const char* const names[] = {"Physical",    "Application",  "Logical",       "Report",
                                        "Named Array", "Usage Switch", "Usage Modifier"};
    if (v < 7) return QLatin1String(names[v]);
    if (v >= 0x80 && v <= 0xFF) return QStringLiteral("Vendor-defined ") + Hex(v, 2);
    return QStringLiteral("Reserved ") + Hex(v, 2);
}

// Expects the completed 32-bit form that Complete returns, for example 0x00010030 for "Generic
// Desktop: X". A bare 16-bit ID would be looked up under page 0.
QString FullUsage(uint32_t usage) {
    return HidUsagePageName(uint16_t(usage >> 16)) + QStringLiteral(": ") +
           HidUsageName(uint16_t(usage >> 16), uint16_t(usage));
}

QString KindKey(HidReportKind kind) {
    return HidReportKindName(kind).toLower();
}

// `numbered` is the decode's UsesReportIds. Without report IDs the fields are filed under ID 0,
// and printing that 0 would suggest an ID the device never sends.
QString ReportName(const HidReportSummary& r, bool numbered) {
    return numbered ? QStringLiteral("%1 report %2").arg(HidReportKindName(r.Kind)).arg(r.ReportId)
                    : QStringLiteral("%1 report").arg(HidReportKindName(r.Kind));
}

// A range takes precedence over single usages, which are then left out of the text although the
// JSON still has them. The upper end is printed without its page name: buttons 1 to 3 read
// "Button: Button 1 .. Button 3".
QString UsagesText(const HidReportField& f) {
    if (f.HasUsageRange)
        return FullUsage(f.UsageMinimum) + QStringLiteral(" .. ") +
               HidUsageName(uint16_t(f.UsageMaximum >> 16), uint16_t(f.UsageMaximum));
    QStringList shown;
    // The page name appears on the first usage and again on those whose page differs from the
    // first one's, so X and Y read "Generic Desktop: X, Y".
    for (std::size_t i = 0; i < f.Usages.size() && i < kUsagesShown; ++i)
        shown << (i == 0 || (f.Usages[i] >> 16) != (f.Usages[0] >> 16)
                      ? FullUsage(f.Usages[i])
                      : HidUsageName(uint16_t(f.Usages[i] >> 16), uint16_t(f.Usages[i])));
    // Six usages show four names followed by "2 more". An empty list joins to an empty string,
    // which the caller tests before adding its separator.
    if (f.Usages.size() > kUsagesShown)
        shown << QStringLiteral("%1 more").arg(f.Usages.size() - kUsagesShown);
    return shown.join(QStringLiteral(", "));
}

// Space-separated hex of at most `limit` bytes. With a limit of 5, a five-byte item fills 14
// characters, and an eight-byte one shows four bytes and "..", which is 14 as well. Passing the
// vector's own size as the limit prints it whole.
QString BytesText(const std::vector<uint8_t>& bytes, std::size_t limit) {
    // A long item shows its head in the width of the longest short item.
    if (bytes.size() > limit) --limit;
    QStringList hex;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i)
        hex << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    if (bytes.size() > limit) hex << QStringLiteral("..");
    return hex.join(QLatin1Char(' '));
}

} // namespace

// Looks up a usage page for display. The vendor range from 0xFF00 up is answered before the table,
// and a page without an entry comes back as its hex number, so the result is never empty.
QString HidUsagePageName(uint16_t page) {
    static const std::map<uint16_t, const char*> pages = {
        {0x01, "Generic Desktop"},
        {0x02, "Simulation Controls"},
        {0x03, "VR Controls"},
        {0x04, "Sport Controls"},
        {0x05, "Game Controls"},
        {0x06, "Generic Device Controls"},
        {0x07, "Keyboard/Keypad"},
        {0x08, "LED"},
        {0x09, "Button"},
        {0x0A, "Ordinal"},
        {0x0B, "Telephony Device"},
        {0x0C, "Consumer"},
        {0x0D, "Digitizers"},
        {0x0E, "Haptics"},
        {0x0F, "Physical Input Device"},
        {0x10, "Unicode"},
        {0x12, "Eye and Head Trackers"},
        {0x14, "Auxiliary Display"},
        {0x20, "Sensors"},
        {0x40, "Medical Instrument"},
        {0x41, "Braille Display"},
        {0x59, "Lighting and Illumination"},
        {0x80, "Monitor"},
        {0x81, "Monitor Enumerated"},
        {0x82, "VESA Virtual Controls"},
        {0x84, "Power"},
        {0x85, "Battery System"},
        {0x8C, "Barcode Scanner"},
        {0x8D, "Scales"},
        {0x8E, "Magnetic Stripe Reader"},
        {0x90, "Camera Control"},
        {0x91, "Arcade"},
        {0x92, "Gaming Device"},
        {0xF1D0, "FIDO Alliance"},
    };
    if (page >= 0xFF00) return QStringLiteral("Vendor-defined ") + Hex(page, 4);
    const auto it = pages.find(page);
    return it != pages.end() ? QLatin1String(it->second) : Hex(page, 4);
}

// Names a usage within its page. Pages whose IDs are simply counted compute the text and return at
// once; the others pick a table and share the lookup below. An ID the table lacks falls through to
// a hex number, so the tables can stay partial.
QString HidUsageName(uint16_t page, uint16_t id) {
    using Names = std::map<uint16_t, const char*>;
    static const Names desktop = {
        {0x01, "Pointer"},
        {0x02, "Mouse"},
        {0x04, "Joystick"},
        {0x05, "Gamepad"},
        {0x06, "Keyboard"},
        {0x07, "Keypad"},
        {0x08, "Multi-axis Controller"},
        {0x30, "X"},
        {0x31, "Y"},
        {0x32, "Z"},
        {0x33, "Rx"},
        {0x34, "Ry"},
        {0x35, "Rz"},
        {0x36, "Slider"},
        {0x37, "Dial"},
        {0x38, "Wheel"},
        {0x39, "Hat Switch"},
        {0x3D, "Start"},
        {0x3E, "Select"},
        {0x40, "Vx"},
        {0x41, "Vy"},
        {0x42, "Vz"},
        {0x80, "System Control"},
        {0x81, "System Power Down"},
        {0x82, "System Sleep"},
        {0x83, "System Wake Up"},
        {0x90, "D-pad Up"},
        {0x91, "D-pad Down"},
        {0x92, "D-pad Right"},
        {0x93, "D-pad Left"},
    };
    static const Names keyboard = {
        {0x28, "Return"},    {0x29, "Escape"},    {0x2A, "Backspace"},     {0x2B, "Tab"},
        {0x2C, "Spacebar"},  {0x39, "Caps Lock"}, {0xE0, "Left Control"},  {0xE1, "Left Shift"},
        {0xE2, "Left Alt"},  {0xE3, "Left GUI"},  {0xE4, "Right Control"}, {0xE5, "Right Shift"},
        {0xE6, "Right Alt"}, {0xE7, "Right GUI"},
    };
    static const Names led = {
        {0x01, "Num Lock"}, {0x02, "Caps Lock"}, {0x03, "Scroll Lock"},
        {0x04, "Compose"},  {0x05, "Kana"},
    };
    static const Names consumer = {
        {0x01, "Consumer Control"},
        {0x30, "Power"},
        {0x40, "Menu"},
        {0xB0, "Play"},
        {0xB1, "Pause"},
        {0xB2, "Record"},
        {0xB3, "Fast Forward"},
        {0xB4, "Rewind"},
        {0xB5, "Scan Next Track"},
        {0xB6, "Scan Previous Track"},
        {0xB7, "Stop"},
        {0xCD, "Play/Pause"},
        {0xE2, "Mute"},
        {0xE9, "Volume Increment"},
        {0xEA, "Volume Decrement"},
    };
    static const Names digitizers = {
        {0x01, "Digitizer"},          {0x02, "Pen"},           {0x04, "Touch Screen"},
        {0x05, "Touch Pad"},          {0x20, "Stylus"},        {0x22, "Finger"},
        {0x30, "Tip Pressure"},       {0x32, "In Range"},      {0x42, "Tip Switch"},
        {0x51, "Contact Identifier"}, {0x54, "Contact Count"}, {0x55, "Contact Count Maximum"},
    };
    // Stays null for a page without a table, which skips the lookup and goes straight to the
    // numeric fallback.
    const Names* names = nullptr;
    switch (page) {
    case 0x01:
        names = &desktop;
        break;
    case 0x07:
        // The letters are consecutive: 0x04 gives A and 0x1D, 25 further on, gives Z.
        if (id >= 0x04 && id <= 0x1D) return QStringLiteral("Key %1").arg(QChar(u'A' + id - 4));
        // The digit keys run 1 to 9 and then 0. 0x1E gives 1 % 10 = 1, and 0x27 gives 10 % 10 = 0.
        if (id >= 0x1E && id <= 0x27) return QStringLiteral("Key %1").arg((id - 0x1D) % 10);
        names = &keyboard;
        break;
    case 0x08:
        names = &led;
        break;
    case 0x09:
        // Button IDs count from 1; 0 stands for no button pressed, so it gets wording of its own.
        return id == 0 ? QStringLiteral("No Button") : QStringLiteral("Button %1").arg(id);
    case 0x0A:
        return QStringLiteral("Instance %1").arg(id);
    case 0x0C:
        names = &consumer;
        break;
    case 0x0D:
        names = &digitizers;
        break;
    default:
        break;
    }
    if (names) {
        const auto it = names->find(id);
        if (it != names->end()) return QLatin1String(it->second);
    }
    // Reached for vendor pages as well as for IDs missing from the tables. Vendor pages have no
    // table here, so their usages are always shown by number.
    if (page >= 0xFF00) return QStringLiteral("Vendor ") + Hex(id, 4);
    return Hex(id, 4);
}

// The switch has no default, which lets a compiler warn when an enumerator is added without a
// name. A value outside the enum yields an empty string.
QString HidReportKindName(HidReportKind kind) {
    switch (kind) {
    case HidReportKind::Input:
        return QStringLiteral("Input");
    case HidReportKind::Output:
        return QStringLiteral("Output");
    case HidReportKind::Feature:
        return QStringLiteral("Feature");
    }
    return {};
}

// Spells out the data bits of an Input, Output or Feature item. The lowest three bits each choose
// between two words, so three words always appear; the higher bits add a word only when set. 0x02
// reads "Data,Var,Abs" and 0x42 adds "Null State".
QString HidMainItemFlags(HidReportKind kind, uint32_t flags) {
    QStringList out{
        QLatin1String(flags & 1 ? "Const" : "Data"),
        QLatin1String(flags & 2 ? "Var" : "Array"),
        QLatin1String(flags & 4 ? "Rel" : "Abs"),
    };
    static const char* const rest[] = {"Wrap", "Nonlinear", "No Preferred State", "Null State"};
    // Bits 3 to 6 map to entries 0 to 3 of the table, hence the subtraction; changing the bounds
    // means changing the table with them.
    for (int bit = 3; bit < 7; ++bit)
        if (flags & (1u << bit)) out << QLatin1String(rest[bit - 3]);
    // Bit 7 is reserved for input items.
    if (kind != HidReportKind::Input && (flags & 0x80)) out << QStringLiteral("Volatile");
    if (flags & 0x100) out << QStringLiteral("Buffered Bytes");
    return out.join(QLatin1Char(','));
}

// Walks the bytes once, keeping each complete item and applying its effect to the global, local
// and collection state. Main data items turn that state into fields and add to the bit total of
// their report. Faults in the descriptor are collected as text and decoding goes on, except that
// an item running past the end stops the loop; what was decoded before it is still returned.
ReportDescriptorDecode DecodeReportDescriptor(const uint8_t* data, std::size_t size) {
    ReportDescriptorDecode out;
    // A null pointer is treated as an empty descriptor: the loop never runs and the result has no
    // items, reports or problems.
    if (!data) size = 0;
    out.Size = size;

    Globals global;
    std::vector<Globals> stack;
    Locals local;
    // Works as a stack. Its size is the current nesting depth, and its front is the outermost
    // collection still open at the end.
    std::vector<std::size_t> openAt; // offsets of the open collections
    // Summed bits per report, and the fields in order.
    std::map<std::pair<int, uint8_t>, uint64_t> bits;
    int problems = 0;
    auto problem = [&](std::size_t at, const QString& what) {
        // The counter goes up even when the text is dropped, because the closing "more problems"
        // line needs the full number.
        if (problems++ < kMaxProblems)
            out.Problems << QStringLiteral("byte %1: %2").arg(Offset(at), what);
    };

    std::size_t pos = 0;
    while (pos < size) {
        HidDescriptorItem item;
        item.Offset = pos;
        // Taken before the item has any effect, so a Collection sits at the depth of its
        // surroundings and its contents one level deeper.
        item.Depth = int(openAt.size());
        const uint8_t prefix = data[pos];
        // This must come before the short-item decoding, which would read 0xFE as a type 3 item
        // with two data bytes and lose step with the stream. A long item has a three-byte header:
        // the prefix, the data length and the tag.
        if (prefix == 0xFE) {
            if (size - pos < 3) {
                problem(pos, QStringLiteral("a long item is cut off in its header"));
                break;
            }
            const std::size_t n = data[pos + 1];
            // Comparing what remains with `n` relies on the header test above: at least three
            // bytes are left, so the subtraction can't wrap around.
            if (size - pos - 3 < n) {
                problem(pos, QStringLiteral("a long item of %1 data bytes is cut off after %2")
                                 .arg(n)
                                 .arg(size - pos - 3));
                break;
            }
            item.Type = HidItemType::Long;
            item.Tag = data[pos + 2];
            // Bytes holds the header too, so the hex column shows the item as it stands in the
            // descriptor.
            item.Bytes.assign(data + pos, data + pos + 3 + n);
            item.Name = QStringLiteral("Long Item");
            item.Argument = QStringLiteral("tag %1, %2 data bytes").arg(Hex(item.Tag, 2)).arg(n);
            out.Items.push_back(std::move(item));
            pos += 3 + n;
            // Long items leave the global and local state alone, so usages collected before one
            // still apply to the next main item.
            continue;
        }
        // The low two bits give the data size, where code 3 means four bytes; the next two give
        // the type and the high four the tag. 0x75 splits into one data byte, type 1 and tag 7,
        // which is a global Report Size.
        const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // Checked before any data byte is read. Guessing at a shortened item would give a wrong
        // value, so decoding ends here.
        if (size - pos - 1 < n) {
            problem(pos, QStringLiteral("item %1 needs %2 data bytes, the descriptor ends after %3")
                             .arg(Hex(prefix, 2))
                             .arg(n)
                             .arg(size - pos - 1));
            break;
        }
        uint32_t value = 0;
        // Data is little-endian: in 26 FF 00 the two data bytes make 0x00FF, or 255. With no data
        // bytes the value stays 0.
        for (std::size_t i = 0; i < n; ++i)
            value |= uint32_t(data[pos + 1 + i]) << (8 * i);
        item.Bytes.assign(data + pos, data + pos + 1 + n);
        item.Value = value;
        item.Tag = prefix >> 4;
        const int type = (prefix >> 2) & 3;
        // The two type bits are cast straight to the enum, so the first four enumerators must keep
        // the values 0 to 3.
        item.Type = HidItemType(type);
        const int64_t sValue = Signed(value, n);

        // Shared fallback for tags without a meaning here. The item is still kept and listed with
        // its raw tag and data, and decoding carries on after it.
        auto reserved = [&](const char* kindName) {
            item.Name = QStringLiteral("Reserved %1 item").arg(QLatin1String(kindName));
            item.Argument = QStringLiteral("tag %1, data %2").arg(Hex(item.Tag, 1), Hex(value, 2));
        };
        // Turns the state gathered so far into one field. An item outside every collection is
        // reported as a problem but still recorded, since it takes up room in its report all the
        // same.
        auto dataItem = [&](HidReportKind kind) {
            item.Name = HidReportKindName(kind);
            item.Argument = HidMainItemFlags(kind, value);
            if (openAt.empty())
                problem(pos, item.Name + QStringLiteral(" outside every collection"));
            HidReportField f;
            f.Kind = kind;
            f.ReportId = global.reportId;
            f.ReportSize = global.reportSize;
            f.ReportCount = global.reportCount;
            f.LogicalMinimum = global.logicalMin;
            f.LogicalMaximum = global.logicalMax;
            f.Flags = value;
            // Completed here and not when the usage was read, because a Usage Page item may come
            // between the usage and this main item.
            for (const auto& u : local.usages)
                f.Usages.push_back(Complete(u, global.usagePage));
            // A range counts only with both ends present; a lone minimum or maximum is dropped. If
            // several ranges precede one main item, the last minimum and the last maximum are the
            // ones used.
            if (local.hasMin && local.hasMax) {
                f.HasUsageRange = true;
                f.UsageMinimum = Complete(local.min, global.usagePage);
                f.UsageMaximum = Complete(local.max, global.usagePage);
            }
            // The current item is appended after the switch, so the list's size at this moment is
            // the index it will get. Appending earlier would make this point one too far.
            f.ItemIndex = out.Items.size();
            // Each pair of kind and report ID has its own total, starting at 0 when first used.
            // The field takes the total before its own bits are added: 3 x 1 bits followed by 1 x
            // 5 bits get offsets 0 and 3 and leave 8. The report ID byte is not counted.
            uint64_t& sum = bits[{int(kind), global.reportId}];
            f.BitOffset = sum;
            sum = std::min(kBitsCap, sum + uint64_t(global.reportSize) * global.reportCount);
            out.Fields.push_back(std::move(f));
        };

        if (type == 0) { // main
            switch (item.Tag) {
            case 0x8:
                dataItem(HidReportKind::Input);
                break;
            case 0x9:
                dataItem(HidReportKind::Output);
                break;
            case 0xB:
                dataItem(HidReportKind::Feature);
                break;
            case 0xA:
                item.Name = QStringLiteral("Collection");
                item.Argument = CollectionType(value);
                // Pushed after Depth was taken, so only the items that follow are indented.
                openAt.push_back(pos);
                break;
            case 0xC:
                item.Name = QStringLiteral("End Collection");
                if (openAt.empty()) {
                    problem(pos, QStringLiteral("End Collection without a Collection"));
                } else {
                    openAt.pop_back();
                    // Depth was set while the collection was still open. Taking it again after the
                    // pop lines End Collection up with its Collection.
                    item.Depth = int(openAt.size());
                }
                break;
            default:
                reserved("main");
                break;
            }
            // Runs for each main item, including Collection, End Collection and the reserved tags.
            // Without it the usage that names a collection would also be attached to the first
            // field inside.
            local = Locals();
        } else if (type == 1) { // global
            switch (item.Tag) {
            case 0x0:
                item.Name = QStringLiteral("Usage Page");
                // Affects fields not yet built, including those whose usages have already been
                // read. The text shows the number in place of a name when the value doesn't fit 16
                // bits.
                global.usagePage = value;
                item.Argument = value <= 0xFFFF ? HidUsagePageName(uint16_t(value)) : Hex(value, 8);
                break;
            case 0x1:
                item.Name = QStringLiteral("Logical Minimum");
                global.logicalMin = sValue;
                item.Argument = QString::number(sValue);
                break;
            case 0x2:
                // As the kernel reads it: unsigned unless the minimum is
                // negative, so "0 .. 255" written in one byte stays 255.
                item.Name = QStringLiteral("Logical Maximum");
                // Depends on the minimum read so far, so the order of the items matters. After a
                // minimum of 0 the byte FF means 255; after a minimum of -127 it would mean -1.
                global.logicalMax = global.logicalMin < 0 ? sValue : int64_t(value);
                item.Argument = QString::number(global.logicalMax);
                break;
            case 0x3:
                item.Name = QStringLiteral("Physical Minimum");
                global.physicalMin = sValue;
                item.Argument = QString::number(sValue);
                break;
            case 0x4:
                item.Name = QStringLiteral("Physical Maximum");
                // Same rule as for the logical maximum, but judged by the physical minimum.
                global.physicalMax = global.physicalMin < 0 ? sValue : int64_t(value);
                item.Argument = QString::number(global.physicalMax);
                break;
            case 0x5:
                // A four-bit two's complement in practice.
                item.Name = QStringLiteral("Unit Exponent");
                // A value up to 0xF is taken as a nibble, so 0xE gives 14 - 16 = -2 and 7 stays 7.
                // Larger values use the sign of the full data width: a single byte 0xFE is -2 too.
                item.Argument = QString::number(
                    value <= 0xF ? (value >= 8 ? int(value) - 16 : int(value)) : sValue);
                break;
            case 0x6:
                item.Name = QStringLiteral("Unit");
                // Two digits for each data byte, so the leading zeros show how wide the item was
                // written. An item without data prints as 0x00.
                item.Argument = Hex(value, n ? int(2 * n) : 2);
                break;
            case 0x7:
                item.Name = QStringLiteral("Report Size");
                global.reportSize = value;
                item.Argument = QString::number(value);
                break;
            case 0x8:
                item.Name = QStringLiteral("Report ID");
                item.Argument = QString::number(value);
                // One Report ID item anywhere switches the whole decode to numbered reports, even
                // if its value is then rejected as out of range.
                out.UsesReportIds = true;
                if (value == 0 || value > 255)
                    problem(pos, QStringLiteral("Report ID %1 is outside 1..255").arg(value));
                // An ID outside the range is reported but still applied as its low eight bits: 257
                // files the fields that follow under 1.
                global.reportId = uint8_t(value);
                break;
            case 0x9:
                item.Name = QStringLiteral("Report Count");
                global.reportCount = value;
                item.Argument = QString::number(value);
                break;
            case 0xA:
                item.Name = QStringLiteral("Push");
                // The 65th nested Push is reported and not stored, which keeps the stack bounded
                // whatever the descriptor asks for. The item itself is still listed.
                if (stack.size() >= kMaxPushDepth)
                    problem(pos, QStringLiteral("Push nested deeper than %1").arg(kMaxPushDepth));
                else
                    stack.push_back(global);
                break;
            case 0xB:
                item.Name = QStringLiteral("Pop");
                if (stack.empty()) {
                    problem(pos, QStringLiteral("Pop without a Push"));
                } else {
                    // Brings back the full set of globals, report ID and usage page included.
                    // Local items and open collections are not part of it.
                    global = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                reserved("global");
                break;
            }
        } else if (type == 2) { // local
            // The flag records that the usage was written with four bytes and so carries its own
            // page. The value alone can't show this, since a four-byte usage may have zeros in its
            // high half.
            const std::pair<uint32_t, bool> usage{value, n == 4};
            // Names the usage with the page in force now, for the item's own line. The field
            // completes it later with the page at the main item, so the two can differ when a
            // Usage Page comes in between.
            auto usageText = [&] {
                const uint32_t full = Complete(usage, global.usagePage);
                return n == 4 ? FullUsage(full)
                              : HidUsageName(uint16_t(global.usagePage), uint16_t(value));
            };
            switch (item.Tag) {
            case 0x0:
                item.Name = QStringLiteral("Usage");
                item.Argument = usageText();
                local.usages.push_back(usage);
                break;
            case 0x1:
                item.Name = QStringLiteral("Usage Minimum");
                item.Argument = usageText();
                local.min = usage;
                local.hasMin = true;
                break;
            case 0x2:
                item.Name = QStringLiteral("Usage Maximum");
                item.Argument = usageText();
                local.max = usage;
                local.hasMax = true;
                break;
            default: {
                // Indexed by tag. The first three entries are handled by the cases above and 6 has
                // no name, so those are null; the test below checks the bound before it reads the
                // table.
                static const char* const names[] = {nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    "Designator Index",
                                                    "Designator Minimum",
                                                    "Designator Maximum",
                                                    nullptr,
                                                    "String Index",
                                                    "String Minimum",
                                                    "String Maximum",
                                                    "Delimiter"};
                if (item.Tag < 11 && names[item.Tag]) {
                    item.Name = QLatin1String(names[item.Tag]);
                    // These items are listed by number but not stored in `local`, so they have no
                    // influence on the fields.
                    item.Argument = QString::number(value);
                } else {
                    reserved("local");
                }
                break;
            }
            }
        } else {
            reserved("type 3");
        }
        // The item is moved away here, so nothing after this line may read it. `pos` advances by
        // the prefix and its data bytes.
        out.Items.push_back(std::move(item));
        pos += 1 + n;
    }
    // One problem is reported however many collections are open, at the offset of the outermost.
    // The loop's early exits arrive here too, so a cut-off descriptor can report both faults.
    if (!openAt.empty())
        problem(openAt.front(), QStringLiteral("the collection opened here is never closed"));
    // With 23 problems the list holds the first 20 and then "3 more problems".
    if (problems > kMaxProblems)
        out.Problems << QStringLiteral("%1 more problems").arg(problems - kMaxProblems);

    // The map is ordered by kind and then by report ID, so that is the order of the reports, not
    // the order in which the descriptor introduced them.
    for (const auto& [key, sum] : bits)
        out.Reports.push_back({HidReportKind(key.first), key.second, sum});
    return out;
}

// Plain-text view in up to three parts: each item with its offset, bytes and indented meaning,
// then the reports with their fields, then the problems. The last two parts appear only when they
// have content, each after a blank line.
QStringList ReportDescriptorLines(const ReportDescriptorDecode& decode) {
    QStringList lines;
    for (const HidDescriptorItem& item : decode.Items) {
        QString text = QString(2 * item.Depth, QLatin1Char(' ')) + item.Name;
        if (!item.Argument.isEmpty()) text += QStringLiteral(" (%1)").arg(item.Argument);
        // Five bytes take 14 characters, so padding to that width keeps the third column aligned.
        // Passing the strings in a single arg() call replaces the markers in one pass, and text
        // that has been inserted is not searched for markers again.
        lines << QStringLiteral("%1  %2  %3")
                     .arg(Offset(item.Offset), BytesText(item.Bytes, 5).leftJustified(14), text);
    }
    if (!decode.Reports.empty()) {
        lines << QString() << QStringLiteral("Reports");
        for (const HidReportSummary& r : decode.Reports) {
            lines << QStringLiteral("  %1: %2 bytes")
                         .arg(ReportName(r, decode.UsesReportIds))
                         .arg(r.Bytes());
            // Fields are stored in descriptor order across reports, so each report picks out its
            // own. Within a report that order is also the order of the bit offsets.
            for (const HidReportField& f : decode.Fields) {
                if (f.Kind != r.Kind || f.ReportId != r.ReportId) continue;
                // Widened before multiplying, since the product of two 32-bit numbers can exceed
                // 32 bits. The end printed below is inclusive: offset 3 with 1 x 5 bits reads
                // "bits 3-7". A width of 0 or 1 prints the start alone.
                const uint64_t width = uint64_t(f.ReportSize) * f.ReportCount;
                QString line =
                    QStringLiteral("    bits %1").arg(f.BitOffset) +
                    (width > 1 ? QStringLiteral("-%1").arg(f.BitOffset + width - 1) : QString()) +
                    QStringLiteral(": %1 x %2 bits").arg(f.ReportCount).arg(f.ReportSize);
                // Bit 0 marks a constant field, usually padding, so its usages and logical range
                // are left out here; the JSON gives them regardless.
                if (f.Flags & 1) {
                    line += QStringLiteral(", constant");
                } else {
                    const QString usages = UsagesText(f);
                    if (!usages.isEmpty()) line += QStringLiteral(", ") + usages;
                    line += QStringLiteral(", logical %1 .. %2, %3")
                                .arg(f.LogicalMinimum)
                                .arg(f.LogicalMaximum)
                                .arg(HidMainItemFlags(f.Kind, f.Flags));
                }
                lines << line;
            }
        }
    }
    if (!decode.Problems.isEmpty()) {
        lines << QString() << QStringLiteral("Problems");
        for (const QString& p : decode.Problems)
            lines << QStringLiteral("  ") + p;
    }
    return lines;
}

// The same content for programs: nothing is shortened, so long items keep all their bytes and
// fields all their usages. Fields are nested in the report they belong to.
QJsonObject ReportDescriptorJson(const ReportDescriptorDecode& decode) {
    // Indexed by the numeric item type, so the order must follow the enum; the decoder's casts fix
    // the first four, and the last entry serves long items.
    static const char* const types[] = {"main", "global", "local", "reserved", "long"};
    QJsonArray items;
    for (const HidDescriptorItem& item : decode.Items) {
        // qint64 holds the full unsigned 32-bit range, so a value of 0xFFFFFFFF is written as
        // 4294967295 and not as a negative number.
        items.append(QJsonObject{
            {QStringLiteral("offset"), qint64(item.Offset)},
            {QStringLiteral("bytes"), BytesText(item.Bytes, item.Bytes.size()).toLower()},
            {QStringLiteral("type"), QLatin1String(types[int(item.Type)])},
            {QStringLiteral("tag"), item.Tag},
            {QStringLiteral("value"), qint64(item.Value)},
            {QStringLiteral("depth"), item.Depth},
            {QStringLiteral("name"), item.Name},
            {QStringLiteral("text"), item.Argument},
        });
    }
    QJsonArray reports;
    for (const HidReportSummary& r : decode.Reports) {
        QJsonArray fields;
        for (const HidReportField& f : decode.Fields) {
            if (f.Kind != r.Kind || f.ReportId != r.ReportId) continue;
            QJsonArray usages;
            for (uint32_t u : f.Usages)
                usages.append(FullUsage(u));
            QJsonObject field{
                {QStringLiteral("bit_offset"), qint64(f.BitOffset)},
                {QStringLiteral("size"), qint64(f.ReportSize)},
                {QStringLiteral("count"), qint64(f.ReportCount)},
                {QStringLiteral("logical_minimum"), qint64(f.LogicalMinimum)},
                {QStringLiteral("logical_maximum"), qint64(f.LogicalMaximum)},
                {QStringLiteral("flags"), HidMainItemFlags(f.Kind, f.Flags)},
                {QStringLiteral("usages"), usages},
            };
            // The two range keys are absent when the field has no range, whereas "usages" is
            // always present and may be an empty array.
            if (f.HasUsageRange) {
                field.insert(QStringLiteral("usage_minimum"), FullUsage(f.UsageMinimum));
                field.insert(QStringLiteral("usage_maximum"), FullUsage(f.UsageMaximum));
            }
            fields.append(field);
        }
        reports.append(QJsonObject{
            {QStringLiteral("kind"), KindKey(r.Kind)},
            {QStringLiteral("id"), r.ReportId},
            {QStringLiteral("bits"), qint64(r.Bits)},
            {QStringLiteral("bytes"), qint64(r.Bytes())},
            {QStringLiteral("fields"), fields},
        });
    }
    // The problems come as the decoder wrote them, including the closing count when the list was
    // cut.
    return QJsonObject{
        {QStringLiteral("length"), qint64(decode.Size)},
        {QStringLiteral("uses_report_ids"), decode.UsesReportIds},
        {QStringLiteral("items"), items},
        {QStringLiteral("reports"), reports},
        {QStringLiteral("problems"), QJsonArray::fromStringList(decode.Problems)},
    };
}

} // namespace korvalen
