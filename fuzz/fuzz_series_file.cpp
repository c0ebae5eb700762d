// Series file reading; a file that loads, saved and loaded again, gives the
// same store, count, mode and titles.

#include "FuzzSupport.h"
#include "acquisition/core/SeriesFile.h"

#include <memory>

using namespace korvalen;
using namespace korvalen::fuzz;

namespace {

// Larger counts are refused or read like small ones, only slower: rows past
// the end of the file read as 0. Spending the time on other inputs finds more.
constexpr uint32_t MaxRows = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile in("series-in"), out("series-out");
    static const auto first = std::make_unique<AcquisitionVars>();
    static const auto second = std::make_unique<AcquisitionVars>();

    WriteFile(in.path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    first->StoreCount = 0;
    SeriesFileReader reader;
    if (!reader.open(in.path).ok()) return 0;
    const SeriesHeader header = reader.readHeader();
    if (!reader.readCount(*first).ok()) return 0;
    const uint32_t count = first->StoreCount;
    FUZZ_CHECK(count < StoreSlots);
    if (count > MaxRows || !reader.readRows(*first).ok()) return 0;

    // The window writes the layout it runs in; a file of another mode line
    // leaves the layout as it was, here the 16-bit one.
    const bool mode8bit = header.mode == SeriesMode::Byte;
    FUZZ_CHECK(
        WriteSeriesFile(out.path, QStringLiteral("d"), header.titles, mode8bit, *first).ok());
    second->StoreCount = 0;
    SeriesHeader again;
    FUZZ_CHECK(ReadSeriesFile(out.path, *second, &again).ok());
    FUZZ_CHECK(second->StoreCount == count);
    FUZZ_CHECK(again.mode == (mode8bit ? SeriesMode::Byte : SeriesMode::Word));
    FUZZ_CHECK(again.titles == header.titles);
    for (int c = 1; c <= ChannelCount; ++c)
        FUZZ_CHECK(std::equal(first->ChData.channel(c), first->ChData.channel(c) + count + 1,
                              second->ChData.channel(c)));
    return 0;
}
