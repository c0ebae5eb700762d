// The catalogue file and the Date write of every device selection: the write
// removes no line, keeps every other byte while the file keeps its encoding,
// leaves the catalogue as it read before, reads its own date back, and a
// second selection on the same day changes nothing. A file that is no text
// (control bytes, too large) is refused with a reason and left as it was.

#include "FuzzSupport.h"
#include "control/core/Catalogue.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace korvalen;
using namespace korvalen::fuzz;

namespace {

bool SameCatalogue(const Catalogue& a, const Catalogue& b) {
    if (a.variables != b.variables || a.modeName1 != b.modeName1 || a.modeName2 != b.modeName2)
        return false;
    for (ParamKind k : AllParamKinds)
        if (a.kind(k).keyCount != b.kind(k).keyCount || a.kind(k).labels != b.kind(k).labels ||
            a.kind(k).position != b.kind(k).position)
            return false;
    return true;
}

// Dates as short-date formats write them, in ASCII and in Cyrillic, some of
// whose Windows-1251 bytes are valid UTF-8 ("Её" is C5 B8).
QString MakeDate(FuzzedDataProvider& in) {
    static const QString alphabet = QString::fromUtf8("0123456789./-:ДекЕёТ°яЯ");
    QString date;
    const size_t n = in.ConsumeIntegralInRange<size_t>(1, 12);
    for (size_t i = 0; i < n; ++i)
        date += alphabet[in.ConsumeIntegralInRange<qsizetype>(0, alphabet.size() - 1)];
    return date;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile ini("catalogue.ini");
    FuzzedDataProvider in(data, size);
    const QString date = MakeDate(in);
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    const QByteArray before(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));
    WriteFile(ini.path, before);

    const ProfileFile original(ini.path);
    const Catalogue expected = ReadCatalogue(original);

    Catalogue loaded;
    QString error;
    if (original.ReadRefusal() != ProfileFile::Refusal::None) {
        FUZZ_CHECK(!LoadCatalogueFile(ini.path, date, loaded, error));
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(ReadFile(ini.path) == before);
        return 0;
    }
    FUZZ_CHECK(LoadCatalogueFile(ini.path, date, loaded, error));
    FUZZ_CHECK(SameCatalogue(loaded, expected));
    const QByteArray after = ReadFile(ini.path);
    const ProfileFile written(ini.path);
    FUZZ_CHECK(written.ReadString(QStringLiteral("Other"), QStringLiteral("Date")) == date);

    if (original.FileEncoding() == ProfileFile::Encoding::Ascii ||
        written.FileEncoding() == original.FileEncoding()) {
        // Only one stretch of bytes may differ, and what it replaced lies
        // inside one line: the old value of Date (or the blanks in front of a
        // missing '=').
        qsizetype head = 0;
        while (head < before.size() && head < after.size() && before[head] == after[head])
            ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < after.size() - head &&
               before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        FUZZ_CHECK(!before.mid(head, before.size() - head - tail).contains('\n'));
    }

    FUZZ_CHECK(LoadCatalogueFile(ini.path, date, loaded, error));
    FUZZ_CHECK(SameCatalogue(loaded, expected));
    FUZZ_CHECK(ReadFile(ini.path) == after);
    return 0;
}
