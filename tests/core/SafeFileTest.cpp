// Files are replaced whole or not at all: every writer of both programs run
// into a file size limit and into a full disk over a good file, which must
// come out byte for byte as it was, with the system's reason in words.

#include "common/core/SafeFile.h"
#include "acquisition/core/CsvExport.h"
#include "acquisition/core/CsvFile.h"
#include "acquisition/core/SeriesFile.h"
#include "control/core/Catalogue.h"
#include "device/core/HistoryModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalen;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes beyond `bytes` into any regular file fail with EFBIG instead of
// killing the process, until the object goes.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = old_;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// 65-byte stream reports: ID 3 and a different value everywhere.
QByteArray Frame(int k) {
    QByteArray r(65, '\0');
    r[0] = 3;
    for (int i = 1; i < 65; ++i)
        r[i] = char(k * 7 + i);
    return r;
}

// One writer of the programs: the good file it will meet, and the write of
// more than any limit below lets through; returns the operator's message,
// empty when it reports success.
struct Writer {
    const char* name;
    std::function<QByteArray()> oldContent;
    std::function<QString(const QString& path)> write;
};

QByteArray PlainOld() {
    QByteArray old;
    for (int i = 0; old.size() < 100 * 1024; ++i)
        old += "good line " + QByteArray::number(i) + "\r\n";
    return old;
}

std::vector<Writer> Writers() {
    static auto acq = [] {
        auto a = std::make_unique<AcquisitionVars>();
        for (int c = 1; c <= ChannelCount; ++c)
            for (uint32_t i = 0; i < 40000; ++i)
                a->ChData.at(c, i) = uint16_t(i * 13 + c);
        a->StoreCount = 40000;
        return a;
    }();
    return {
        {"whole content", PlainOld,
         [](const QString& path) {
             QString reason;
             WriteFileSafely(path, QByteArray(300 * 1024, 'n'), &reason);
             return reason;
         }},
        {"series file", PlainOld,
         [](const QString& path) {
             const SeriesStatus st =
                 WriteSeriesFile(path, QStringLiteral("14.12.2026  10:00:00"), {}, false, *acq);
             return st.message();
         }},
        {"CSV export", PlainOld,
         [](const QString& path) { return WriteCsv(path, {}, acq->ChData, 0, 40000).error; }},
        {"history", PlainOld,
         [](const QString& path) {
             HistoryModel m;
             for (int i = 0; i < 3000; ++i)
                 m.AppendR(reinterpret_cast<const uint8_t*>(Frame(i).constData()), 65);
             return SaveHistory(m, path).error;
         }},
        {"catalogue date",
         [] {
             // A good catalogue larger than the limit, whose date changes.
             QByteArray ini = "[VarSTM]\r\n";
             for (int i = 0; ini.size() < 100 * 1024; ++i)
                 ini += "Variable" + QByteArray::number(i) + "=\r\n";
             return ini + "[Position]\r\npVi=5\r\n[Other]\r\nDate=01.01.2020\r\n";
         },
         [](const QString& path) {
             Catalogue c;
             QString error;
             LoadCatalogueFile(path, QStringLiteral("14.12.2026"), c, error);
             return error;
         }},
        {"CSV recording", PlainOld,
         [](const QString& path) {
             CsvSampleFile csv;
             if (!csv.Open(path)) return SystemErrorText(csv.Error());
             for (int k = 0; k < 6000; ++k) {
                 csv.AppendWordFrame(reinterpret_cast<const uint8_t*>(Frame(k).constData()));
                 if (k % 50 == 49) csv.Flush(); // as the recorder does several times a second
             }
             return csv.Close() ? QString() : SystemErrorText(csv.Error());
         }},
    };
}

// What every writer must leave after a failed write: the old file as it was,
// the reason in words, no temporary, and of a recording only whole rows.
// Returns what went wrong, empty when all is well.
QString CheckKept(const Writer& w, const QString& dir, const QString& target, const QByteArray& old,
                  const QString& message, int err) {
    QStringList wrong;
    if (ReadAll(target) != old) wrong << QStringLiteral("the old file changed");
    if (!message.contains(SystemErrorText(err)))
        wrong << QStringLiteral("message \"%1\" lacks \"%2\"").arg(message, SystemErrorText(err));
    QStringList left = Entries(dir);
    left.removeAll(QFileInfo(target).fileName());
    const QString part = QFileInfo(target).fileName() + QStringLiteral(".part");
    if (QByteArrayView(w.name) == "CSV recording" && left.removeAll(part) > 0) {
        const QByteArray rows = ReadAll(target + QStringLiteral(".part"));
        if (!rows.endsWith('\n')) wrong << QStringLiteral("the .part ends inside a row");
        for (const QByteArray& row : rows.chopped(1).split('\n'))
            if (row.count(',') != 8) wrong << QStringLiteral("the .part has a cut row");
        QFile::remove(target + QStringLiteral(".part"));
    }
    if (!left.isEmpty()) wrong << QStringLiteral("left behind: ") + left.join(u' ');
    return wrong.join(QStringLiteral("; "));
}

} // namespace

TEST(SafeFile, ReplacesTheTargetOnlyAtTheCommitAndKeepsItsPermissionsAndLinks) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(WriteAll(real, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));

    SafeFile file(link);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("new content"));
    EXPECT_EQ(ReadAll(real), "old");
    ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();

    EXPECT_EQ(ReadAll(real), "new content");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), QStringList({"link.txt", "real.txt"}));

    // Dropped without a commit: nothing changes, nothing stays behind.
    {
        SafeFile dropped(real);
        ASSERT_TRUE(dropped.Open());
        ASSERT_TRUE(dropped.Write("never"));
    }
    EXPECT_EQ(ReadAll(real), "new content");
    EXPECT_EQ(Entries(dir.path()), QStringList({"link.txt", "real.txt"}));
}

