/*
 * Checks the CSV export from the quoting of one title up to whole files read back from a temporary
 * directory. The fixture fills a sample store with values that name their own channel and index;
 * WriteCsv turns a range of it into a header and one row per index, and the tests compare the
 * bytes on disk. Progress calls, failed opens and the optional time and loss columns, which come
 * from a separate timeline, are covered as well.
 */
#include "acquisition/core/CsvExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace korvalen;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Splits on LF alone, so each line keeps its CR and a wrong line ending shows up in the
// comparison. The empty piece behind the final LF is dropped, which makes the size the header plus
// the rows.
QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

struct CsvExportTest : ::testing::Test {
    // Must stay declared before path, whose initialiser calls dir.filePath(); members are
    // initialised in order of declaration.
    QTemporaryDir dir;
    std::unique_ptr<SampleStore> store = std::make_unique<SampleStore>();
    QString path = dir.filePath(QStringLiteral("out.csv"));

    void SetUp() override {
        // A value is 1000 times the channel plus the index, so 4003 can only be channel 4, index
        // 3, and a swapped column or row is visible at once.
        for (int c = 1; c <= ChannelCount; ++c)
            for (uint32_t i = 0; i < 10; ++i)
                store->at(c, i) = uint16_t(1000 * c + i);
        // The two ends of the 16-bit range, placed inside the rows 2 to 4 that a later test writes
        // out.
        store->at(6, 3) = 65535;
        store->at(1, 4) = 0;
    }
};

} // namespace

// A comma, a quote, CR or LF puts the field in quotes, and inner quotes are doubled. Spaces at the
// ends need no quotes and are kept.
TEST(CsvField, QuotesWhatWouldSplitTheField) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Давление", "Давление"},
        {"U, В", "\"U, В\""},
        {"5\" труба", "\"5\"\" труба\""},
        {"\"", "\"\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {" пробел ", " пробел "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(CsvHeader, LegendNameStandsForAMissingTitle) {
    SeriesTitles t;
    t[1] = QStringLiteral("Давление, кПа");
    t[3] = QStringLiteral("Ток \"А\"");
    t[6] = QStringLiteral("Uвх");
    EXPECT_EQ(CsvHeader(t),
              QString::fromUtf8(
                  "sample,\"Давление, кПа\",Series2,\"Ток \"\"А\"\"\",Series4,Series5,Uвх\r\n")
                  .toUtf8());
}

