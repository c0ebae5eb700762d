#include "device/core/HistoryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace korvalen;

namespace {

// The publish timer needs an event loop; other suites in this binary may have
// made the application already.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char arg0[] = "core_tests";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
}

// Records what views are told, in order.
struct ViewLog {
    std::vector<std::pair<int, int>> inserted;
    int resets = 0;
    int rowCountAtInsert = -1;

    explicit ViewLog(HistoryModel& m) {
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &m,
                         [this, &m](const QModelIndex&, int first, int last) {
                             inserted.emplace_back(first, last);
                             rowCountAtInsert = m.rowCount();
                         });
        QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [this] { ++resets; });
    }
};

const uint8_t WReport[] = {0x01, 0x05, 0x0A};
const uint8_t RReport[] = {0x03, 0x01, 0xA0, 0xFF};

void AppendRLines(HistoryModel& m, int count) {
    uint8_t report[65];
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < 65; ++b)
            report[b] = uint8_t(i + b);
        m.AppendR(report, 65);
    }
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

TEST(HistoryModel, StoresLinesAndFormatsOnDemand) {
    HistoryModel m;
    m.AppendW(WReport, 3);
    m.AppendR(RReport, 4);
    m.AppendR(RReport, 0);
    m.AppendW(WReport, 1);

    ASSERT_EQ(m.LineCount(), 4);
    EXPECT_EQ(m.LineText(0), QStringLiteral("W 01  05 0A "));
    EXPECT_EQ(m.LineText(1), QStringLiteral("R 03  01 A0 FF "));
    EXPECT_EQ(m.LineText(2), QStringLiteral("R 03  "));
    EXPECT_EQ(m.LineText(3), QStringLiteral("W 01  "));
    EXPECT_EQ(m.ByteCount(2), 0);
    EXPECT_EQ(m.ByteCount(3), 1);
    EXPECT_EQ(m.KindAt(1), LineKind::Read);
    EXPECT_EQ(m.KindAt(3), LineKind::Write);
    EXPECT_TRUE(m.LineText(4).isNull());
    EXPECT_TRUE(m.LineText(-1).isNull());
}

TEST(HistoryModel, KeepsItsOwnCopyOfTheReport) {
    // The reader reuses its buffer for the next report.
    uint8_t buffer[4] = {0x03, 0x01, 0x02, 0x03};
    HistoryModel m;
    m.AppendR(buffer, 4);
    buffer[0] = 0x04;
    buffer[2] = 0xEE;
    m.AppendR(buffer, 2);
    EXPECT_EQ(m.LineText(0), QStringLiteral("R 03  01 02 03 "));
    EXPECT_EQ(m.LineText(1), QStringLiteral("R 04  01 "));
}

QString ExpectedRLine(int i) {
    uint8_t report[65];
    for (int b = 0; b < 65; ++b)
        report[b] = uint8_t(i + b);
    return FormatRLine(report, 65);
}

TEST(HistoryModel, ManyLinesReadBackByRow) {
    // Enough lines to fill several storage chunks (a megabyte holds 16131 of
    // them); the rows at each side of a chunk border must keep their bytes.
    HistoryModel m;
    AppendRLines(m, 40000);
    m.AppendW(WReport, 3);
    ASSERT_EQ(m.LineCount(), 40001);
    for (int i : {0, 1, 16130, 16131, 16132, 32261, 32262, 39999})
        EXPECT_EQ(m.LineText(i), ExpectedRLine(i)) << "row " << i;
    EXPECT_EQ(m.ByteCount(16130), 65);
    EXPECT_EQ(m.LineText(40000), QStringLiteral("W 01  05 0A "));
}

TEST(HistoryModel, ReportLargerThanAStorageChunk) {
    std::vector<uint8_t> big(3 << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13);
    HistoryModel m;
    m.AppendR(RReport, 4);
    m.AppendW(big.data(), int(big.size()));
    m.AppendR(RReport, 2);

    EXPECT_EQ(m.LineText(0), QStringLiteral("R 03  01 A0 FF "));
    EXPECT_EQ(m.ByteCount(1), int(big.size()));
    EXPECT_EQ(m.LineText(1), FormatWLine(big.data(), int(big.size())));
    EXPECT_EQ(m.LineText(2), QStringLiteral("R 03  01 "));
}

