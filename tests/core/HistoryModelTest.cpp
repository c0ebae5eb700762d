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

    // Reports lost at this place: a line of its own, none for no loss.
    m.AppendLost(0);
    m.AppendLost(1234567);
    ASSERT_EQ(m.LineCount(), 5);
    EXPECT_EQ(m.LineText(4), QStringLiteral("L 1234567"));
    EXPECT_EQ(m.KindAt(4), LineKind::Lost);
    EXPECT_EQ(m.ByteCount(4), 0);
    char out[MaxLostLineLength];
    EXPECT_EQ(QByteArray(out, m.FormatTo(4, out)), "L 1234567");
    EXPECT_TRUE(m.LineText(5).isNull());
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
    // Enough lines to fill several storage chunks (a megabyte holds 15196 of
    // them with their heads); the rows at each side of a chunk border must
    // keep their bytes.
    HistoryModel m;
    AppendRLines(m, 40000);
    m.AppendW(WReport, 3);
    ASSERT_EQ(m.LineCount(), 40001);
    for (int i : {0, 1, 15195, 15196, 15197, 30391, 30392, 39999})
        EXPECT_EQ(m.LineText(i), ExpectedRLine(i)) << "row " << i;
    EXPECT_EQ(m.ByteCount(15196), 65);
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
    while (log.inserted.empty() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(log.inserted.size(), 1u);
    EXPECT_EQ(log.inserted[0], std::make_pair(0, 300));
    EXPECT_EQ(m.rowCount(), 301);

    // The timer is spent: nothing more arrives without new lines, however
    // many of its intervals go by.
    clock.restart();
    while (clock.elapsed() < 3 * HistoryModel::PublishIntervalMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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

// A history whose older lines live in its file: 1 KB chunks of which two
// stay in memory (a 65-byte line takes 69 bytes, so 14 lines to a chunk).
struct SpilledHistory {
    HistoryModel m;
    static constexpr int Lines = 500;
    SpilledHistory() {
        m.SetStorage(1024, 2);
        // Lines of every size and kind, so the heads and the order both show.
        for (int i = 0; i < Lines; ++i) {
            uint8_t report[65];
            for (int b = 0; b < 65; ++b)
                report[b] = uint8_t(i + b);
            if (i % 7 == 3)
                m.AppendW(report, i % 5);
            else
                m.AppendR(report, 65);
        }
    }
    static QString Expected(int i) {
        uint8_t report[65];
        for (int b = 0; b < 65; ++b)
            report[b] = uint8_t(i + b);
        return i % 7 == 3 ? FormatWLine(report, i % 5) : FormatRLine(report, 65);
    }
};

TEST(HistoryModel, OlderLinesMoveToTheFileAndReadBackInOrder) {
    SpilledHistory h;
    ASSERT_EQ(h.m.LineCount(), SpilledHistory::Lines);
    ASSERT_GT(h.m.LinesOnDisk(), SpilledHistory::Lines / 2);
    ASSERT_LT(h.m.LinesOnDisk(), SpilledHistory::Lines);
    const int border = h.m.LinesOnDisk();
    // From the newest back to the oldest, then across the memory/file border
    // both ways, more chunks than are read back at once.
    for (int i = SpilledHistory::Lines - 1; i >= 0; --i)
        ASSERT_EQ(h.m.LineText(i), SpilledHistory::Expected(i)) << "row " << i;
    for (int i : {border - 1, border, 0, border - 1, SpilledHistory::Lines - 1, 1}) {
        EXPECT_EQ(h.m.LineText(i), SpilledHistory::Expected(i)) << "row " << i;
        EXPECT_EQ(h.m.KindAt(i), i % 7 == 3 ? LineKind::Write : LineKind::Read);
    }
    // A short write keeps its count through the file; an empty one only its ID.
    EXPECT_EQ(h.m.ByteCount(3), 3);
    EXPECT_EQ(h.m.ByteCount(10), 0);
    EXPECT_TRUE(h.m.StorageError().isEmpty());
}

TEST(HistoryModel, MemoryStaysBoundedWhateverTheLength) {
    HistoryModel m;
    m.SetStorage(1024, 2);
    AppendRLines(m, 2000);
    const size_t early = m.MemoryBytes();
    AppendRLines(m, 20000);
    // Only the per-chunk bookkeeping grows (large against these tiny
    // chunks), not the 20000 x 69 bytes of the lines.
    EXPECT_LT(m.MemoryBytes(), early + 20000 * 69 / 4);
    EXPECT_EQ(m.LineText(0), ExpectedRLine(0));
    EXPECT_EQ(m.LineText(21999), ExpectedRLine(19999));
}

TEST(HistoryModel, ViewRowsAcrossTheBorder) {
    SpilledHistory h;
    h.m.Flush();
    const int border = h.m.LinesOnDisk();
    ASSERT_EQ(h.m.rowCount(), SpilledHistory::Lines);
    for (int i = border - 20; i < border + 20; ++i)
        EXPECT_EQ(h.m.data(h.m.index(i)).toString(), SpilledHistory::Expected(i)) << "row " << i;
}

TEST(HistoryModel, ClearDropsTheFileAndStartsAgain) {
    SpilledHistory h;
    h.m.Clear();
    EXPECT_EQ(h.m.LineCount(), 0);
    EXPECT_EQ(h.m.LinesOnDisk(), 0);
    AppendRLines(h.m, 100);
    ASSERT_GT(h.m.LinesOnDisk(), 0);
    for (int i : {0, 50, 99})
        EXPECT_EQ(h.m.LineText(i), ExpectedRLine(i));
}

TEST(HistoryModel, NoFileKeepsEveryLineInMemory) {
    // A temporary folder that cannot be used must cost memory, not lines.
    // A plain file where the folder should be: not even root writes there.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    QFile(blocker).open(QIODevice::WriteOnly);
    HistoryModel m;
    m.SetStorage(1024, 2, blocker);
    AppendRLines(m, 300);
    EXPECT_EQ(m.LinesOnDisk(), 0);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(m.LineText(i), ExpectedRLine(i)) << "row " << i;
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
    m.AppendLost(UINT64_MAX); // the longest a line of losses can be
    m.AppendR(RReport, 0);    // saved whether or not views have seen it
    const HistorySaveResult r = SaveHistory(m, Path("h.txt"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadAll(Path("h.txt")), QByteArray("W 01  05 0A \r\nR 03  01 A0 FF \r\n"
                                                 "L 18446744073709551615\r\nR 03  \r\n"));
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

TEST_F(HistorySave, LinesFromTheFileAndFromMemorySavedExactly) {
    SpilledHistory h;
    QByteArray expected;
    for (int i = 0; i < SpilledHistory::Lines; ++i)
        expected += SpilledHistory::Expected(i).toLatin1() + "\r\n";
    const HistorySaveResult r = SaveHistory(h.m, Path("spilled.txt"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(ReadAll(Path("spilled.txt")), expected);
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
