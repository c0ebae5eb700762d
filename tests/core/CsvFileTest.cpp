#include "acquisition/core/CsvFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvalen;

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CsvSampleFile, RowsOfBothLayoutsNumberedOnAcrossFrames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.csv");
    CsvSampleFile csv;
    SeriesTitles titles;
    titles[1] = QStringLiteral("a,b");
    ASSERT_TRUE(csv.Open(path, titles));

    uint8_t word[68] = {3};
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            word[2 + 10 * (c - 1) + 2 * s] = uint8_t(c == 6 && s == 4 ? 0xFF : 0x12);
            word[3 + 10 * (c - 1) + 2 * s] = uint8_t(c == 6 && s == 4 ? 0xFE : 0x30 + c * 5 + s);
        }
    EXPECT_EQ(csv.AppendWordFrame(word), 5);
    uint8_t byte[68] = {3, 200, 7};
    EXPECT_EQ(csv.AppendByteFrame(byte, 2), 2);
    EXPECT_EQ(csv.AppendWordFrame(word, 0), 0);
    EXPECT_EQ(csv.Rows(), 7u);
    ASSERT_TRUE(csv.Close());

    // The chart export's format: titles (numbers for untitled channels), CR LF.
    EXPECT_EQ(ReadBytes(path), QByteArray("sample,\"a,b\",2,3,4,5,6\r\n"
                                          "0,4661,4666,4671,4676,4681,4686\r\n"
                                          "1,4662,4667,4672,4677,4682,4687\r\n"
                                          "2,4663,4668,4673,4678,4683,4688\r\n"
                                          "3,4664,4669,4674,4679,4684,4689\r\n"
                                          "4,4665,4670,4675,4680,4685,65534\r\n"
                                          "5,200,200,200,200,200,200\r\n"
                                          "6,7,7,7,7,7,7\r\n"));
}

TEST(CsvSampleFile, FileThatCannotBeCreatedSaysWhy) {
    CsvSampleFile csv;
    EXPECT_FALSE(csv.Open("/no/such/dir/s.csv"));
    EXPECT_EQ(csv.Error(), ENOENT);
    EXPECT_EQ(csv.AppendByteFrame(nullptr), 0);
}