// A link to a file not there yet (a relative one, through a second link): the
// file is created where it points, as a shell's > would, and the links stay.
TEST(SafeFile, CreatesTheFileALinkPointsTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_EQ(::symlink("sub/new.txt", QFile::encodeName(dir.filePath("first")).constData()), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("first"), dir.filePath("second")));
    for (const SafeFile::Mode mode : {SafeFile::Mode::Replace, SafeFile::Mode::Part}) {
        QFile::remove(dir.filePath("sub/new.txt"));
        SafeFile file(dir.filePath("second"), mode);
        ASSERT_TRUE(file.Open());
        EXPECT_TRUE(file.WorkPath().startsWith(dir.filePath("sub/new.txt.")))
            << file.WorkPath().toStdString();
        ASSERT_TRUE(file.Write("made"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadAll(dir.filePath("sub/new.txt")), "made");
        EXPECT_TRUE(QFileInfo(dir.filePath("first")).isSymLink());
        EXPECT_TRUE(QFileInfo(dir.filePath("second")).isSymLink());
    }
}

TEST(SafeFile, WhatStandsInTheWayIsFoundBeforeAnythingIsCreated) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    ASSERT_TRUE(WriteAll(plain, "x"));
    const struct {
        QString target;
        int err;
    } cases[] = {
        {dir.filePath("new.txt"), 0},
        {plain, 0},
        {dir.path(), EISDIR},
        {dir.filePath("no/such.txt"), ENOENT},
        {plain + "/inside.txt", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(SafeFile::Obstacle(c.target), c.err);
        SafeFile f(c.target);
        EXPECT_EQ(f.Open(), c.err == 0);
        EXPECT_EQ(f.Error(), c.err);
    }
    EXPECT_EQ(Entries(dir.path()), QStringList({"plain"}));
}

TEST(SafeFile, APartOfAnEarlierRunIsNeverOverwritten) {
    QTemporaryDir dir;
    const QString target = dir.filePath("rec.csv");
    ASSERT_TRUE(WriteAll(target + ".part", "earlier rows\n"));
    SafeFile f(target, SafeFile::Mode::Part);
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(f.Error(), EEXIST);
    EXPECT_EQ(ReadAll(target + ".part"), "earlier rows\n");
    EXPECT_FALSE(QFile::exists(target));
}

TEST(SafeFile, DevicesAreWrittenInPlaceAndTheirErrorsReported) {
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SafeFile f(QStringLiteral("/dev/full"));
    ASSERT_TRUE(f.Open());
    EXPECT_FALSE(f.Write("x"));
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(f.ErrorString(), SystemErrorText(ENOSPC));
    EXPECT_NE(f.ErrorString(), QStringLiteral("error 28"));
}

TEST(SafeFile, EveryWriterKeepsTheOldFileWhenTheFileSizeLimitIsHit) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        const QByteArray old = w.oldContent();
        ASSERT_TRUE(WriteAll(target, old));
        QString message;
        {
            const FileSizeCap cap(64 * 1024);
            message = w.write(target);
        }
        const QString wrong = CheckKept(w, dir.path(), target, old, message, EFBIG);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
        // Without the limit the same write succeeds, so the limit was the cause.
        EXPECT_EQ(w.write(target), QString());
        EXPECT_NE(ReadAll(target), old);
    }
}

// A real full file system: a small tmpfs in a mount namespace of a child
// process, so nothing outside the test sees it. It needs the right to mount.
TEST(SafeFile, EveryWriterKeepsTheOldFileOnAFullDisk) {
    QTemporaryDir dir;
    const QString mountPoint = dir.path();
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFd[0]);
        auto say = [&](const QString& text) {
            const QByteArray b = text.toUtf8() + '\n';
            [[maybe_unused]] const ssize_t n = ::write(pipeFd[1], b.constData(), size_t(b.size()));
        };
        const QByteArray mp = QFile::encodeName(mountPoint);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mp.constData(), "tmpfs", 0, "size=1m") != 0) {
            say(QStringLiteral("cannot mount a tmpfs here (%1)").arg(SystemErrorText(errno)));
            ::_exit(77);
        }
        int failures = 0;
        for (const Writer& w : Writers()) {
            const QString target = mountPoint + "/target";
            const QString filler = mountPoint + "/filler";
            const QByteArray old = w.oldContent();
            if (!WriteAll(target, old)) {
                say(QStringLiteral("%1: cannot write the old file").arg(w.name));
                ++failures;
                continue;
            }
            {
                QFile fill(filler);
                fill.open(QIODevice::WriteOnly);
                const QByteArray block(4096, 'f');
                while (fill.write(block) == block.size() && fill.flush()) {
                }
            }
            const QString message = w.write(target);
            QFile::remove(filler);
            const QString wrong = CheckKept(w, mountPoint, target, old, message, ENOSPC);
            if (!wrong.isEmpty()) {
                say(QStringLiteral("%1: %2").arg(w.name, wrong));
                ++failures;
            }
            QFile::remove(target);
        }
        ::umount(mp.constData());
        ::_exit(failures == 0 ? 0 : 1);
    }
    ::close(pipeFd[1]);
    QByteArray said;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << said.toStdString();
    EXPECT_EQ(WEXITSTATUS(status), 0) << said.toStdString();
}