TEST_F(CsvExportTest, OneRowPerIndexWithTheSixStoredValues) {
    SeriesTitles t;
    t[2] = QStringLiteral("Температура");
    std::vector<int> progress;
    // Start 2 and count 3 give the indices 2, 3 and 4; the first column is the store index, not a
    // row number from 0.
    ASSERT_TRUE(WriteCsv(path, t, *store, 2, 3, [&](int p) { progress.push_back(p); }).ok());
    EXPECT_EQ(ReadAll(path),
              QByteArray("sample,Series1,Температура,Series3,Series4,Series5,Series6\r\n"
                         "2,1002,2002,3002,4002,5002,6002\r\n"
                         "3,1003,2003,3003,4003,5003,65535\r\n"
                         "4,0,2004,3004,4004,5004,6004\r\n"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

// Both an empty request and a start behind the last slot count as success, with a file that holds
// just the header.
TEST_F(CsvExportTest, NoRowInRangeGivesTheHeaderAlone) {
    const struct {
        const char* what;
        uint32_t first;
        uint32_t rows;
    } cases[] = {
        {"no rows asked for", 0, 0},
        {"a start past the store", StoreSlots + 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteCsv(path, {}, *store, c.first, c.rows).ok());
        EXPECT_EQ(ReadAll(path),
                  QByteArray("sample,Series1,Series2,Series3,Series4,Series5,Series6\r\n"));
    }
}

TEST_F(CsvExportTest, WholeStoreEndsAtItsLastSlot) {
    store->at(3, StoreSlots - 1) = 777;
    std::vector<int> progress;
    // Asked for more rows than the store holds: cut at index 900001.
    ASSERT_TRUE(
        WriteCsv(path, {}, *store, 0, StoreSlots + 50, [&](int p) { progress.push_back(p); }).ok());
    const QList<QByteArray> lines = Lines(ReadAll(path));
    // One line per slot plus the header; the last index is StoreSlots - 1 = 900001.
    ASSERT_EQ(lines.size(), qsizetype(StoreSlots) + 1);
    EXPECT_EQ(lines[1], QByteArray("0,1000,2000,3000,4000,5000,6000\r"));
    EXPECT_EQ(lines.last(), QByteArray("900001,0,0,777,0,0,0\r"));
    // A steadily filling bar, not one call per row.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // At most one call for each whole percent from 0 to 100, which makes 101.
    EXPECT_LE(progress.size(), 101u);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CsvExportTest, FailureSaysWhyAndLeavesNoFile) {
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/out.csv"));
    const CsvStatus st = WriteCsv(missing, {}, *store, 0, 5);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error.contains(missing)) << st.error.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    // The path of an existing directory cannot be opened as a file, so this fails in another way
    // than the missing parent above.
    EXPECT_FALSE(WriteCsv(dir.path(), {}, *store, 0, 5).ok());
}

// Samples from the device: each row with the time of the frame it came in
// (from the store's first frame) and the reports lost just before it. The
// timeline was overwritten once from sample 5 on, as a store refilled after
// a reset of its count keeps only the newer frames.
TEST_F(CsvExportTest, SamplesFromTheDeviceCarryTimeAndLosses) {
    using std::chrono::microseconds;
    StreamTimeline times;
    times.AddFrame(0, microseconds(2'000'000));
    times.AddFrame(5, microseconds(2'000'005));
    times.AddGap(8, 1, microseconds(2'000'100));
    times.AddFrame(5, microseconds(2'000'050)); // overwrites the frame and the gap after it
    times.AddGap(8, 3, microseconds(2'000'250));
    times.AddGap(8, 2, microseconds(2'000'250)); // back to back: one gap of 5
    times.AddFrame(8, microseconds(2'000'250));
    EXPECT_EQ(times.Seconds(4), 0.0);
    // Sample 7 belongs to the frame that starts at sample 5, and its time counts from the first
    // frame: 2000050 - 2000000 = 50 microseconds.
    EXPECT_DOUBLE_EQ(*times.Seconds(7), 50e-6);
    // A sample past the last known frame takes that frame's time.
    EXPECT_DOUBLE_EQ(*times.Seconds(900000), 250e-6);

    ASSERT_TRUE(WriteCsv(path, {}, *store, 3, 7, {}, &times).ok());
    EXPECT_EQ(Lines(ReadAll(path)),
              (QList<QByteArray>{
                  "sample,Series1,Series2,Series3,Series4,Series5,Series6,time,lost\r",
                  "3,1003,2003,3003,4003,5003,65535,0.000000,0\r",
                  "4,0,2004,3004,4004,5004,6004,0.000000,0\r",
                  "5,1005,2005,3005,4005,5005,6005,0.000050,0\r",
                  "6,1006,2006,3006,4006,5006,6006,0.000050,0\r",
                  "7,1007,2007,3007,4007,5007,6007,0.000050,0\r",
                  "8,1008,2008,3008,4008,5008,6008,0.000250,5\r",
                  "9,1009,2009,3009,4009,5009,6009,0.000250,0\r",
              }));

    // A series file's samples have no times: the columns stay away.
    times.Clear();
    // An emptied timeline gives the same file as passing none, even though the pointer is not
    // null.
    ASSERT_TRUE(WriteCsv(path, {}, *store, 0, 1, {}, &times).ok());
    EXPECT_EQ(Lines(ReadAll(path)).front(),
              "sample,Series1,Series2,Series3,Series4,Series5,Series6\r");
}
