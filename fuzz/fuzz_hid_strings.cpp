// What a device says about itself: USB string descriptors and the language
// table as read by control requests, language names for any ID, hidraw node
// names, and hidraw reads of any length and ID.

#include "FuzzSupport.h"
#include "device/backend/HidapiDevice.h"
#include "device/backend/HidapiScan.h"
#include "device/backend/LanguageNames.h"
#include "device/backend/UsbStrings.h"

#include <algorithm>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

using namespace korvalen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A descriptor of the size the request returned, exactly.
    const std::vector<uint8_t> descriptor =
        in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 255));
    const int n = int(descriptor.size());
    const QString text = DecodeUsbStringDescriptor(descriptor.data(), n);
    FUZZ_CHECK(!text.contains(QChar(0)));
    FUZZ_CHECK(text.size() <= std::max(0, n - 2) / 2);
    const std::vector<uint16_t> ids = DecodeLangIdTable(descriptor.data(), n);
    FUZZ_CHECK(int(ids.size()) <= std::max(0, n - 2) / 2);
    for (size_t i = 0; i < std::min<size_t>(ids.size(), 4); ++i)
        FUZZ_CHECK(!LanguageIdName(ids[i]).isEmpty());

    const std::string node = in.ConsumeRandomLengthString(32);
    const QString name = HidrawNodeName(QByteArray::fromStdString(node));
    FUZZ_CHECK(name.isEmpty() || name.startsWith(QStringLiteral("hidraw")));

    // hidraw reads: each raw read hands over the next chunk of the input.
    const bool usesIds = in.ConsumeBool();
    const std::vector<uint8_t> ownIds = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 3));
    const int bufSize = in.ConsumeIntegralInRange(1, 80);
    std::vector<uint8_t> buf(size_t(bufSize), 0xEE);
    const RawHidRead read = [&in](uint8_t* dst, int room, int) {
        const std::vector<uint8_t> chunk =
            in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(1, room));
        if (chunk.empty()) return 0; // nothing more came: a timeout
        std::memcpy(dst, chunk.data(), chunk.size());
        return int(chunk.size());
    };
    for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
        const int got = ReadHidrawReport(read, usesIds, ownIds, buf.data(), bufSize, -1);
        FUZZ_CHECK(got == HidDevice::ReadTimeout || (got >= 1 && got <= bufSize));
        if (got > 0 && !ownIds.empty())
            FUZZ_CHECK(std::find(ownIds.begin(), ownIds.end(), buf[0]) != ownIds.end());
        if (got > 0 && !usesIds) FUZZ_CHECK(buf[0] == 0);
    }
    return 0;
}