TEST(HistoryModel, FlushPublishesPendingRowsInOneBatch) {
    HistoryModel m;
    ViewLog log(m);
    AppendRLines(m, 1000);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.PendingCount(), 1000);
    EXPECT_TRUE(log.inserted.empty());

    m.Flush();
    ASSERT_EQ(log.inserted.size(), 1u);
    EXPECT_EQ(log.inserted[0], std::make_pair(0, 999));
    EXPECT_EQ(log.rowCountAtInsert, 1000);
    EXPECT_EQ(m.PendingCount(), 0);

    m.Flush(); // nothing new: views hear nothing
    EXPECT_EQ(log.inserted.size(), 1u);

    m.AppendW(WReport, 3);
    m.AppendW(WReport, 3);
    m.Flush();
    ASSERT_EQ(log.inserted.size(), 2u);
    EXPECT_EQ(log.inserted[1], std::make_pair(1000, 1001));
    EXPECT_EQ(m.data(m.index(1001)).toString(), QStringLiteral("W 01  05 0A "));
}

TEST(HistoryModel, DataOnlyForPublishedRows) {
    struct Probe : HistoryModel {
        using HistoryModel::createIndex;
    } m;
    m.AppendW(WReport, 3);
    m.Flush();
    m.AppendR(RReport, 4);
    // A view asking past its row count (stale index) gets nothing, not a crash.
    EXPECT_EQ(m.data(m.index(0)).toString(), QStringLiteral("W 01  05 0A "));
    EXPECT_FALSE(m.data(m.createIndex(1, 0)).isValid());
    EXPECT_FALSE(m.data(m.index(0), Qt::EditRole).isValid());
}

TEST(HistoryModel, TimerPublishesABurstAtScreenRate) {
    EnsureApp();
    HistoryModel m;
    ViewLog log(m);
    AppendRLines(m, 300);
    m.AppendW(WReport, 3);
    EXPECT_TRUE(log.inserted.empty());

    QElapsedTimer clock;
    clock.start();
    while (log.inserted.empty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(log.inserted.size(), 1u);
    EXPECT_EQ(log.inserted[0], std::make_pair(0, 300));
    EXPECT_EQ(m.rowCount(), 301);

    // The timer is spent: nothing more arrives without new lines.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 3 * HistoryModel::PublishIntervalMs);
    EXPECT_EQ(log.inserted.size(), 1u);
}

TEST(HistoryModel, ClearResetsAndDropsPendingRows) {
    EnsureApp();
    HistoryModel m;
    ViewLog log(m);
    AppendRLines(m, 10);
    m.Flush();
    AppendRLines(m, 5); // pending when the device changes

    m.Clear();
    EXPECT_EQ(log.resets, 1);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.LineCount(), 0);
    EXPECT_EQ(m.PendingCount(), 0);
    EXPECT_EQ(m.MemoryBytes(), 0u);

    // Neither an explicit flush nor the timer may announce the dropped rows.
    m.Flush();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5 * HistoryModel::PublishIntervalMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(log.inserted.size(), 1u);

    // Lines after a clear start again at row 0.
    m.AppendR(RReport, 4);
    m.Flush();
    ASSERT_EQ(log.inserted.size(), 2u);
    EXPECT_EQ(log.inserted[1], std::make_pair(0, 0));
    EXPECT_EQ(m.LineText(0), QStringLiteral("R 03  01 A0 FF "));
}

class HistorySave : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(HistorySave, EveryLineEndsWithCrLf) {
    HistoryModel m;
    m.AppendW(WReport, 3);
    m.AppendR(RReport, 4);
    m.AppendR(RReport, 0); // saved whether or not views have seen it
    const HistorySaveResult r = SaveHistory(m, Path("h.txt"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadAll(Path("h.txt")), QByteArray("W 01  05 0A \r\nR 03  01 A0 FF \r\nR 03  \r\n"));
}

TEST_F(HistorySave, EmptyHistoryReplacesFileWithEmptyOne) {
    const QString path = Path("h.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content that must go\r\n");
    }
    HistoryModel m;
    const HistorySaveResult r = SaveHistory(m, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST_F(HistorySave, LargeHistoryMatchesFormattedReports) {
    // Several megabytes: the write buffer fills and drains many times.
    HistoryModel m;
    AppendRLines(m, 30000);
    m.AppendW(WReport, 0);
    QByteArray expected;
    for (int i = 0; i < 30000; ++i)
        expected += ExpectedRLine(i).toLatin1() + "\r\n";
    expected += "W 01  \r\n";
    ASSERT_TRUE(SaveHistory(m, Path("big.txt")).ok);
    EXPECT_EQ(ReadAll(Path("big.txt")), expected);
}

TEST_F(HistorySave, FolderThatIsAFileFails) {
    const QString blocker = Path("plain");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    HistoryModel m;
    m.AppendW(WReport, 3);
    const HistorySaveResult r = SaveHistory(m, blocker + QStringLiteral("/h.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(m.LineCount(), 1);
}

} // namespace
