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

QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

struct CsvExportTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SampleStore> store = std::make_unique<SampleStore>();
    QString path = dir.filePath(QStringLiteral("out.csv"));

    void SetUp() override {
        for (int c = 1; c <= ChannelCount; ++c)
            for (uint32_t i = 0; i < 10; ++i)
                store->at(c, i) = uint16_t(1000 * c + i);
        store->at(6, 3) = 65535;
        store->at(1, 4) = 0;
    }
};

} // namespace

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
    ASSERT_TRUE(WriteCsv(path, t, *store, 2, 3, [&](int p) { progress.push_back(p); }).ok());
    EXPECT_EQ(ReadAll(path),
              QByteArray("sample,Series1,Температура,Series3,Series4,Series5,Series6\r\n"
                         "2,1002,2002,3002,4002,5002,6002\r\n"
                         "3,1003,2003,3003,4003,5003,65535\r\n"
                         "4,0,2004,3004,4004,5004,6004\r\n"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CsvExportTest, NoRowsGiveTheHeaderAlone) {
    ASSERT_TRUE(WriteCsv(path, {}, *store, 0, 0).ok());
    EXPECT_EQ(ReadAll(path),
              QByteArray("sample,Series1,Series2,Series3,Series4,Series5,Series6\r\n"));
}

TEST_F(CsvExportTest, WholeStoreEndsAtItsLastSlot) {
    store->at(3, StoreSlots - 1) = 777;
    std::vector<int> progress;
    // Asked for more rows than the store holds: cut at index 900001.
    ASSERT_TRUE(
        WriteCsv(path, {}, *store, 0, StoreSlots + 50, [&](int p) { progress.push_back(p); }).ok());
    const QList<QByteArray> lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), qsizetype(StoreSlots) + 1);
    EXPECT_EQ(lines[1], QByteArray("0,1000,2000,3000,4000,5000,6000\r"));
    EXPECT_EQ(lines.last(), QByteArray("900001,0,0,777,0,0,0\r"));
    // A steadily filling bar, not one call per row.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.size(), 101u);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CsvExportTest, FailureSaysWhyAndLeavesNoFile) {
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/out.csv"));
    const CsvStatus st = WriteCsv(missing, {}, *store, 0, 5);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error.contains(missing)) << st.error.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(WriteCsv(dir.path(), {}, *store, 0, 5).ok());
}

TEST_F(CsvExportTest, StartPastTheStoreWritesTheHeaderAlone) {
    ASSERT_TRUE(WriteCsv(path, {}, *store, StoreSlots + 3, 5).ok());
    EXPECT_EQ(ReadAll(path),
              QByteArray("sample,Series1,Series2,Series3,Series4,Series5,Series6\r\n"));
}
