// list and info: the device list and the information dialog, as text or JSON.

#include "cli/CliIo.h"
#include "cli/Commands.h"
#include "device/backend/HidapiDevice.h"
#include "device/core/DeviceText.h"
#include "device/core/ReportDescriptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvalen::cli {

namespace {

// Lower case is for list alone: info prints DeviceHex4's text as it comes, in JSON too, so a
// script that matches a vid from list against one from info should ignore case.
QString Hex4(uint16_t v) {
    return DeviceHex4(v).toLower();
}

// Takes an array or an object; any other kind of value would go out as an empty object, since
// toObject() falls back to one. The result is that of the flush, which the callers turn into the
// exit code.
bool PrintJson(const QJsonValue& value) {
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    Out(doc.toJson(QJsonDocument::Indented));
    return FlushOut();
}

// The data bytes after the report ID, as the dialog counts them (it shows
// them in hexadecimal; JSON has numbers for that).
int DataBytes(uint16_t reportLength) {
    // A length of 0 has no ID byte to take off and must stay 0 rather than become -1. A length of
    // 65 gives 64.
    return reportLength > 0 ? reportLength - 1 : 0;
}

// A malformed descriptor is still printed and still ends in ExitOk, with the first problem named
// on stderr. Only an empty descriptor or output that cannot be flushed makes the command fail.
int PrintDescriptor(HidDevice& dev, bool json) {
    const QByteArray bytes = dev.GetReportDescriptor();
    // Tested before the format is looked at, so with --json too nothing reaches stdout when there
    // are no bytes to decode.
    if (bytes.isEmpty()) {
        Message(QStringLiteral("info: the device gives no report descriptor"));
        return ExitFailure;
    }
    const ReportDescriptorDecode decode = DecodeReportDescriptor(bytes);
    // The listing names what is wrong; stderr says so even when stdout goes
    // to a file or a JSON reader.
    if (!decode.Problems.isEmpty())
        Message(QStringLiteral("info: the report descriptor is malformed: ") +
                decode.Problems.first());
    if (json) {
        QJsonObject o = ReportDescriptorJson(decode);
        // The raw bytes go beside the decoding, as pairs of hex digits with a space between: the
        // bytes 5 and 1 become "05 01". A reader can then decode them again for itself.
        o.insert(QStringLiteral("hex"), QString::fromLatin1(bytes.toHex(' ')));
        return PrintJson(o) ? ExitOk : ExitFailure;
    }
    for (const QString& line : ReportDescriptorLines(decode))
        OutLine(line);
    return FlushOut() ? ExitOk : ExitFailure;
}

} // namespace

// Each device becomes either one JSON object or four text lines, gathered during the enumeration
// and printed after it. Finding no device is not a failure: both forms then end in ExitOk if the
// output can be flushed.
int RunList(const Args& args) {
    const bool json = args.Has(QStringLiteral("json"));
    const auto controller = ScanSystemDevices();
    QJsonArray all;
    QStringList lines;
    controller->EnumerateDevices([&](HidDevice& dev, int idx) {
        const HidAttributes a = dev.GetAttributes();
        // These lengths are shown as they come, while info takes off the report ID byte: an input
        // length of 65 here is 64 data bytes in info --json.
        const HidCaps caps = dev.GetCaps();
        const QString product = dev.GetProductString();
        const QString manufacturer = dev.GetManufacturerString();
        const QString serial = dev.GetSerialNumberString();
        const QString name = DeviceListName(product, a.VendorID, a.ProductID);
        // Only a HidapiDevice can be asked whether it is queryable. For any other kind of device
        // the cast gives null, and it counts as accessible.
        auto* hid = dynamic_cast<HidapiDevice*>(&dev);
        const bool access = !hid || hid->Queryable();
        if (json) {
            all.append(QJsonObject{
                {QStringLiteral("index"), idx},
                {QStringLiteral("path"), dev.Path()},
                {QStringLiteral("vid"), Hex4(a.VendorID)},
                {QStringLiteral("pid"), Hex4(a.ProductID)},
                {QStringLiteral("release"), Hex4(a.VersionNumber)},
                {QStringLiteral("manufacturer"), manufacturer},
                {QStringLiteral("product"), product},
                {QStringLiteral("serial"), serial},
                {QStringLiteral("input_report_length"), caps.InputReportByteLength},
                {QStringLiteral("output_report_length"), caps.OutputReportByteLength},
                {QStringLiteral("feature_report_length"), caps.FeatureReportByteLength},
                {QStringLiteral("name"), name},
                {QStringLiteral("access"), access},
            });
        } else {
            // The name goes in last, and the device's own strings below go in through one arg()
            // call with several arguments. Either way a "%1" inside a product string is printed as
            // it is and not taken for a placeholder.
            lines << QStringLiteral("%1  %2").arg(idx).arg(name)
                  << QStringLiteral("   path %1  vid %2  pid %3  release %4%5")
                         .arg(dev.Path(), Hex4(a.VendorID), Hex4(a.ProductID),
                              Hex4(a.VersionNumber),
                              access ? QString() : QStringLiteral("  (no access)"))
                  << QStringLiteral("   manufacturer \"%1\"  product \"%2\"  serial \"%3\"")
                         .arg(manufacturer, product, serial)
                  << QStringLiteral("   report lengths: input %1, output %2, feature %3")
                         .arg(caps.InputReportByteLength)
                         .arg(caps.OutputReportByteLength)
                         .arg(caps.FeatureReportByteLength);
        }
        return true;
    });
    // Returns ahead of the "no HID devices" message, so a JSON reader gets an empty array as its
    // answer.
    if (json) return PrintJson(all) ? ExitOk : ExitFailure;
    if (controller->DeviceCount() == 0) Message(QStringLiteral("no HID devices found"));
    for (const QString& line : lines)
        OutLine(line);
    return FlushOut() ? ExitOk : ExitFailure;
}

