/*
 * Saves sets of samples as text files and loads them back, checking bytes, titles, counts, rows
 * and error texts. A file holds a date line, six titles, a mode line, a count line and then rows 0
 * up to and including the count. Tests either go through WriteSeriesFile and ReadSeriesFile, or
 * drive a SeriesFileReader in its order: open, readHeader, readCount, readRows. The fixture gives
 * each test its own temporary folder for saved and hand-made files. Two helpers at the end, a
 * memory cap and a timed open, turn a reader that hangs or swallows a huge file into a failed
 * test.
 */
#include "acquisition/core/SeriesFile.h"

#include "common/core/SafeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace korvalen;

namespace {

using Row = std::array<uint16_t, ChannelCount>;

// Channels count from 1 in ChData and from 0 in a Row, so channel c lands in r[c - 1]. Both
// helpers depend on this shift; a change to one of them has to be made in the other.
Row rowAt(const AcquisitionVars& acq, uint32_t i) {
    Row r{};
    for (int c = 1; c <= ChannelCount; ++c)
        r[c - 1] = acq.ChData.at(c, i);
    return r;
}

void setRow(AcquisitionVars& acq, uint32_t i, const Row& r) {
    for (int c = 1; c <= ChannelCount; ++c)
        acq.ChData.at(c, i) = r[c - 1];
}

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Slot 0 stays empty because the titles are numbered 1 to 6 and slot 0 has no line in the file.
// Titles 3 is empty too, so a blank title line takes part in the round trip. Each of these
// characters exists in Windows-1251, which lets a saved file use that encoding.
SeriesTitles cyrillicTitles() {
    return {QString(),
            QString::fromUtf8("Давление"),
            QString::fromUtf8("Температура"),
            QString(),
            QString::fromUtf8("Ток"),
            QString::fromUtf8("Uвх"),
            QString::fromUtf8("Скорость")};
}

class SeriesFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Each call rewrites the same in.txt, so a test can have one hand-made file at a time and a
    // later call replaces the earlier content. The bytes are flushed when f is destroyed on
    // return, before the caller can open the path.
    QString put(const QByteArray& bytes) {
        const QString p = path("in.txt");
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(SeriesFileTest, RoundTripKeepsRowsTitlesAndMode) {
    auto src = std::make_unique<AcquisitionVars>();
    // The count is the index of the last row, not the number of rows: 1000 here means rows 0 to
    // 1000, which is 1001 rows. That is why the loops over rows run to i <= n.
    const uint32_t n = 1000;
    for (uint32_t i = 0; i <= n; ++i)
        setRow(*src, i,
               {static_cast<uint16_t>(i), static_cast<uint16_t>(65535 - i),
                static_cast<uint16_t>(i * 977), 0, 65535, static_cast<uint16_t>(i % 10)});
    src->StoreCount = n;
    const SeriesTitles titles = cyrillicTitles();
    const QString file = path("s.txt");
    ASSERT_TRUE(
        WriteSeriesFile(file, QStringLiteral("14.12.2024  10:15:30"), titles, true, *src).ok());

    const QByteArray bytes = readAll(file);
    // Nine lines come before the rows (date, six titles, mode, count), then n + 1 rows, so 1010
    // line ends for n = 1000.
    EXPECT_EQ(bytes.count("\r\n"), 9 + n + 1);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_TRUE(bytes.contains("\xc4\xe0\xe2\xeb\xe5\xed\xe8\xe5\r\n")); // Windows-1251

    auto dst = std::make_unique<AcquisitionVars>();
    // 555 is neither the old nor the new count, so the hook can tell that it runs before the count
    // of the file is stored. The hook then sets 0, and the check for n afterwards shows that the
    // count went in after it.
    dst->StoreCount = 555;
    SeriesHeader header;
    bool hookRan = false;
    const SeriesStatus st = ReadSeriesFile(file, *dst, &header, [&](const SeriesHeader& h) {
        // The caller switches the layout here, before the count goes in.
        hookRan = true;
        // Passing true to WriteSeriesFile writes Mode=1, which reads back as Byte; false writes
        // Mode=6, which reads back as Word.
        EXPECT_EQ(h.mode, SeriesMode::Byte);
        EXPECT_EQ(dst->StoreCount, 555u);
        dst->StoreCount = 0;
    });
    ASSERT_TRUE(st.ok()) << st.message().toStdString();
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(dst->StoreCount, n);
    EXPECT_EQ(header.mode, SeriesMode::Byte);
    for (int c = 1; c <= ChannelCount; ++c)
        EXPECT_EQ(header.titles[c], titles[c]) << c;
    for (uint32_t i = 0; i <= n; ++i)
        ASSERT_EQ(rowAt(*dst, i), rowAt(*src, i)) << i;
}

TEST_F(SeriesFileTest, TitlesOutsideWindows1251AreWrittenInUtf8) {
    auto acq = std::make_unique<AcquisitionVars>();
    SeriesTitles titles = cyrillicTitles();
    // One title outside Windows-1251 moves the other titles to UTF-8 as well. The check below
    // therefore looks for title 1 in UTF-8, although that title alone would fit Windows-1251.
    titles[3] = QString::fromUtf8("温度 ☺");
    const QString file = path("u.txt");
    ASSERT_TRUE(WriteSeriesFile(file, QStringLiteral("d"), titles, false, *acq).ok());
    EXPECT_TRUE(readAll(file).contains("Давление\r\n"));

    SeriesHeader header;
    ASSERT_TRUE(ReadSeriesFile(file, *acq, &header).ok());
    EXPECT_EQ(header.titles, titles);
    EXPECT_EQ(header.mode, SeriesMode::Word);
}

TEST_F(SeriesFileTest, EmptyStoreWritesTenLinesExactly) {
    auto acq = std::make_unique<AcquisitionVars>();
    // Row 0 is written even when the count is 0, which makes nine header lines plus one row. Row 1
    // is filled with nines to show that the writer stops at the count and does not go on to later
    // rows that hold data.
    setRow(*acq, 0, {1, 2, 3, 40000, 0, 65535});
    setRow(*acq, 1, {9, 9, 9, 9, 9, 9});
    SeriesTitles titles;
    titles[1] = QStringLiteral("A");
    titles[6] = QStringLiteral("F");
    const QString file = path("e.txt");
    ASSERT_TRUE(
        WriteSeriesFile(file, QStringLiteral("1.2.2025  3:04:05"), titles, false, *acq).ok());
    EXPECT_EQ(readAll(file), QByteArray("1.2.2025  3:04:05\r\nA\r\n\r\n\r\n\r\n\r\nF\r\n"
                                        "Mode=6\r\n0\r\n1 2 3 40000 0 65535\r\n"));
}

TEST_F(SeriesFileTest, OverFullStoreWritesUpToTheLastSlot) {
    auto acq = std::make_unique<AcquisitionVars>();
    // The count lies far above the last slot, 900001, so the writer has to hold both the count
    // line and the rows to that slot. Rows 0 to 900001 are 900002 lines, and with the nine before
    // them the file has 900011 line ends.
    acq->StoreCount = 2000000;
    setRow(*acq, 900001, {1, 2, 3, 4, 5, 6});
    const QString file = path("o.txt");
    ASSERT_TRUE(WriteSeriesFile(file, QStringLiteral("d"), {}, true, *acq).ok());
    const QByteArray bytes = readAll(file);
    EXPECT_TRUE(bytes.contains("Mode=1\r\n900001\r\n0 0 0 0 0 0\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n0 0 0 0 0 0\r\n1 2 3 4 5 6\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 9 + 900002);

    auto back = std::make_unique<AcquisitionVars>();
    ASSERT_TRUE(ReadSeriesFile(file, *back).ok());
    // The count read back is the limited one from the file, not the 2000000 the store held when it
    // was saved.
    EXPECT_EQ(back->StoreCount, 900001u);
    EXPECT_EQ(rowAt(*back, 900001), (Row{1, 2, 3, 4, 5, 6}));
}

// Hand-made files through the reading rules. The store is pre-filled with 77
// and StoreCount with 12345 so that untouched rows and counts show.
struct ReadCase {
    // The name becomes the test name, so it has to be unique and made of letters, digits or
    // underscores. A storeCount of 12345 means that the load failed before the count was stored.
    // The rows list pairs a row index with its expected content; rows not listed are not checked.
    const char* name;
    QByteArray file;
    SeriesError error;
    uint32_t storeCount;
    std::vector<std::pair<uint32_t, Row>> rows;
};

// The eight lines before the count. A case appends its own count line and rows, so whatever
// follows Head starts at the count.
const QByteArray Head = "14.12.2024  10:15:30\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nMode=6\r\n";
constexpr Row Untouched{77, 77, 77, 77, 77, 77};
constexpr Row Zeros{};

class SeriesReadRules : public SeriesFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SeriesReadRules, StoresWhatTheRulesSay) {
    const ReadCase& c = GetParam();
    auto acq = std::make_unique<AcquisitionVars>();
    // Only these slots are marked, so a case can expect Untouched for rows 0 to 4 and 900001 and
    // for no others.
    for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 900001u})
        setRow(*acq, i, Untouched);
    acq->StoreCount = 12345;
    // The status alone is not enough: after a bad number in a row the new count and the rows
    // before it stay in the store, so each case checks error, count and rows together.
    const SeriesStatus st = ReadSeriesFile(put(c.file), *acq);
    EXPECT_EQ(st.error, c.error) << st.message().toStdString();
    EXPECT_EQ(acq->StoreCount, c.storeCount);
    for (const auto& [index, row] : c.rows)
        EXPECT_EQ(rowAt(*acq, index), row) << "row " << index;
}

// Samples keep their low 16 bits: 70000 becomes 70000 - 65536 = 4464, and -1 becomes 65535. The
// count keeps its low 32 bits and is then compared with 900001: -4294967295 gives 1 and is
// accepted, while 4295867298 is 2^32 + 900002 and is refused. A number that is missing because the
// file has ended reads as 0, so an empty file still stores one row of zeros. A row goes into the
// store once all six numbers are good, which is why the row with the bad number stays at 77.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesReadRules,
    ::testing::Values(
        ReadCase{"LowSixteenBits",
                 Head + "0\r\n70000 -1 0 1 65535 65536\r\n",
                 SeriesError::None,
                 0,
                 {{0, {4464, 65535, 0, 1, 65535, 0}}, {1, Untouched}}},
        ReadCase{"ShortRowTakesTheNextLineAndSkipsItsRest",
                 Head + "1\r\n1 2 3\r\n4 5 6 7 8\r\n9 9 9 9 9 9\r\n",
                 SeriesError::None,
                 1,
                 {{0, {1, 2, 3, 4, 5, 6}}, {1, {9, 9, 9, 9, 9, 9}}}},
        ReadCase{"RestOfCountAndRowLinesSkipped",
                 Head + "1 rows follow\r\n1 1 1 1 1 1 7 x\r\n2 2 2 2 2 2\r\n",
                 SeriesError::None,
                 1,
                 {{0, {1, 1, 1, 1, 1, 1}}, {1, {2, 2, 2, 2, 2, 2}}}},
        ReadCase{"BlanksTabsAndEmptyLinesBetweenNumbers",
                 Head + "0\r\n\r\n\t1\t2\r\n\r\n 3 4  5 6\r\n",
                 SeriesError::None,
                 0,
                 {{0, {1, 2, 3, 4, 5, 6}}}},
        ReadCase{"CrOnlyLineEnds",
                 "d\rA\rB\rC\rD\rE\rF\rMode=6\r1\r1 2 3 4 5 6\r6 5 4 3 2 1\r",
                 SeriesError::None,
                 1,
                 {{0, {1, 2, 3, 4, 5, 6}}, {1, {6, 5, 4, 3, 2, 1}}}},
        // Only CR ends a line, so an LF-only file is one long first line and
        // everything after it reads past the end.
        ReadCase{"LfOnlyFileIsOneLine",
                 "d\nA\nB\nC\nD\nE\nF\nMode=6\n1\n1 2 3 4 5 6\n",
                 SeriesError::None,
                 0,
                 {{0, Zeros}, {1, Untouched}}},
        ReadCase{"CharacterTwentySixEndsTheFile",
                 Head + "2\r\n1 1 1 1 1 1\r\n\x1a"
                        "2 2 2 2 2 2\r\n3 3 3 3 3 3\r\n",
                 SeriesError::None,
                 2,
                 {{0, {1, 1, 1, 1, 1, 1}}, {1, Zeros}, {2, Zeros}, {3, Untouched}}},
        ReadCase{"MissingRowsAreStoredAsZero",
                 Head + "3\r\n5 5 5 5 5 5\r\n",
                 SeriesError::None,
                 3,
                 {{0, {5, 5, 5, 5, 5, 5}}, {1, Zeros}, {3, Zeros}, {4, Untouched}}},
        ReadCase{"LastRowWithoutLineEnd",
                 Head + "0\r\n1 2 3 4 5 6",
                 SeriesError::None,
                 0,
                 {{0, {1, 2, 3, 4, 5, 6}}}},
        ReadCase{
            "EmptyFileGivesOneZeroRow", "", SeriesError::None, 0, {{0, Zeros}, {1, Untouched}}},
        ReadCase{"SignsAndLeadingZeros",
                 Head + "0\r\n+5 -0 007 -2147483648 2147483647 -65536\r\n",
                 SeriesError::None,
                 0,
                 {{0, {5, 0, 7, 0, 65535, 0}}}},
        ReadCase{"BadNumberKeepsEarlierRowsAndNotItsOwn",
                 Head + "3\r\n1 1 1 1 1 1\r\n2 2 2 2 2 2\r\n3 x 3 3 3 3\r\n4 4 4 4 4 4\r\n",
                 SeriesError::InvalidNumericInput,
                 3,
                 {{0, {1, 1, 1, 1, 1, 1}}, {1, {2, 2, 2, 2, 2, 2}}, {2, Untouched}}},
        ReadCase{"SampleBeyondThirtyTwoBits",
                 Head + "0\r\n2147483648 0 0 0 0 0\r\n",
                 SeriesError::InvalidNumericInput,
                 0,
                 {{0, Untouched}}},
        ReadCase{"TrailingSign",
                 Head + "0\r\n5- 0 0 0 0 0\r\n",
                 SeriesError::InvalidNumericInput,
                 0,
                 {{0, Untouched}}},
        ReadCase{"HexIsNoNumber",
                 Head + "0\r\n$10 0 0 0 0 0\r\n",
                 SeriesError::InvalidNumericInput,
                 0,
                 {{0, Untouched}}},
        ReadCase{"LoneSign",
                 Head + "0\r\n- 0 0 0 0 0\r\n",
                 SeriesError::InvalidNumericInput,
                 0,
                 {{0, Untouched}}},
        ReadCase{"LargestCountFits",
                 Head + "900001\r\n",
                 SeriesError::None,
                 900001,
                 {{0, Zeros}, {900001, Zeros}}},
        ReadCase{"CountAboveTheStoreRefused",
                 Head + "900002\r\n1 1 1 1 1 1\r\n",
                 SeriesError::CountOutOfRange,
                 12345,
                 {{0, Untouched}, {900001, Untouched}}},
        ReadCase{"NegativeCountRefused",
                 Head + "-1\r\n1 1 1 1 1 1\r\n",
                 SeriesError::CountOutOfRange,
                 12345,
                 {{0, Untouched}}},
        // The count is the low 32 bits of a 64-bit value: 2^32 + 1 reads as 1.
        ReadCase{"CountTakesTheLowThirtyTwoBits",
                 Head + "4294967297\r\n1 1 1 1 1 1\r\n2 2 2 2 2 2\r\n3 3 3 3 3 3\r\n",
                 SeriesError::None,
                 1,
                 {{0, {1, 1, 1, 1, 1, 1}}, {1, {2, 2, 2, 2, 2, 2}}, {2, Untouched}}},
        ReadCase{"NegativeCountWhoseLowBitsFit",
                 Head + "-4294967295\r\n1 1 1 1 1 1\r\n2 2 2 2 2 2\r\n",
                 SeriesError::None,
                 1,
                 {{0, {1, 1, 1, 1, 1, 1}}, {1, {2, 2, 2, 2, 2, 2}}}},
        ReadCase{"LowBitsAboveTheStoreRefused",
                 Head + "4295867298\r\n1 1 1 1 1 1\r\n",
                 SeriesError::CountOutOfRange,
                 12345,
                 {{0, Untouched}}},
        ReadCase{"CountBeyondSixtyFourBits",
                 Head + "99999999999999999999\r\n",
                 SeriesError::InvalidNumericInput,
                 12345,
                 {{0, Untouched}}},
        ReadCase{"CountNotANumber",
                 Head + "N\r\n",
                 SeriesError::InvalidNumericInput,
                 12345,
                 {{0, Untouched}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SeriesFileTest, ModeLineMustMatchExactly) {
    // Just the two exact texts select a mode. An added blank, other case, an empty line or a
    // longer number gives Other, which is a value of its own and not an error.
    const std::pair<const char*, SeriesMode> cases[] = {
        {"Mode=1", SeriesMode::Byte},   {"Mode=6", SeriesMode::Word},
        {"Mode=6 ", SeriesMode::Other}, {" Mode=1", SeriesMode::Other},
        {"mode=1", SeriesMode::Other},  {"", SeriesMode::Other},
        {"Mode=16", SeriesMode::Other},
    };
    for (const auto& [line, mode] : cases) {
        // A new reader for each line, because put() rewrites the file that the reader of the
        // previous round had open.
        SeriesFileReader reader;
        ASSERT_TRUE(
            reader.open(put(QByteArray("d\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n") + line + "\r\n0\r\n"))
                .ok());
        EXPECT_EQ(reader.readHeader().mode, mode) << '"' << line << '"';
    }
}

TEST_F(SeriesFileTest, TitlesFromWindowsAndUtf8Files) {
    // Both fixtures hold the same titles in different encodings, and the caller passes no
    // encoding, so the reader has to find it from the file itself.
    const SeriesTitles expected = cyrillicTitles();
    const struct {
        const char* file;
        SeriesMode mode;
    } cases[] = {{"series_cp1251.txt", SeriesMode::Byte}, {"series_utf8.txt", SeriesMode::Word}};
    for (const auto& c : cases) {
        auto acq = std::make_unique<AcquisitionVars>();
        SeriesHeader header;
        const QString file = QStringLiteral(KORVALEN_FIXTURES "/") + QString::fromLatin1(c.file);
        ASSERT_TRUE(ReadSeriesFile(file, *acq, &header).ok()) << c.file;
        EXPECT_EQ(header.titles, expected) << c.file;
        EXPECT_EQ(header.mode, c.mode) << c.file;
        // A count of 2 means rows 0, 1 and 2, so row 2 is the last one. Row 1 starts with 65535
        // and 0 to cover both ends of the sample range.
        EXPECT_EQ(acq->StoreCount, 2u);
        EXPECT_EQ(rowAt(*acq, 1), (Row{65535, 0, 1, 2, 3, 4}));
        EXPECT_EQ(rowAt(*acq, 2), (Row{7, 7, 7, 7, 7, 7}));
    }
}

TEST_F(SeriesFileTest, EveryTitleReadsBackAsWritten) {
    // "ch Д" ends in C4, a UTF-8 lead byte cut off by the line end; "Её" and
    // "Т°" are Windows-1251 bytes that also form valid UTF-8.
    const SeriesTitles sets[] = {
        {QString(), "ch1", "ch2", "ch3", "ch4", "ch5", QString::fromUtf8("ch Д")},
        {QString(), QString::fromUtf8("Её"), QString::fromUtf8("Т°"), "a", "b", "c", "d"},
    };
    auto acq = std::make_unique<AcquisitionVars>();
    for (const SeriesTitles& titles : sets) {
        ASSERT_TRUE(WriteSeriesFile(path("t.txt"), "d", titles, false, *acq).ok());
        SeriesHeader header;
        ASSERT_TRUE(ReadSeriesFile(path("t.txt"), *acq, &header).ok());
        EXPECT_EQ(header.titles, titles) << titles[6].toStdString();
    }
}

// Found by fuzzing: title 1 of this file starts with two UTF-8 byte order
// marks. The first one used to be dropped as if it began the file, and the
// second one then was dropped at the next load.
TEST_F(SeriesFileTest, ByteOrderMarkBeforeTheTitlesIsPartOfTitleOne) {
    const QString file =
        QStringLiteral(KORVALEN_FIXTURES "/fuzz/series_file/title-starting-with-bom.txt");
    auto acq = std::make_unique<AcquisitionVars>();
    SeriesHeader header;
    ASSERT_TRUE(ReadSeriesFile(file, *acq, &header).ok());
    const QChar bom(0xFEFF);
    // U+FEFF is an ordinary character inside a title, so both marks must be there before the "a".
    EXPECT_EQ(header.titles[1], QString(bom) + bom + "a");
    ASSERT_TRUE(WriteSeriesFile(path("again.txt"), "d", header.titles, false, *acq).ok());
    SeriesHeader again;
    ASSERT_TRUE(ReadSeriesFile(path("again.txt"), *acq, &again).ok());
    EXPECT_EQ(again.titles, header.titles);
}

TEST_F(SeriesFileTest, StepsInOrderLeaveTheStoreAloneUntilTheCount) {
    auto acq = std::make_unique<AcquisitionVars>();
    // The count 9 differs from the 1 in the file, which shows that readHeader leaves the store
    // alone and that readCount is the step that changes it. This gap is what lets a caller act on
    // the mode before the new count takes effect.
    acq->StoreCount = 9;
    SeriesFileReader reader;
    ASSERT_TRUE(reader.open(put(Head + "1\r\n3 3 3 3 3 3\r\n4 4 4 4 4 4\r\n")).ok());
    EXPECT_EQ(reader.readHeader().titles[6], QStringLiteral("F"));
    EXPECT_EQ(acq->StoreCount, 9u);
    ASSERT_TRUE(reader.readCount(*acq).ok());
    EXPECT_EQ(acq->StoreCount, 1u);
    // After readCount the new count already stands while the rows are still the old ones. Until
    // readRows has run, count and samples do not belong together.
    EXPECT_EQ(acq->ChData.at(1, 0), 0);
    ASSERT_TRUE(reader.readRows(*acq).ok());
    EXPECT_EQ(rowAt(*acq, 1), (Row{4, 4, 4, 4, 4, 4}));
}

TEST_F(SeriesFileTest, FileErrorsCarryThePlatformTexts) {
    auto acq = std::make_unique<AcquisitionVars>();
    SeriesStatus st = ReadSeriesFile(path("missing.txt"), *acq);
    EXPECT_EQ(st.error, SeriesError::FileNotFound);
    EXPECT_EQ(st.message(), QStringLiteral("File not found"));

    st = ReadSeriesFile(dir.path(), *acq); // a folder cannot be read as a file
    EXPECT_EQ(st.error, SeriesError::AccessDenied);
    EXPECT_EQ(st.message(), QStringLiteral("File access denied"));

    st = WriteSeriesFile(dir.path(), QString(), {}, false, *acq);
    EXPECT_EQ(st.error, SeriesError::AccessDenied);

    // A missing folder on the way to the target is reported when writing with the same error as a
    // missing file when reading.
    st = WriteSeriesFile(path("no/such/dir.txt"), QString(), {}, false, *acq);
    EXPECT_EQ(st.error, SeriesError::FileNotFound);

    if (QFile::exists(QStringLiteral("/dev/full"))) {
        acq->StoreCount = 900001; // more than one buffer's worth
        st = WriteSeriesFile(QStringLiteral("/dev/full"), QString(), {}, false, *acq);
        EXPECT_EQ(st.error, SeriesError::IoError);
        EXPECT_EQ(st.message(), SystemErrorText(ENOSPC));
    }

    EXPECT_EQ(SeriesStatus{SeriesError::InvalidNumericInput}.message(),
              QStringLiteral("Invalid numeric input"));
    // The third value is the count found in the file. The message has to name it and also the
    // largest count allowed, 900001.
    const QString refusal = SeriesStatus{SeriesError::CountOutOfRange, 0, 900002}.message();
    EXPECT_TRUE(refusal.contains(QStringLiteral("900002")));
    EXPECT_TRUE(refusal.contains(QStringLiteral("900001")));
    // A negative count is called what it is, not a number of samples.
    EXPECT_EQ(SeriesStatus({SeriesError::CountOutOfRange, 0, -3}).message(),
              QString::fromUtf8("Число отсчетов в файле отрицательное (-3). Файл не загружен."));
    EXPECT_TRUE(SeriesStatus{}.message().isEmpty());
}

// Caps the address space for the life of the object, so that a reader that
// sizes its memory by the file fails here instead of taking the machine's.
class AddressSpaceCap {
public:
    // The limit is the address space in use now plus extraBytes, because RLIMIT_AS counts what the
    // process has already mapped as well. VmSize is given in kB, hence the factor 1024: a line
    // "VmSize: 200000 kB" gives 204800000 bytes.
    explicit AddressSpaceCap(rlim_t extraBytes) {
        getrlimit(RLIMIT_AS, &saved_);
        QFile status(QStringLiteral("/proc/self/status"));
        rlim_t inUse = 0;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    inUse = line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
        rlimit cap = saved_;
        // Only the soft limit is lowered, and not above its old value. The hard limit stays as it
        // was, so the destructor can raise the soft one again without special rights.
        cap.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, inUse + extraBytes);
        // Without a VmSize the cap would be extraBytes alone, possibly less than is already in
        // use, so no limit is set then. Tests must check active(), or they would pass without any
        // cap.
        active_ = inUse > 0 && setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

// Runs open() on another thread; false when it has not returned within 30 s
// (a pipe without a writer holds it), after freeing it with a writer.
bool OpensWithoutBlocking(SeriesFileReader& reader, const QString& file, SeriesStatus& st) {
    // The lambda holds references to the reader and to st, and the thread uses them until open()
    // returns. Neither may be touched or destroyed by the caller before that.
    auto done = std::async(std::launch::async, [&] { st = reader.open(file); });
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
    // A writer that comes and goes lets the open, and a read after it, end.
    const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    // Waiting here keeps the references valid for as long as the thread runs. The future of
    // std::async would also wait in its destructor, so returning early could not skip this; the
    // writer above is what ends the wait.
    done.wait();
    return false;
}

TEST_F(SeriesFileTest, OnlyRegularFilesAreOpened) {
    const QString fifo = path("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /dev/zero has no end, so a reader that collected its input would run into these 512 MiB. The
    // cap also has to leave room for the stack of the thread that each open runs on.
    const AddressSpaceCap cap(rlim_t(512) << 20);
    ASSERT_TRUE(cap.active());
    for (const QString& file : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        SeriesFileReader reader;
        SeriesStatus st;
        ASSERT_TRUE(OpensWithoutBlocking(reader, file, st)) << file.toStdString();
        EXPECT_EQ(st.error, SeriesError::NotRegularFile) << file.toStdString();
        EXPECT_EQ(st.message(), QString::fromUtf8("Это не обычный файл, а устройство, канал или "
                                                  "сокет. Файл не загружен."));
        // Calling readHeader after a refused open is allowed and gives the mode Other.
        EXPECT_EQ(reader.readHeader().mode, SeriesMode::Other);
    }
}

// A file far larger than memory costs no more than the part that is read:
// here 16 GiB, all but the first rows a hole that takes no disk.
TEST_F(SeriesFileTest, HugeFileIsReadAsAStream) {
    const QString file = put(Head + "1\r\n1 2 3 4 5 6\r\n6 5 4 3 2 1\r\n");
    // Growing the file by truncate adds zero bytes after the last row. The count is 1, so reading
    // ends after rows 0 and 1, before the hole begins.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), off_t(16) << 30), 0);
    // The cap is set before the store is allocated, so the 512 MiB have to cover the store as well
    // as the buffers of the reader. Raising it to 16 GiB or more would make the test pass for a
    // reader that loads the whole file.
    const AddressSpaceCap cap(rlim_t(512) << 20);
    ASSERT_TRUE(cap.active());
    auto acq = std::make_unique<AcquisitionVars>();
    SeriesHeader header;
    const SeriesStatus st = ReadSeriesFile(file, *acq, &header);
    EXPECT_TRUE(st.ok()) << st.message().toStdString();
    EXPECT_EQ(header.titles[6], QStringLiteral("F"));
    EXPECT_EQ(acq->StoreCount, 1u);
    EXPECT_EQ(rowAt(*acq, 1), (Row{6, 5, 4, 3, 2, 1}));
}

TEST_F(SeriesFileTest, TitlesAreWholeUpToTheirLimit) {
    // A long title is kept whole...
    const QByteArray longTitle(1 << 20, 'T');
    auto acq = std::make_unique<AcquisitionVars>();
    SeriesHeader header;
    ASSERT_TRUE(
        ReadSeriesFile(put("d\r\n" + longTitle + "\r\nB\r\nC\r\nD\r\nE\r\nF\r\nMode=1\r\n0\r\n"),
                       *acq, &header)
            .ok());
    EXPECT_EQ(header.titles[1].size(), longTitle.size());
    EXPECT_EQ(header.mode, SeriesMode::Byte);

    // ...and titles beyond the limit are refused before the mode or the count
    // take effect; the over-long line is a hole, so it costs no disk.
    const QString file = put("d\r\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // "d\r\n" takes 3 bytes, so title 1 starts at offset 3 and becomes MaxTitleBytes + 1 zero
        // bytes long, one more than allowed. If the first line changes its length, the 3 has to
        // change with it.
        ASSERT_TRUE(f.seek(3 + SeriesFileReader::MaxTitleBytes + 1));
        f.write("\r\nB\r\nC\r\nD\r\nE\r\nF\r\nMode=1\r\n0\r\n1 1 1 1 1 1\r\n");
    }
    const AddressSpaceCap cap(rlim_t(1) << 30);
    ASSERT_TRUE(cap.active());
    acq->StoreCount = 9;
    SeriesFileReader reader;
    ASSERT_TRUE(reader.open(file).ok());
    // readHeader returns a header and no status, so a refusal shows here only as Other, although
    // the file says Mode=1. The reason comes from the next step, readCount, whose status a caller
    // must therefore check.
    EXPECT_EQ(reader.readHeader().mode, SeriesMode::Other);
    const SeriesStatus st = reader.readCount(*acq);
    EXPECT_EQ(st.error, SeriesError::TitlesTooLong);
    EXPECT_EQ(st.message(),
              QString::fromUtf8("Заголовки рядов в файле длиннее 64 МБ. Файл не загружен."));
    EXPECT_EQ(acq->StoreCount, 9u);
}

// Line 1 of a saved file: short date, two spaces, long time, no time zone.
TEST(SeriesDateTimeText, LongTimeWithoutTheZone) {
    // The time is given in UTC so that a long time format with a zone would print UTC or GMT, the
    // words searched for below. The hour 9 shows whether a locale pads it: 09 in ru_RU, 9 in
    // en_US.
    const QDateTime when(QDate(2025, 12, 14), QTime(9, 9, 34), Qt::UTC);
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"C", "14 Dec 2025  09:09:34"},
        {"en_US", "12/14/25  9:09:34 AM"},
        {"ru_RU", "14.12.2025  09:09:34"},
        {"de_DE", "14.12.25  09:09:34"},
    };
    // The expected texts follow the locale data built into Qt, so a Qt with other data can change
    // them without any change in SeriesDateTimeText.
    for (const auto& c : cases)
        EXPECT_EQ(SeriesDateTimeText(QLocale(QString::fromLatin1(c.locale)), when),
                  QString::fromUtf8(c.text))
            << c.locale;
    // In no locale does a zone, or what framed it, remain.
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        const QString text = SeriesDateTimeText(locale, when);
        // The time starts after the first pair of spaces: in "14.12.2025  09:09:34" the pair is at
        // index 10, so the time is taken from index 12. Empty brackets or a blank at either end
        // would be the remains of a zone cut out of the format.
        const QString time = text.mid(text.indexOf(QStringLiteral("  ")) + 2);
        EXPECT_FALSE(time.contains(QStringLiteral("UTC")) || time.contains(QStringLiteral("GMT")) ||
                     time.contains(QStringLiteral("()")) || time != time.trimmed() ||
                     time.isEmpty())
            << locale.name().toStdString() << ": " << text.toStdString();
    }
}

} // namespace
