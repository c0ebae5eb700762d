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

TEST(CsvSampleFile, RowsOfBothLayoutsNumberedOnAcrossFramesWithTimeAndLosses) {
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
    // A report stamped before the recording's start (it waited in the
    // device's queue) has a negative time.
    csv.SetFrameTime(ReportTime(-250'400));
    EXPECT_EQ(csv.AppendWordFrame(word), 5);
    // Rows of one frame share its time; only the first after a gap counts it.
    csv.AddLost(2);
    csv.AddLost(1);
    csv.SetFrameTime(ReportTime(1'234'567'500));
    uint8_t byte[68] = {3, 200, 7};
    EXPECT_EQ(csv.AppendByteFrame(byte, 2), 2);
    csv.AddLost(4);
    EXPECT_EQ(csv.AppendWordFrame(word, 0), 0);
    EXPECT_EQ(csv.LostPending(), 4u);
    EXPECT_EQ(csv.Rows(), 7u);
    ASSERT_TRUE(csv.Close());

    // The chart export's format: titles (the legend's names for untitled channels), CR LF.
    EXPECT_EQ(ReadBytes(path),
              QByteArray("sample,\"a,b\",Series2,Series3,Series4,Series5,Series6,time,lost\r\n"
                         "0,4661,4666,4671,4676,4681,4686,-0.000250,0\r\n"
                         "1,4662,4667,4672,4677,4682,4687,-0.000250,0\r\n"
                         "2,4663,4668,4673,4678,4683,4688,-0.000250,0\r\n"
                         "3,4664,4669,4674,4679,4684,4689,-0.000250,0\r\n"
                         "4,4665,4670,4675,4680,4685,65534,-0.000250,0\r\n"
                         "5,200,200,200,200,200,200,1.234568,3\r\n"
                         "6,7,7,7,7,7,7,1.234568,0\r\n"));
}

TEST(CsvSampleFile, FileThatCannotBeCreatedSaysWhy) {
    CsvSampleFile csv;
    EXPECT_FALSE(csv.Open("/no/such/dir/s.csv"));
    EXPECT_EQ(csv.Error(), ENOENT);
    EXPECT_EQ(csv.AppendByteFrame(nullptr), 0);
}