int RunInfo(const Args& args) {
    int exitCode = ExitOk;
    const auto d = OpenDeviceFor(QStringLiteral("info"), args, exitCode, false);
    // OpenDeviceFor has set exitCode by the time it gives no device, so that code is passed on
    // unchanged.
    if (!d) return exitCode;
    // The descriptor replaces the dialog's fields altogether, and none of the strings below are
    // read for it.
    if (args.Has(QStringLiteral("descriptor")))
        return PrintDescriptor(*d->device, args.Has(QStringLiteral("json")));

    // The dialog's fields, in the order it fills them.
    HidDevice& dev = *d->device;
    const HidAttributes a = dev.GetAttributes();
    const HidCaps caps = dev.GetCaps();
    const QString vendor = dev.GetManufacturerString();
    const QString product = dev.GetProductString();
    const QString serial = dev.GetSerialNumberString();
    QJsonArray strings;
    QStringList stringLines;
    // A USB string index is one byte, and index 0 holds the language table rather than a text,
    // which leaves 1 to 255. Every index is tried because used ones need not be adjacent: with
    // texts at 1 and 3 only, the loop skips 2 and both outputs keep the numbers 1 and 3.
    for (int i = 1; i <= 255; ++i) {
        const QString s = dev.GetIndexedString(i);
        if (s.isEmpty()) continue;
        stringLines << DeviceStringLine(i, s);
        strings.append(QJsonObject{{QStringLiteral("index"), i}, {QStringLiteral("text"), s}});
    }
    const QStringList languages = dev.GetLanguageNames();

    if (args.Has(QStringLiteral("json"))) {
        return PrintJson(QJsonObject{
                   {QStringLiteral("vendor_name"), vendor},
                   {QStringLiteral("product_name"), product},
                   {QStringLiteral("serial_no"), serial},
                   {QStringLiteral("vid"), DeviceHex4(a.VendorID)},
                   {QStringLiteral("pid"), DeviceHex4(a.ProductID)},
                   {QStringLiteral("version"), DeviceHex4(a.VersionNumber)},
                   {QStringLiteral("report_length"),
                    QJsonObject{
                        {QStringLiteral("input"), DataBytes(caps.InputReportByteLength)},
                        {QStringLiteral("output"), DataBytes(caps.OutputReportByteLength)},
                        {QStringLiteral("feature"), DataBytes(caps.FeatureReportByteLength)}}},
                   {QStringLiteral("strings"), strings},
                   {QStringLiteral("languages"), QJsonArray::fromStringList(languages)},
               })
                   ? ExitOk
                   : ExitFailure;
    }
    // "Strings" has to stay last here, as it is the heading of the lines printed straight after
    // this list.
    const QStringList lines{
        QStringLiteral("Vendor name:  ") + vendor,
        QStringLiteral("Product name: ") + product,
        QStringLiteral("Serial No:    ") + serial,
        QStringLiteral("VID:     ") + DeviceHex4(a.VendorID),
        QStringLiteral("PID:     ") + DeviceHex4(a.ProductID),
        QStringLiteral("Version: ") + DeviceHex4(a.VersionNumber),
        QStringLiteral("Report Length"),
        QStringLiteral("  Input:   ") + DeviceDataLength(caps.InputReportByteLength),
        QStringLiteral("  Output:  ") + DeviceDataLength(caps.OutputReportByteLength),
        QStringLiteral("  Feature: ") + DeviceDataLength(caps.FeatureReportByteLength),
        QStringLiteral("Strings"),
    };
    for (const QString& line : lines)
        OutLine(line);
    for (const QString& line : stringLines)
        OutLine(line);
    // Printed even when no language follows, as "Strings" is, so the text keeps the same headings
    // for every device; the JSON has empty arrays there.
    OutLine(QStringLiteral("Languages"));
    for (const QString& language : languages)
        OutLine(QStringLiteral("  ") + language);
    return FlushOut() ? ExitOk : ExitFailure;
}

} // namespace korvalen::cli
