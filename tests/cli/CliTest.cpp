// korvalen-cli as a script sees it: the built program run against the
// simulated device and replayed histories, its output, files and exit codes.

#include "../support/FakeSysfs.h"
#include "acquisition/core/SeriesFile.h"
#include "acquisition/engine/Acquisition.h"
#include "device/core/HistoryLines.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/capability.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace korvalen;

// Failures show the text, not the address.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString Catalogue = QStringLiteral(KORVALEN_CATALOGUE);

struct Result {
    int code = -1;
    QString out;
    QString err;
};

// A command that ends while the test still writes its pipe must fail the
// write, not kill the test.
const bool sigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << "exit " << r.code << "\nstdout:\n"
              << r.out.toStdString() << "\nstderr:\n"
              << r.err.toStdString();
}

void StartCli(QProcess& p, const QStringList& args) {
    p.setProgram(QStringLiteral(KORVALEN_CLI));
    p.setArguments(args);
    p.start();
    ASSERT_TRUE(p.waitForStarted());
}

Result Finish(QProcess& p, int timeoutMs) {
    // A command that hangs fails the test rather than the whole run.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "korvalen-cli did not end within " << timeoutMs << " ms";
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

Result Cli(const QStringList& args, int timeoutMs = 30000) {
    QProcess p;
    StartCli(p, args);
    return Finish(p, timeoutMs);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The command's writes fail with EFBIG past `bytes`, as on a full disk.
void LimitFileSize(QProcess& p, rlim_t bytes) {
    p.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap{};
        getrlimit(RLIMIT_FSIZE, &cap);
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    });
}

// Stream frames with a sample value for every position, so any mix-up of
// channels, samples or frames shows.
QByteArray WordFrame(int k) {
    QByteArray r(65, '\0');
    r[0] = 3;
    r[1] = char(k);
    for (int c = 1; c <= 6; ++c)
        for (int s = 0; s < 5; ++s) {
            const uint16_t v = uint16_t((k * 5 + s) * 131 + c * 9001);
            r[2 + 10 * (c - 1) + 2 * s] = char(v >> 8);
            r[3 + 10 * (c - 1) + 2 * s] = char(v & 0xFF);
        }
    return r;
}

QByteArray ByteFrame(int k) {
    QByteArray r(65, '\0');
    r[0] = 3;
    for (int s = 0; s < 64; ++s)
        r[1 + s] = char((k * 64 + s) * 7);
    return r;
}

// A parameter report for the example catalogue: mode, View 1 = 4660,
// Signalling 1 "Вкл", Alarm 1 "Нет", Kp = 1.5, Setting 1 = 250.
QByteArray ParamReport() {
    QByteArray r(65, '\0');
    r[0] = 4;
    const auto data = [&](int d, int v) { r[1 + d] = char(v); };
    data(0, 1);
    data(1, 0x12), data(2, 0x34);
    data(9, 0x10);
    data(11, 0x20);
    data(13, 0x00), data(14, 0x00), data(15, 0xC0), data(16, 0x3F);
    data(25, 0x00), data(26, 0xFA);
    return r;
}

QString RLine(const QByteArray& r) {
    return FormatRLine(reinterpret_cast<const uint8_t*>(r.constData()), int(r.size()));
}

QStringList Entries(const QString& dir);
bool CompleteRecording(const QString& file, bool csv);

class CliTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Starts `command replay:PIPE args...` on a new named pipe and returns
    // the pipe's write end once the command has opened it (-1 when the
    // command ended first, or left the pipe unopened for 30 s).
    int OpenPipeWriter(QProcess& p, QStringList args) {
        const QString fifo = path("pipe");
        if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) return -1;
        args.insert(1, "replay:" + fifo);
        StartCli(p, args);
        // A write end opens without waiting only once there is a reader.
        const QDeadlineTimer cap(30000);
        while (!cap.hasExpired()) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                return fd;
            }
            if (p.waitForFinished(10)) return -1;
        }
        ADD_FAILURE() << "korvalen-cli did not open its replay pipe within 30 s";
        return -1;
    }

    // A saved history: a W-line (passed over by the replay), then the reports.
    QString History(const std::vector<QByteArray>& reports, const QString& name = "replay.txt") {
        QByteArray text = "W 01  01 06 01 00 01 02 03 04 05 55 \r\n";
        for (const QByteArray& r : reports)
            text += RLine(r).toLatin1() + "\r\n";
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    static std::vector<QByteArray> Frames(bool byteLayout, int n) {
        std::vector<QByteArray> out;
        for (int k = 0; k < n; ++k) {
            out.push_back(byteLayout ? ByteFrame(k) : WordFrame(k));
            // Parameter reports in between are not stream data.
            if (k % 7 == 3) out.push_back(ParamReport());
        }
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(CliTest, UsageErrorsExitTwoAndFailuresOne) {
    const QString replay = History({ParamReport()});
    const QString noModes = path("nomodes.ini");
    {
        QFile f(noModes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ModeList]\r\n[Setting]\r\n1=A\r\n");
    }
    const struct {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "missing arguments"},
        {{"info", "sim", "extra"}, 2, "unexpected argument"},
        {{"info", "sim", "--colour"}, 2, "unknown option --colour"},
        {{"info", "not-a-device"}, 2, "is not a device"},
        {{"info", "42"}, 1, "no HID device with index 42"},
        {{"info", "dead:beef"}, 1, "no HID device with VID:PID dead:beef"},
        {{"info", "/dev/hidraw-nothing"}, 1, "no HID device at /dev/hidraw-nothing"},
        {{"info", "replay:/no/such/file"},
         1,
         "cannot read the replay file /no/such/file: No such file or directory"},
        {{"info", "replay:" + dir.path()}, 1, "Is a directory"},
        {{"info", "sim", "--sim-rate", "fast"}, 2, "--sim-rate"},
        {{"record", "sim"}, 2, "-o FILE is required"},
        {{"record", "sim", "-o", "x", "--layout", "12"}, 2, "--layout"},
        {{"record", "sim", "-o", "x", "--format", "xls"}, 2, "--format"},
        {{"record", "sim", "-o", "x", "--seconds", "1", "--samples", "5"}, 2, "give one of them"},
        {{"record", "sim", "-o", "x", "--samples", "900001"}, 2, "at most 900000"},
        {{"record", "sim", "-o", "x", "--vars", "1,2,3,4,5,6,7"}, 2, "7 entries"},
        {{"record", "sim", "-o", "x", "--vars", "Луна", "--catalogue", Catalogue},
         2,
         "not in the catalogue's [VarSTM]"},
        {{"record", "sim", "-o", "/no/such/dir/x.txt"}, 1, "cannot create"},
        {{"record", "sim", "-o", "-"}, 2, "-o -: record writes a file, not standard output"},
        {{"listen", "sim", "--layout", "8"}, 2, "--request data (or both)"},
        {{"listen", "sim", "--request", "params", "--vars", "1"}, 2, "--request data (or both)"},
        {{"listen", "sim", "--follow"}, 2, "--follow is for replay:FILE"},
        {{"send", "sim", "--strict", "01", "GG"}, 2, "--strict: \"GG\" is not a hexadecimal byte"},
        {{"send", "sim", "--strict", "01", "1FF"}, 2, "\"1FF\" is not a hexadecimal byte"},
        {{"params", "sim", "--catalogue", "/no/such.ini"},
         1,
         "cannot read the catalogue /no/such.ini: No such file or directory"},
        {{"params", "sim", "--catalogue", dir.path()}, 1, "Is a directory"},
        {{"set", "sim", "--catalogue", Catalogue, "Kp"}, 2, "expected LABEL=VALUE"},
        {{"set", "sim", "--catalogue", Catalogue, "Луна=1"}, 2, "not a label of the catalogue"},
        {{"set", "sim", "--catalogue", Catalogue, "Насос=1"}, 2, "is a Signalling row"},
        {{"set", "sim", "--catalogue", Catalogue, "Утечка=1"}, 2, "is an Alarm row"},
        {{"set", "sim", "--catalogue", Catalogue, "Уставка T=65536"}, 2, "out of range"},
        {{"set", "sim", "--catalogue", Catalogue, "Уставка T=-1"}, 2, "out of range"},
        {{"set", "sim", "--catalogue", Catalogue, "Уставка T=1.5"}, 2, "not a whole number"},
        {{"set", "sim", "--catalogue", Catalogue, "Kp=1e39"}, 2, "no exponent"},
        {{"set", "sim", "--catalogue", Catalogue, "Kp=1" + QString(39, '0')}, 2, "out of range"},
        {{"set", "sim", "--catalogue", Catalogue, "mode=Ночной"}, 2, "not in the catalogue's"},
        {{"set", "sim", "--catalogue", noModes, "mode=Ночной"}, 2, "[ModeList] names no mode"},
        {QStringList{"send", "sim"} + QString("00 ").repeated(66).split(' ', Qt::SkipEmptyParts), 2,
         "holds 64 after the report ID"},
        {{"params", replay, "--catalogue", Catalogue}, 1, "no HID device at /"},
    };
    for (const auto& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString() << "\n"
            << r;
        if (c.code != 0) {
            EXPECT_TRUE(r.out.isEmpty()) << r;
        }
    }
}

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* cmd : {"list", "info", "listen", "send", "record", "params", "set"}) {
        const Result r = Cli({cmd, "--help"});
        EXPECT_EQ(r.code, 0) << r;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: korvalen-cli ") + cmd)) << r;
    }
    const Result overview = Cli({"--help"});
    EXPECT_EQ(overview.code, 0);
    EXPECT_TRUE(overview.out.contains("record")) << overview;
}

// Nothing starts that would write over one of its own files, whatever path
// names it; the files stay as they were, and no summary is written (it would
// be the overwrite).
TEST_F(CliTest, RunsRefuseToOverwriteTheirOwnFiles) {
    const QString replay = History(Frames(false, 4));
    const QByteArray replayBytes = ReadAll(replay);
    const QString catalogue = path("Korvalen.ini");
    ASSERT_TRUE(QFile::copy(Catalogue, catalogue));
    const QString recording = path("rec.csv");
    ASSERT_TRUE(WriteFile(recording, "an earlier recording\r\n"));
    ASSERT_TRUE(QFile::link(recording, path("link.csv")));
    const QString other = dir.path() + "/./" + "rec.csv";
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"record", "sim", "-o", path("new.csv"), "--summary", path("new.csv")},
         "-o " + path("new.csv") + " and --summary " + path("new.csv") + " are the same file"},
        {{"record", "sim", "-o", recording, "--summary", path("link.csv")},
         "and --summary " + path("link.csv") + " are the same file"},
        {{"record", "sim", "-o", recording, "--summary", other}, "are the same file"},
        {{"record", "replay:" + replay, "-o", replay}, "and the replay file"},
        {{"listen", "replay:" + replay, "--summary", replay}, "and the replay file"},
        {{"record", "sim", "-o", path("x.csv"), "--catalogue", catalogue, "--summary", catalogue},
         "and the catalogue"},
        {{"listen", "sim", "--request", "data", "--vars", "1", "--catalogue", catalogue,
          "--summary", catalogue},
         "and the catalogue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, 2) << r;
        EXPECT_TRUE(r.err.contains(c.message)) << r;
        EXPECT_FALSE(r.err.contains("W 01")) << r;
        EXPECT_EQ(ReadAll(replay), replayBytes);
        EXPECT_EQ(ReadAll(recording), "an earlier recording\r\n");
        EXPECT_EQ(ReadAll(catalogue), ReadAll(Catalogue));
        EXPECT_FALSE(QFile::exists(path("new.csv")));
    }
}

// A summary goes through the safe writer: a device or a pipe is written in
// place, never replaced; a write that fails is exit 1 with the reason and
// leaves the earlier summary whole; a summary that cannot be created is found
// out before the run starts.
TEST_F(CliTest, SummaryIsWrittenSafely) {
    const QString replay = "replay:" + History(Frames(false, 4));
    const auto isKind = [](const QString& p, mode_t kind) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
    };

    const QString fifo = path("summary.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Result piped = Cli({"listen", replay, "--summary", fifo});
    EXPECT_EQ(piped.code, 0) << piped;
    char buf[8192];
    const ssize_t n = ::read(reader, buf, sizeof buf);
    ::close(reader);
    EXPECT_TRUE(isKind(fifo, S_IFIFO));
    ASSERT_GT(n, 0);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray(buf, int(n))).object()["exit"].toString(), "done");

    // A device of our own where we may make one: /dev's are not to be risked
    // where a faulty writer could replace them.
    const auto device = [&](const char* name, dev_t dev, const char* fallback) {
        const QString p = path(name);
        if (::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0666, dev) == 0) return p;
        return geteuid() != 0 ? QString(fallback) : QString();
    };
    const QString null = device("null", makedev(1, 3), "/dev/null");
    const QString full = device("full", makedev(1, 7), "/dev/full");
    if (!null.isEmpty()) {
        const Result toNull = Cli({"listen", replay, "--summary", null});
        EXPECT_EQ(toNull.code, 0) << toNull;
        EXPECT_TRUE(isKind(null, S_IFCHR));
    }
    if (!full.isEmpty() && QFile::exists(full)) {
        const Result toFull =
            Cli({"record", replay, "-o", path("ok.csv"), "--format", "csv", "--summary", full});
        EXPECT_EQ(toFull.code, 1) << toFull;
        EXPECT_TRUE(toFull.err.contains("cannot write " + full + ": No space left on device"))
            << toFull;
        EXPECT_TRUE(isKind(full, S_IFCHR));
    }

    // A file size limit stands for a full disk.
    const QString old = path("old.json");
    const QByteArray earlier = "{\"exit\": \"an earlier run\"}\n";
    ASSERT_TRUE(WriteFile(old, earlier));
    QProcess p;
    LimitFileSize(p, 64);
    StartCli(p, {"listen", replay, "--summary", old});
    const Result tooLarge = Finish(p, 30000);
    EXPECT_EQ(tooLarge.code, 1) << tooLarge;
    EXPECT_TRUE(tooLarge.err.contains("cannot write " + old + ": File too large")) << tooLarge;
    EXPECT_EQ(ReadAll(old), earlier);
    EXPECT_EQ(Entries(dir.path()).filter("old.json"), QStringList{"old.json"});

    const Result nowhere =
        Cli({"record", "sim", "-o", path("x.csv"), "--summary", "/no/such/s.json"});
    EXPECT_EQ(nowhere.code, 1) << nowhere;
    EXPECT_TRUE(nowhere.err.contains("cannot create /no/such/s.json: No such file or directory"))
        << nowhere;
    EXPECT_FALSE(nowhere.err.contains("W 01")) << nowhere;
}

// Every run that has a summary writes it, also one that ends before it began:
// an earlier run's "done" must not stand for this one.
TEST_F(CliTest, SummaryIsWrittenWhateverTheExit) {
    const QString partOwner = path("blocked.csv");
    ASSERT_TRUE(WriteFile(partOwner + ".part", {}));
    const struct {
        QStringList args;
        int code;
        const char* exit;
        const char* error;
    } cases[] = {
        {{"record", "42", "-o", path("x.csv")}, 1, "failed", "no HID device with index 42"},
        {{"listen", "replay:" + History({}, "empty.txt")}, 1, "failed", "no R-lines in"},
        {{"record", "sim", "-o", partOwner, "--format", "csv"}, 1, "failed", "is in the way"},
        {{"record", "sim", "-o", path("x.csv"), "--layout", "12"}, 2, "usage", "--layout"},
        {{"record", "replay:" + History({ParamReport()}, "params.txt"), "-o", path("x.csv"),
          "--timeout", "1"},
         1,
         "nothing-received",
         "no samples were received"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString summary = path("run.json");
        ASSERT_TRUE(WriteFile(summary, "{\"exit\": \"done\", \"exit_code\": 0}\n"));
        const Result r = Cli(c.args + QStringList{"--summary", summary});
        EXPECT_EQ(r.code, c.code) << r;
        const QJsonObject s = QJsonDocument::fromJson(ReadAll(summary)).object();
        EXPECT_EQ(s["exit"].toString(), c.exit) << r;
        EXPECT_EQ(s["exit_code"].toInt(), c.code);
        EXPECT_EQ(s["command"].toString(), c.args.at(0));
        EXPECT_TRUE(s["error"].toString().contains(c.error)) << s["error"].toString().toStdString();
    }
}

// The titles of a CSV recording are the catalogue names of the variables the
// mode command streams; a variable the command cannot carry is refused.
TEST_F(CliTest, TitlesNameWhatTheCommandAskedFor) {
    const struct {
        const char* layout;
        const char* vars;
        const char* header;
    } cases[] = {
        {"16", "Синус,,Синус+Шум", "sample,Синус,Series2,Синус+Шум,Series4,Series5,Series6"},
        {"8", "Пила", "sample,Пила,Series2,Series3,Series4,Series5,Series6"},
        {"8", ",Пила", "sample,Series1,Series2,Series3,Series4,Series5,Series6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.vars);
        const Result r =
            Cli({"record", "sim", "-o", path("t.csv"), "--format", "csv", "--layout", c.layout,
                 "--catalogue", Catalogue, "--vars", QString::fromUtf8(c.vars), "--samples", "64"});
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_TRUE(QString::fromUtf8(ReadAll(path("t.csv")))
                        .startsWith(QString::fromUtf8(c.header) + ",time,lost\r\n"))
            << ReadAll(path("t.csv")).left(200).toStdString();
    }

    QByteArray many = "[VarSTM]\r\n";
    for (int i = 0; i < 300; ++i)
        many += "Var" + QByteArray::number(i) + "=\r\n";
    ASSERT_TRUE(WriteFile(path("many.ini"), many));
    const QStringList names{"--catalogue", path("many.ini"), "--vars", "Var255,Var299"};
    for (const QStringList& args : {QStringList{"record", "sim", "-o", path("t.csv")} + names,
                                    QStringList{"listen", "sim", "--request", "data"} + names}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.code, 2) << r;
        EXPECT_TRUE(r.err.contains("\"Var299\" is variable 299 of the catalogue; the mode "
                                   "command carries variables 0 to 255"))
            << r;
        EXPECT_FALSE(r.err.contains("W 01")) << r;
    }
}

// What a killed run left is named where it really is (beside the file a
// link points to, also one not there yet), with the command that removes
// it; an empty .part stops the next recording and says it is worth nothing.
TEST_F(CliTest, LeftoversOfAKilledRunAreNamed) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString target = path("real/rec.csv");
    ASSERT_TRUE(QFile::link(target, path("link.csv")));
    const QString tmp = target + ".Ab3dE9.tmp";
    const QString part = target + ".part";
    ASSERT_TRUE(WriteFile(tmp, {}));
    ASSERT_TRUE(WriteFile(part, {}));
    const QStringList args{"record",   "sim", "-o",        path("link.csv"),
                           "--format", "csv", "--samples", "10"};
    const Result empty = Cli(args);
    EXPECT_EQ(empty.code, 1) << empty;
    EXPECT_TRUE(empty.err.contains(part +
                                   " is in the way: an empty file left by a recording "
                                   "that was killed as it began; remove it (rm -- '" +
                                   part + "')"))
        << empty;
    EXPECT_TRUE(empty.err.contains(tmp + " is left from a write of " + target +
                                   " that was killed: it is incomplete and nothing reads it; "
                                   "remove it with rm -- '" +
                                   tmp + "'"))
        << empty;
    ASSERT_TRUE(WriteFile(part, "sample,Series1\r\n0,1\r\n"));
    const Result rows = Cli(args);
    EXPECT_EQ(rows.code, 1) << rows;
    EXPECT_TRUE(rows.err.contains(part +
                                  " is in the way: the rows of an earlier recording "
                                  "that did not finish (21 bytes); keep them under another "
                                  "name (mv -- '" +
                                  part + "' NEW.csv)"))
        << rows;
    ASSERT_TRUE(QFile::remove(part));
    const Result ok = Cli(args);
    EXPECT_EQ(ok.code, 0) << ok;
    EXPECT_TRUE(ok.err.contains("rm -- '" + tmp + "'")) << ok;
    EXPECT_TRUE(CompleteRecording(target, true));
    EXPECT_TRUE(QFileInfo(path("link.csv")).isSymLink());
}

// A stream that loses reports all the time: the summary lists the first
// gaps and counts them all, so that neither memory nor the file grows with
// them.
TEST_F(CliTest, SummaryListsTheFirstGapsAndCountsAll) {
    QByteArray text;
    for (int k = 0; k < 1500; ++k)
        text += "L 1\n" + RLine(WordFrame(k)).toLatin1() + "\n";
    ASSERT_TRUE(WriteFile(path("lossy.txt"), text));
    const Result r = Cli({"record", "replay:" + path("lossy.txt"), "-o", path("lossy.txt.ser"),
                          "--replay-rate", "100000", "--summary", path("lossy.json")});
    ASSERT_EQ(r.code, 0) << r;
    const QJsonObject s = QJsonDocument::fromJson(ReadAll(path("lossy.json"))).object();
    EXPECT_EQ(s["lost"].toInteger(), 1500);
    EXPECT_EQ(s["gap_count"].toInteger(), 1500);
    const QJsonArray gaps = s["gaps"].toArray();
    ASSERT_EQ(gaps.size(), 1000);
    EXPECT_EQ(gaps[999].toObject()["sample"].toInteger(), 999 * 5);
    EXPECT_TRUE(r.err.contains("1400 more gaps; --summary FILE lists the first 1000")) << r;
    EXPECT_TRUE(r.err.contains("1 report lost before sample 5 (")) << r;
}

// korvalen-cli over a made-up machine: what hidapi would list, a sysfs tree
// for it, and files standing for the nodes the user may open. A USB mouse
// with a consumer control on one node (no access; hidapi names its nested
// pointer too), and two uhid devices the user may open.
class MadeUpMachineTest : public CliTest {
protected:
    void SetUp() override {
        const test::FakeSysfsTree sys(path("sys"));
        const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        ASSERT_TRUE(sys.AddUsbDevice(usb, "1", "5", "046d", "c52b"));
        ASSERT_TRUE(sys.AddNode("hidraw900", usb + "/1-2:1.1/0003:046D:C52B.0001",
                                "0003:0000046D:0000C52B", test::kMouseAndConsumer));
        ASSERT_TRUE(sys.AddNode("hidraw901", "devices/virtual/misc/uhid/0003:0A2B:1F00.0002",
                                "0003:00000A2B:00001F00", test::kVendor));
        ASSERT_TRUE(sys.AddNode("hidraw902", "devices/virtual/misc/uhid/0003:04D9:1702.0003",
                                "0003:000004D9:00001702", test::kKeyboard));
        const test::FakeSysfsTree machine(dir.path());
        ASSERT_TRUE(machine.Write("dev/hidraw901", {}));
        ASSERT_TRUE(machine.Write("dev/hidraw902", {}));
        const auto entry = [](const char* node, int vid, int pid, int release, int page, int usage,
                              const char* manufacturer, const char* product, const char* serial) {
            return QJsonObject{{"path", node},
                               {"vid", vid},
                               {"pid", pid},
                               {"release", release},
                               {"usage_page", page},
                               {"usage", usage},
                               {"manufacturer", QString::fromUtf8(manufacturer)},
                               {"product", QString::fromUtf8(product)},
                               {"serial", QString::fromUtf8(serial)}};
        };
        const QJsonArray enumeration{
            entry("/dev/hidraw900", 0x046D, 0xC52B, 0x0111, 0x01, 0x02, "Logitech", "Receiver", ""),
            entry("/dev/hidraw900", 0x046D, 0xC52B, 0x0111, 0x01, 0x01, "Logitech", "Receiver", ""),
            entry("/dev/hidraw900", 0x046D, 0xC52B, 0x0111, 0x0C, 0x01, "Logitech", "Receiver", ""),
            entry("/dev/hidraw901", 0x0A2B, 0x1F00, 0x0100, 0xFF00, 0x01, "Мастерская", "Стенд",
                  "SN-7"),
            entry("/dev/hidraw902", 0x04D9, 0x1702, 0x0001, 0x01, 0x06, "", "Клавиатура", ""),
        };
        ASSERT_TRUE(machine.Write("enumeration.json", QJsonDocument(enumeration).toJson()));
    }

    Result Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVALEN_MADE_UP_MACHINE", dir.path());
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(KORVALEN_CLI_MADE_UP_MACHINE));
        p.setArguments(args);
        p.start();
        EXPECT_TRUE(p.waitForStarted());
        return Finish(p, 30000);
    }
};

TEST_F(MadeUpMachineTest, ListNamesEveryTopLevelCollectionWithItsFields) {
    const Result list = Run({"list", "--json"});
    ASSERT_EQ(list.code, 0) << list;
    const QJsonArray all = QJsonDocument::fromJson(list.out.toUtf8()).array();
    const struct {
        const char *path, *vid, *pid, *release, *manufacturer, *product, *serial, *name;
        int in, out;
        bool access;
    } want[] = {
        // A device the user may not open shows its IDs only.
        {"/dev/hidraw900", "046d", "c52b", "0111", "", "", "", "Device VID=46D PID=C52B", 0, 0,
         false},
        {"/dev/hidraw900#2", "046d", "c52b", "0111", "", "", "", "Device VID=46D PID=C52B", 0, 0,
         false},
        {"/dev/hidraw901", "0a2b", "1f00", "0100", "Мастерская", "Стенд", "SN-7", "Стенд", 65, 65,
         true},
        {"/dev/hidraw902", "04d9", "1702", "0001", "", "Клавиатура", "", "Клавиатура", 9, 2, true},
    };
    ASSERT_EQ(all.size(), qsizetype(std::size(want))) << list;
    for (int i = 0; i < all.size(); ++i) {
        const auto& w = want[i];
        const QJsonObject o = all[i].toObject();
        SCOPED_TRACE(w.path);
        EXPECT_EQ(o["index"].toInt(-1), i);
        EXPECT_EQ(o["path"].toString(), w.path);
        EXPECT_EQ(o["vid"].toString(), w.vid);
        EXPECT_EQ(o["pid"].toString(), w.pid);
        EXPECT_EQ(o["release"].toString(), w.release);
        EXPECT_EQ(o["manufacturer"].toString(), QString::fromUtf8(w.manufacturer));
        EXPECT_EQ(o["product"].toString(), QString::fromUtf8(w.product));
        EXPECT_EQ(o["serial"].toString(), QString::fromUtf8(w.serial));
        EXPECT_EQ(o["name"].toString(), QString::fromUtf8(w.name));
        for (const char* key :
             {"input_report_length", "output_report_length", "feature_report_length"})
            EXPECT_TRUE(o[key].isDouble()) << key;
        EXPECT_EQ(o["input_report_length"].toInt(), w.in);
        EXPECT_EQ(o["output_report_length"].toInt(), w.out);
        EXPECT_EQ(o["feature_report_length"].toInt(), 0);
        EXPECT_EQ(o["access"].toBool(!w.access), w.access);
    }

    const Result text = Run({"list"});
    ASSERT_EQ(text.code, 0) << text;
    const QStringList lines = text.out.split('\n');
    for (const char* line :
         {"0  Device VID=46D PID=C52B",
          "   path /dev/hidraw900#2  vid 046d  pid c52b  release 0111  (no access)", "2  Стенд",
          "   manufacturer \"Мастерская\"  product \"Стенд\"  serial \"SN-7\"",
          "   report lengths: input 65, output 65, feature 0",
          "   path /dev/hidraw902  vid 04d9  pid 1702  release 0001"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << text;
}

// Every form of DEVICE finds its device in the list, or says why not.
TEST_F(MadeUpMachineTest, DeviceFormsFindTheirDevice) {
    const struct {
        const char* device;
        const char* product; // or the start of the error
    } cases[] = {
        {"2", "Стенд"},
        {"3", "Клавиатура"},
        {"04d9:1702", "Клавиатура"},
        {"4D9:1702", "Клавиатура"},
        {"/dev/hidraw902", "Клавиатура"},
        {"/dev/hidraw901#2", "no HID device at /dev/hidraw901#2"},
        {"1", "cannot open /dev/hidraw900"},
        {"046d:c52b", "cannot open /dev/hidraw900"},
        {"/dev/hidraw900#2", "cannot open /dev/hidraw900"},
        {"4", "no HID device with index 4 (4 listed"},
        {"1209:0001", "no HID device with VID:PID 1209:0001"},
        {"/dev/hidraw903", "no HID device at /dev/hidraw903"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const Result r = Run({"info", c.device, "--json"});
        const QString want = QString::fromUtf8(c.product);
        if (want.startsWith("cannot") || want.startsWith("no HID")) {
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(r.err.contains(want)) << r;
            EXPECT_TRUE(r.out.isEmpty()) << r;
            continue;
        }
        ASSERT_EQ(r.code, 0) << r;
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(o["product_name"].toString(), want) << r;
    }
    // The dialog's data lengths: the report's bytes after its ID.
    const Result keyboard = Run({"info", "3", "--json"});
    const QJsonObject lengths =
        QJsonDocument::fromJson(keyboard.out.toUtf8()).object()["report_length"].toObject();
    EXPECT_EQ(lengths["input"].toInt(), 8) << keyboard;
    EXPECT_EQ(lengths["output"].toInt(), 1) << keyboard;
}

TEST_F(CliTest, ListAndInfo) {
    // Whatever this machine has, listed as JSON; the made-up machines above
    // check the fields.
    const Result list = Cli({"list", "--json"});
    EXPECT_EQ(list.code, 0) << list;
    EXPECT_TRUE(QJsonDocument::fromJson(list.out.toUtf8()).isArray()) << list;

    // What the information dialog shows for the simulator.
    const Result info = Cli({"info", "sim"});
    EXPECT_EQ(info.code, 0) << info;
    EXPECT_EQ(info.out, QStringLiteral("Vendor name:  Korvalen Lab\n"
                                       "Product name: Korvalen Simulator\n"
                                       "Serial No:    SIM-0001\n"
                                       "VID:     1209\n"
                                       "PID:     0001\n"
                                       "Version: 0100\n"
                                       "Report Length\n"
                                       "  Input:   40\n"
                                       "  Output:  40\n"
                                       "  Feature: 0\n"
                                       "Strings\n"
                                       "  2) Korvalen Lab\n"
                                       "  3) Korvalen Simulator\n"
                                       "  4) Dropped reports: 0\n"
                                       "Languages\n"
                                       "  English (United States)\n"
                                       "  Russian (Russia)\n"));

    const Result json = Cli({"info", "replay:" + History({}), "--json"});
    EXPECT_EQ(json.code, 0) << json;
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["product_name"].toString(), "Replay: replay.txt");
    EXPECT_EQ(o["pid"].toString(), "0002");
    // The dialog's hexadecimal lengths are plain numbers in JSON.
    const QJsonObject lengths = o["report_length"].toObject();
    EXPECT_TRUE(lengths["output"].isDouble()) << json;
    EXPECT_EQ(lengths["output"].toInt(), 64);
    EXPECT_EQ(lengths["feature"].toInt(), 0);
    EXPECT_EQ(o["strings"].toArray().size(), 3);
    EXPECT_EQ(o["languages"].toArray().first().toString(), "English (United States)");
}

TEST_F(CliTest, InfoDescriptorDecodesTheDevicesOwn) {
    const Result text = Cli({"info", "sim", "--descriptor"});
    EXPECT_EQ(text.code, 0) << text;
    const QStringList lines = text.out.split('\n');
    EXPECT_EQ(lines.value(0), "0000  06 00 FF        Usage Page (Vendor-defined 0xFF00)");
    for (const char* line :
         {"0010  85 01             Report ID (1)", "0014  91 02             Output (Data,Var,Abs)",
          "0028  C0              End Collection", "  Input report 3: 64 bytes",
          "    bits 0-511: 64 x 8 bits, Vendor-defined 0xFF00: Vendor 0x0001, "
          "logical 0 .. 255, Data,Var,Abs",
          "  Output report 2: 64 bytes"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << text;
    EXPECT_FALSE(text.out.contains("Problems")) << text;

    const Result json = Cli({"info", "sim", "--descriptor", "--json"});
    EXPECT_EQ(json.code, 0) << json;
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["length"].toInt(), 41);
    EXPECT_TRUE(o["hex"].toString().startsWith("06 00 ff 09 01 a1 01")) << json;
    EXPECT_EQ(o["items"].toArray().size(), 20);
    const QJsonArray reports = o["reports"].toArray();
    ASSERT_EQ(reports.size(), 4) << json;
    EXPECT_EQ(reports[0].toObject()["kind"].toString(), "input");
    EXPECT_EQ(reports[0].toObject()["id"].toInt(), 3);
    EXPECT_EQ(reports[0].toObject()["bytes"].toInt(), 64);
    EXPECT_TRUE(o["problems"].toArray().isEmpty());

    // A replayed history has no descriptor to show.
    const Result none = Cli({"info", "replay:" + History({}), "--descriptor"});
    EXPECT_EQ(none.code, 1) << none;
    EXPECT_TRUE(none.err.contains("gives no report descriptor")) << none;
}

// A replay's reports are stamped at the times they fall due, so its timing
// is known exactly: at 400 per second every interval is 2.5 ms, whatever the
// machine's load.
TEST_F(CliTest, ListenStatsOfAReplayWithKnownIntervals) {
    const QString replay = "replay:" + History(Frames(false, 50));
    const Result r = Cli(
        {"listen", replay, "--replay-rate", "400", "--stats", "--summary", path("timing.json")});
    ASSERT_EQ(r.code, 0) << r;
    const qsizetype n = r.out.count('\n'); // stream and parameter reports
    ASSERT_GT(n, 50);
    EXPECT_TRUE(r.err.contains(QStringLiteral("timing: %1 reports over %2 s, 400.0 reports/s")
                                   .arg(n)
                                   .arg((n - 1) * 0.0025, 0, 'f', 6)))
        << r;
    EXPECT_TRUE(r.err.contains("interval (s): min 0.002500, median 0.002500, 99% 0.002500, "
                               "max 0.002500"))
        << r;
    EXPECT_TRUE(r.err.contains("2 ms to 5 ms")) << r;
    const QJsonObject summary = QJsonDocument::fromJson(ReadAll(path("timing.json"))).object();
    // The data's own length, apart from the run's start and stop.
    EXPECT_NEAR(summary["last_report"].toDouble() - summary["first_report"].toDouble(),
                (n - 1) * 0.0025, 1e-6);
    EXPECT_GE(summary["first_report"].toDouble(), 0);
    const QJsonObject t = summary["timing"].toObject();
    EXPECT_EQ(t["reports"].toInteger(), n);
    EXPECT_DOUBLE_EQ(t["median"].toDouble(), 0.0025);
    EXPECT_DOUBLE_EQ(t["p99"].toDouble(), 0.0025);
    EXPECT_DOUBLE_EQ(t["rate"].toDouble(), 400);
    EXPECT_TRUE(ReadAll(path("timing.json")).contains("\"rate\": 400,")) << t["rate"].toDouble();
    EXPECT_EQ(t["pause_count"].toInteger(), 0);
    EXPECT_EQ(t["lost"].toInteger(), 0);
    const QJsonArray bins = t["histogram"].toArray();
    ASSERT_EQ(bins.size(), 1);
    EXPECT_EQ(bins[0].toObject()["count"].toInteger(), n - 1);
    EXPECT_DOUBLE_EQ(bins[0].toObject()["from"].toDouble(), 0.002);

    // Without --stats nothing of it is said.
    const Result plain = Cli({"listen", replay, "--replay-rate", "4000"});
    EXPECT_FALSE(plain.err.contains("timing:")) << plain;
}

TEST_F(CliTest, ListenPrintsTheRLinesInOrder) {
    const std::vector<QByteArray> reports = Frames(false, 12);
    const QString replay = "replay:" + History(reports);
    const Result r = Cli({"listen", replay, "--count", "10", "--replay-rate", "1000000", "--stats",
                          "--summary", path("count.json")});
    EXPECT_EQ(r.code, 0) << r;
    QStringList want;
    for (int i = 0; i < 10; ++i)
        want << RLine(reports[size_t(i)]);
    EXPECT_EQ(r.out, want.join('\n') + '\n');
    // Reports that came before the stop took effect are received, not
    // printed: every count says which it is.
    const QJsonObject counted = QJsonDocument::fromJson(ReadAll(path("count.json"))).object();
    const qint64 received = counted["reports"].toInteger();
    EXPECT_EQ(counted["printed"].toInteger(), 10);
    EXPECT_EQ(counted["timing"].toObject()["reports"].toInteger(), received);
    EXPECT_TRUE(r.err.contains(received == 10 ? QStringLiteral("listen: 10 reports in ")
                                              : QStringLiteral("listen: 10 reports printed of "
                                                               "%1 received in ")
                                                    .arg(received)))
        << r;

    // A device gone quiet ends a listen that asked for a time limit on silence;
    // its summary says why, as the exit status does.
    const Result quiet = Cli({"listen", "replay:" + History({WordFrame(0)}, "one.txt"), "--follow",
                              "--timeout", "0.3", "--summary", path("quiet.json")});
    EXPECT_EQ(quiet.code, 1) << quiet;
    EXPECT_TRUE(quiet.err.contains("stopped answering")) << quiet;
    const QJsonObject summary = QJsonDocument::fromJson(ReadAll(path("quiet.json"))).object();
    EXPECT_EQ(summary["command"].toString(), "listen");
    EXPECT_EQ(summary["exit"].toString(), "silent");
    EXPECT_EQ(summary["exit_code"].toInt(), 1);
    EXPECT_EQ(summary["reports"].toInteger(), 1);
    EXPECT_EQ(summary["lost"].toInteger(), 0);
    EXPECT_TRUE(summary["gaps"].toArray().isEmpty());
    EXPECT_FALSE(summary.contains("samples"));

    // Asked for nothing, the simulator sends nothing: the listen says so.
    const Result idle = Cli({"listen", "sim", "--count", "3", "--timeout", "0.5"});
    EXPECT_EQ(idle.code, 1) << idle;
    EXPECT_TRUE(idle.err.contains("nothing requested")) << idle;

    // Asked for data, the simulator streams; the mode and stop commands go
    // to stderr as W-lines.
    const Result sim = Cli({"listen", "sim", "--request", "data", "--count", "3"});
    EXPECT_EQ(sim.code, 0) << sim;
    EXPECT_EQ(sim.out.count(QRegularExpression("^R 03  ", QRegularExpression::MultilineOption)), 3)
        << sim;
    EXPECT_TRUE(sim.err.startsWith("W 01  01 06 01 00 01 02 03 04 05 55 ")) << sim;
    EXPECT_TRUE(sim.err.contains("\nW 01  00 06 01 00 01 02 03 04 05 55 ")) << sim;

    // Output that cannot be written (a full disk) is a failure; a reader
    // that went away (a closed pipe) is not.
    if (QFile::exists("/dev/full")) {
        QProcess full;
        full.setStandardOutputFile("/dev/full");
        StartCli(full, {"listen", "sim", "--request", "data", "--count", "3"});
        const Result r = Finish(full, 30000);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains("cannot write to standard output")) << r;
    }
    QProcess piped, head;
    piped.setStandardOutputProcess(&head);
    head.start("head", {"-n", "1"});
    StartCli(piped, {"listen", "sim", "--request", "data"});
    EXPECT_EQ(Finish(piped, 30000).code, 0);
    head.waitForFinished();
    EXPECT_TRUE(head.readAllStandardOutput().startsWith("R 03  "));
}

// A script cannot tell a lost line from none: every command that cannot
// write its output fails and names it, help and version texts too.
TEST_F(CliTest, OutputThatCannotBeWrittenFailsEveryCommand) {
    const QStringList commands[] = {
        {"send", "sim", "01", "02"},
        {"info", "sim"},
        {"info", "sim", "--json"},
        {"list", "--json"},
        {"--help"},
        {"record", "--help"},
        {"--version"},
        {"params", "sim", "--catalogue", Catalogue},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        if (QFile::exists("/dev/full")) {
            QProcess full;
            full.setStandardOutputFile("/dev/full");
            StartCli(full, args);
            const Result r = Finish(full, 30000);
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(r.err.contains(
                "korvalen-cli: cannot write to standard output: No space left on device"))
                << r;
        }
        // Started with stdout closed.
        QProcess sh;
        sh.start("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" >&-", KORVALEN_CLI} + args);
        const Result closed = Finish(sh, 30000);
        EXPECT_EQ(closed.code, 1) << closed;
        EXPECT_TRUE(closed.err.contains("cannot write to standard output: Bad file descriptor"))
            << closed;
    }
}

// Any positive time ends a run, and the time is the data's: it counts from
// the first report, not from the start of the device.
TEST_F(CliTest, SecondsEndEveryRunAndCountFromTheFirstReport) {
    for (const char* seconds : {"0.0009", "0.0005", "1e-9"}) {
        SCOPED_TRACE(seconds);
        const Result listen = Cli({"listen", "sim", "--request", "data", "--seconds", seconds});
        EXPECT_EQ(listen.code, 0) << listen;
        const Result record = Cli(
            {"record", "sim", "-o", path("short.csv"), "--format", "csv", "--seconds", seconds});
        // So short a run may end before a sample arrives: then it fails, and
        // says so, rather than leave an empty file.
        EXPECT_TRUE(record.code == 0 ||
                    (record.code == 1 && record.err.contains("no samples were received")))
            << record;
    }

    // The first report comes a second after the start; six seconds of data
    // follow it. A slow machine can only hide the fault here (counted from
    // the start, the run would end five seconds after the first report),
    // never fail a sound program.
    QProcess p;
    const int writer = OpenPipeWriter(p, {"listen", "--seconds", "6"});
    ASSERT_GE(writer, 0);
    QThread::msleep(1000);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const QByteArray first = RLine(WordFrame(1)).toLatin1() + "\n";
    ASSERT_EQ(::write(writer, first.constData(), size_t(first.size())), first.size());
    const Result r = Finish(p, 30000);
    ::close(writer);
    EXPECT_GE(sinceFirst.elapsed(), 5900);
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.out.toLatin1(), first);
    EXPECT_TRUE(r.err.contains("listen: 1 report in ")) << r;
}

// What script writers need: nothing but data and errors with --quiet; the
// stream that --request data asks for shaped as record shapes it; send
// refusing what the byte boxes would send as 00.
TEST_F(CliTest, ScriptOptions) {
    const Result quiet = Cli({"listen", "sim", "--request", "data", "--count", "2", "--quiet"});
    EXPECT_EQ(quiet.code, 0) << quiet;
    EXPECT_EQ(quiet.out.count('\n'), 2) << quiet;
    EXPECT_FALSE(quiet.err.contains("W 01")) << quiet;

    // The mode command of record's test for the same choices.
    const Result shaped = Cli({"listen", "sim", "--request", "data", "--count", "1", "--layout",
                               "8", "--catalogue", Catalogue, "--vars", "синус,,Синус+Шум,4"});
    EXPECT_EQ(shaped.code, 0) << shaped;
    EXPECT_TRUE(shaped.err.startsWith("W 01  01 01 01 00 01 06 04 04 05 55 ")) << shaped;

    const Result record = Cli({"record", "replay:" + History(Frames(false, 4)), "-o", path("q.csv"),
                               "--format", "csv", "--samples", "10", "-q"});
    EXPECT_EQ(record.code, 0) << record;
    EXPECT_FALSE(record.err.contains("W 01")) << record;
    EXPECT_TRUE(record.err.contains("record: 10 samples in")) << record;

    // Nothing goes out, nothing is printed.
    const Result strict = Cli({"send", "sim", "--strict", "02", "AA", "zz"});
    EXPECT_EQ(strict.code, 2) << strict;
    EXPECT_FALSE(strict.err.contains("W 02")) << strict;
    EXPECT_TRUE(strict.out.isEmpty()) << strict;
}

// A replay plays a file, a pipe or standard input to its end; one with
// nothing to play says so at once, for every command that waits for
// reports; what it skipped or cut is counted truly.
TEST_F(CliTest, ReplayInputs) {
    const std::vector<QByteArray> reports = Frames(false, 3);
    QByteArray text;
    for (const QByteArray& r : reports)
        text += RLine(r).toLatin1() + '\n';

    const Result file = Cli({"listen", "replay:" + History(reports)});
    EXPECT_EQ(file.code, 0) << file;
    EXPECT_EQ(file.out.toLatin1(), text);

    QProcess in;
    StartCli(in, {"listen", "replay:-"});
    in.write(text);
    in.closeWriteChannel();
    const Result standardInput = Finish(in, 30000);
    EXPECT_EQ(standardInput.code, 0) << standardInput;
    EXPECT_EQ(standardInput.out.toLatin1(), text);

    QProcess piped;
    const int writer = OpenPipeWriter(piped, {"listen"});
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::write(writer, text.constData(), size_t(text.size())), text.size());
    ::close(writer);
    const Result pipe = Finish(piped, 30000);
    EXPECT_EQ(pipe.code, 0) << pipe;
    EXPECT_EQ(pipe.out.toLatin1(), text);

    // A timeout far past the test's own cap: waiting it out fails the test.
    const QString nothing[] = {
        History({}, "written-only.txt"),
        [&] {
            QFile f(path("empty.txt"));
            f.open(QIODevice::WriteOnly);
            return f.fileName();
        }(),
        [&] {
            QFile f(path("garbage.txt"));
            f.open(QIODevice::WriteOnly);
            f.write("garbage\n\x01\x02\n\nR\nR 03 zz\nR 03  ZZ\nW\n\xFF\xFE\n");
            return f.fileName();
        }(),
    };
    for (const QString& f : nothing) {
        for (const QStringList& args :
             {QStringList{"listen", "replay:" + f, "--timeout", "60"},
              QStringList{"record", "replay:" + f, "-o", path("x.csv"), "--timeout", "60"},
              QStringList{"params", "replay:" + f, "--catalogue", Catalogue, "--timeout", "60"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const Result r = Cli(args);
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(r.err.contains("no R-lines in " + f)) << r;
        }
    }
    QProcess closedInput;
    StartCli(closedInput, {"listen", "replay:-", "--timeout", "60"});
    closedInput.closeWriteChannel();
    const Result none = Finish(closedInput, 30000);
    EXPECT_EQ(none.code, 1) << none;
    EXPECT_TRUE(none.err.contains("no R-lines in standard input")) << none;

    const Result garbage = Cli({"info", "replay:" + nothing[2]});
    EXPECT_EQ(garbage.code, 0) << garbage;
    EXPECT_TRUE(garbage.out.contains("Invalid lines: 8")) << garbage;

    // 79 data bytes: the device's 64 are played, and the cut is said.
    QByteArray line80 = RLine(WordFrame(2)).toLatin1();
    const QString longFile = path("long.txt");
    QFile f(longFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(line80 + QByteArray("AB ").repeated(15) + "\nnot a line of a history\n");
    f.close();
    const Result cut = Cli({"listen", "replay:" + longFile});
    EXPECT_EQ(cut.code, 0) << cut;
    EXPECT_EQ(cut.out.toLatin1(), line80 + '\n');
    // A recording from the same file says the same of it.
    const Result recorded =
        Cli({"record", "replay:" + longFile, "-o", path("cut.csv"), "--format", "csv"});
    EXPECT_EQ(recorded.code, 0) << recorded;
    for (const Result& r : {cut, recorded}) {
        EXPECT_TRUE(
            r.err.contains("1 R-line longer than the device's report, cut to 64 data bytes"))
            << r;
        EXPECT_TRUE(r.err.contains("1 line neither R- nor W-lines, skipped")) << r;
    }
}

// Reports lost while listen cannot keep up (here: nobody reads its output,
// so its reader fills the ring) are said and counted, marked by L-lines where
// they went missing, and what was printed and what was lost add up to what
// was sent.
TEST_F(CliTest, ListenSaysWhatItLost) {
    QProcess p;
    const int writer = OpenPipeWriter(p, {"listen", "--replay-rate", "1000000"});
    ASSERT_GE(writer, 0);
    constexpr int Blocks = 100, PerBlock = 1000;
    const QByteArray block = (RLine(WordFrame(1)).toLatin1() + '\n').repeated(PerBlock);
    // Not one read of the command's output until all is sent.
    for (int i = 0; i < Blocks; ++i)
        ASSERT_EQ(::write(writer, block.constData(), size_t(block.size())), block.size());
    ::close(writer);
    const Result r = Finish(p, 60000);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const auto m =
        QRegularExpression("listen: (\\d+) reports? in [^,]+, (\\d+) reports? lost").match(r.err);
    ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
    qint64 printed = 0, marked = 0;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("L "))
            marked += line.mid(2).toLongLong();
        else
            printed += line.startsWith("R 03  ") ? 1 : 1000000;
    }
    EXPECT_EQ(m.captured(1).toLongLong(), printed);
    EXPECT_GT(m.captured(2).toLongLong(), 0);
    EXPECT_EQ(marked, m.captured(2).toLongLong());
    EXPECT_EQ(printed + m.captured(2).toLongLong(), Blocks * PerBlock);
    EXPECT_TRUE(r.err.contains("lost so far")) << r.err.toStdString();
}

TEST_F(CliTest, ReaderPrioritySaidOnce) {
    const QStringList args{"listen", "sim", "--request", "data", "--count", "3"};
    const Result r = Cli(args);
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.err.count("korvalen-cli: reader priority: "), 1) << r;
    rlimit own{};
    getrlimit(RLIMIT_RTPRIO, &own);
    if (geteuid() == 0 || own.rlim_cur > 0) {
        EXPECT_TRUE(r.err.contains("reader priority: real-time (SCHED_FIFO ")) << r;
    }

    // No way to real-time: no capability, a limit of 0, no RealtimeKit. The
    // tool still reads, and says why and what would allow more.
    QProcess p;
    p.setChildProcessModifier([] {
        prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path("no-bus"));
    p.setProcessEnvironment(env);
    StartCli(p, args);
    const Result denied = Finish(p, 30000);
    EXPECT_EQ(denied.code, 0) << denied;
    EXPECT_EQ(denied.out.count(QRegularExpression("^R 03  ", QRegularExpression::MultilineOption)),
              3)
        << denied;
    EXPECT_EQ(denied.err.count("reader priority: "), 1) << denied;
    EXPECT_TRUE(denied.err.contains("reader priority: normal (RLIMIT_RTPRIO is 0")) << denied;
    EXPECT_TRUE(denied.err.contains("RealtimeKit: ")) << denied;
    EXPECT_TRUE(denied.err.contains("install rtkit")) << denied;
    EXPECT_TRUE(denied.err.contains("/etc/security/limits.d/")) << denied;
}

TEST_F(CliTest, SendWritesTheReportAsTheByteBoxesReadIt) {
    const Result r = Cli({"send", "sim", "2", "aa", "zz", "123", "0000000f"});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.out, "W 02  AA 00 23 0F" + QString(" 00").repeated(60) + " \n");
    EXPECT_TRUE(r.err.contains("\"zz\" is not a hexadecimal number: sent as 00")) << r;
    EXPECT_TRUE(r.err.contains("123 does not fit a byte: sent as its low 8 bits, 23")) << r;
}

// The series file is what the window's save writes for a store that took
// the same reports: the window calls the same writer with its series titles,
// its packet choice and the save stamp of the moment.
TEST_F(CliTest, RecordSeriesIsTheWindowsSaveOfTheSameReports) {
    for (const bool byteLayout : {false, true}) {
        SCOPED_TRACE(byteLayout ? "8-bit" : "16-bit");
        const std::vector<QByteArray> reports = Frames(byteLayout, 40);
        const QString out = path(byteLayout ? "rec8.txt" : "rec16.txt");
        const int samples = byteLayout ? 40 * 64 : 40 * 5;
        const QDateTime before = QDateTime::currentDateTime();
        const Result r =
            Cli({"record", "replay:" + History(reports), "-o", out, "--samples",
                 QString::number(samples), "--layout", byteLayout ? "8" : "16", "--catalogue",
                 Catalogue, "--vars", "синус,,Синус+Шум,4", "--replay-rate", "5000"});
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_TRUE(r.err.startsWith(byteLayout ? "W 01  01 01 01 00 01 06 04 04 05 55 "
                                                : "W 01  01 06 01 00 01 06 04 04 05 55 "))
            << r;
        EXPECT_TRUE(r.err.contains(byteLayout ? "\nW 01  00 01 01 00 01 06 04 04 05 55 "
                                              : "\nW 01  00 06 01 00 01 06 04 04 05 55 "))
            << r;

        Acquisition window;
        window.SetByteLayout(byteLayout);
        for (const QByteArray& report : reports) {
            // The reader's buffer is never shorter than 68 bytes.
            QByteArray buffer = report.leftJustified(68, '\0');
            if (report[0] == 3)
                window.StreamRX(reinterpret_cast<const uint8_t*>(buffer.constData()), 65);
        }
        ASSERT_EQ(window.Vars().StoreCount, uint32_t(samples));
        // The 8-bit stream carries channel 1's variable alone.
        SeriesTitles titles;
        titles[1] = QStringLiteral("Синус");
        if (!byteLayout) {
            titles[3] = QStringLiteral("Синус+Шум");
            titles[4] = QStringLiteral("Шум");
        }

        const QByteArray cli = ReadAll(out);
        const QString stamp = QString::fromLatin1(cli.left(cli.indexOf("\r\n")));
        bool stampOfTheRun = false;
        for (QDateTime t = before.addSecs(-1); t <= after.addSecs(1); t = t.addSecs(1))
            stampOfTheRun = stampOfTheRun || SeriesDateTimeText(QLocale::system(), t) == stamp;
        EXPECT_TRUE(stampOfTheRun) << stamp.toStdString();

        const QString expected = path("window.txt");
        ASSERT_TRUE(WriteSeriesFile(expected, stamp, titles, byteLayout, window.Vars()).ok());
        EXPECT_EQ(cli, ReadAll(expected));
    }
}

TEST_F(CliTest, RecordCsvStreamsEverySampleUpToTheCount) {
    for (const bool byteLayout : {false, true}) {
        SCOPED_TRACE(byteLayout ? "8-bit" : "16-bit");
        const std::vector<QByteArray> reports = Frames(byteLayout, 30);
        const QString out = path("rec.csv");
        // Not a whole number of frames: the last frame is cut.
        const int samples = byteLayout ? 30 * 64 - 10 : 30 * 5 - 2;
        const Result r = Cli({"record", "replay:" + History(reports), "-o", out, "--format", "csv",
                              "--layout", byteLayout ? "8" : "16", "--samples",
                              QString::number(samples), "--replay-rate", "5000"});
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("record: %1 samples").arg(samples))) << r;

        QStringList want{"sample,Series1,Series2,Series3,Series4,Series5,Series6,time,lost"};
        for (const QByteArray& report : reports) {
            if (report[0] != 3) continue;
            const auto* p = reinterpret_cast<const uint8_t*>(report.constData());
            for (int s = 0; s < (byteLayout ? 64 : 5) && want.size() <= samples; ++s) {
                QStringList row{QString::number(want.size() - 1)};
                for (int c = 1; c <= 6; ++c)
                    row << QString::number(byteLayout ? p[1 + s]
                                                      : p[2 + 10 * (c - 1) + 2 * s] * 256 +
                                                            p[3 + 10 * (c - 1) + 2 * s]);
                want << row.join(',');
            }
        }
        // The replay's reports bear the time they were read; none is lost.
        // The chart export's format: CR LF.
        const QByteArray bytes = ReadAll(out);
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        QStringList rows = QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), want.size());
        double last = 0;
        for (int i = 1; i < rows.size(); ++i) {
            const double t = rows[i].section(',', 7, 7).toDouble();
            EXPECT_GE(t, last) << rows[i].toStdString();
            EXPECT_EQ(rows[i].section(',', 8), "0") << rows[i].toStdString();
            last = t;
            rows[i] = rows[i].section(',', 0, 6) + ",time,lost";
            want[i] += ",time,lost";
        }
        EXPECT_EQ(rows, want);
    }
}

// The totals say what happened: a store filled by exactly the count asked
// for is no cut-short recording, and a run too short for a rate gets none
// rather than "0/s".
TEST_F(CliTest, RecordTotalsSayWhatHappened) {
    const Result full = Cli({"record", "sim", "-o", path("full.txt"), "--layout", "8", "--samples",
                             "900000", "--sim-rate", "24000"},
                            120000);
    EXPECT_EQ(full.code, 0) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("record: 900000 samples in ")) << full.err.toStdString();
    EXPECT_FALSE(full.err.contains("store is full")) << full.err.toStdString();

    // A full disk: the samples were received, not written.
    if (QFile::exists("/dev/full")) {
        const Result disk = Cli({"record", "sim", "-o", "/dev/full", "--format", "csv", "--samples",
                                 "50000", "--sim-rate", "24000"});
        EXPECT_EQ(disk.code, 1) << disk;
        EXPECT_TRUE(disk.err.contains("samples received (not all written) in")) << disk;
        EXPECT_TRUE(disk.err.contains("cannot write /dev/full: No space left on device")) << disk;
        // Devices as targets: the tool's own words, no toolkit warnings.
        const Result series = Cli({"record", "sim", "-o", "/dev/full", "--samples", "100"});
        EXPECT_EQ(series.code, 1) << series;
        EXPECT_FALSE(series.err.contains("QIODevice")) << series;
    }
    const Result out = Cli({"record", "sim", "-o", "/dev/stdout", "--samples", "100"});
    EXPECT_EQ(out.code, 0) << out.err.toStdString();
    EXPECT_FALSE(out.err.contains("QFile")) << out.err.toStdString();

    const Result brief = Cli({"record", "replay:" + History(Frames(false, 2)), "-o",
                              path("brief.csv"), "--format", "csv", "--samples", "10"});
    EXPECT_EQ(brief.code, 0) << brief;
    EXPECT_TRUE(brief.err.contains("record: 10 samples in ")) << brief;
    EXPECT_FALSE(brief.err.contains("(0/s)")) << brief;
}

// Every command counts the same reports of the same replay the same way,
// short ones and lost ones included: the summaries read one session.
TEST_F(CliTest, EveryCommandsSummaryCountsTheSameReports) {
    QByteArray text;
    text += RLine(WordFrame(0)).toLatin1() + "\r\n";
    text += RLine(WordFrame(1).left(20)).toLatin1() + "\r\n"; // too short for its layout
    text += RLine(ParamReport()).toLatin1() + "\r\n";
    text += "L 2\r\n";
    text += RLine(WordFrame(2)).toLatin1() + "\r\n";
    QFile f(path("counts.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const QString replay = "replay:" + f.fileName();

    const std::vector<QStringList> runs = {
        {"listen", replay, "--summary", path("listen.json")},
        {"listen", replay, "--request", "data", "--summary", path("listen-data.json")},
        {"record", replay, "-o", path("c.csv"), "--format", "csv", "--summary", path("csv.json")},
        {"record", replay, "-o", path("s.txt"), "--summary", path("series.json")},
    };
    for (const QStringList& args : runs) {
        const Result r = Cli(args);
        ASSERT_EQ(r.code, 0) << r;
        const QJsonObject s = QJsonDocument::fromJson(ReadAll(args.last())).object();
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(s["reports"].toInteger(), 4) << what;
        EXPECT_EQ(s["lost"].toInteger(), 2) << what;
        EXPECT_EQ(s["short"].toInteger(), 1) << what;
    }
}

// A progress line that counts samples: the recording is under way.
QRegularExpression SamplesCounted() {
    return QRegularExpression("record: [1-9]\\d* samples");
}

QString UntilSamples(QProcess& p) {
    QString err;
    QDeadlineTimer cap(30000);
    p.setReadChannel(QProcess::StandardError);
    while (!err.contains(SamplesCounted()) && p.waitForReadyRead(int(cap.remainingTime())))
        err += QString::fromUtf8(p.readAllStandardError());
    return err;
}

// The process stopped (as by a busy machine) while the simulator's stream
// goes on: its queue keeps 64 reports and loses the rest. Each gap is in the
// CSV where it fell, its time column jumps by exactly the lost reports'
// time, and the JSON summary lists the same gaps.
// A saved history's loss marks play back at their place: the CSV row after
// the mark counts them, the totals and the summary agree, and listen writes
// them where they were, so that its output replays with the same losses.
TEST_F(CliTest, ReplayedLossMarksLandWhereTheyWere) {
    QByteArray text;
    for (int k = 0; k < 4; ++k) {
        if (k == 2) text += "L 9\r\n";
        text += RLine(WordFrame(k)).toLatin1() + "\r\n";
    }
    text += "L 3\r\n"; // after the last report: counted at the end of a listen
    QFile f(path("marked.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const QString replay = "replay:" + f.fileName();

    // The recording ends at the end of the replay, every report of it kept.
    const Result r = Cli({"record", replay, "-o", path("marked.csv"), "--format", "csv",
                          "--summary", path("marked.json")});
    ASSERT_EQ(r.code, 0) << r;
    const QList<QByteArray> rows = ReadAll(path("marked.csv")).trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1 + 4 * 5) << r;
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].trimmed().split(',').last().toInt(), i == 1 + 2 * 5 ? 9 : 0) << i;
    // The time runs on over the lost reports as the device's would have:
    // ten report intervals between the frames on either side of the mark.
    const auto time = [&](int row) { return rows[row].split(',').at(7).toDouble(); };
    const double interval = time(1 + 5) - time(1);
    EXPECT_GT(interval, 0);
    EXPECT_NEAR(time(1 + 2 * 5) - time(1 + 5), 10 * interval, 2e-6);
    const QJsonObject summary = QJsonDocument::fromJson(ReadAll(path("marked.json"))).object();
    EXPECT_EQ(summary["exit"].toString(), "done");
    const QJsonArray gaps = summary["gaps"].toArray();
    ASSERT_GE(gaps.size(), 1);
    EXPECT_EQ(gaps[0].toObject()["lost"].toInteger(), 9);
    EXPECT_EQ(gaps[0].toObject()["sample"].toInteger(), 10);

    const Result listen = Cli({"listen", replay});
    ASSERT_EQ(listen.code, 0) << listen;
    EXPECT_EQ(listen.out.toLatin1(), text.replace("\r\n", "\n")) << listen;
    EXPECT_TRUE(listen.err.contains("12 reports lost")) << listen;
    ASSERT_TRUE(WriteFile(path("captured.txt"), listen.out.toLatin1()));
    const Result again = Cli(
        {"record", "replay:" + path("captured.txt"), "-o", path("again.csv"), "--format", "csv"});
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_TRUE(again.err.contains("12 reports lost")) << again;

    const Result rOnly = Cli({"listen", replay, "--r-lines-only"});
    EXPECT_EQ(rOnly.out.count('\n'), 4) << rOnly;
    EXPECT_FALSE(rOnly.out.contains("L ")) << rOnly;
}

TEST_F(CliTest, RecordMarksEveryGapInTheCsvAndTheSummary) {
    const QString out = path("gaps.csv");
    const QString summaryPath = path("run.json");
    QProcess p;
    // 20,000 reports a second: one every 50 µs.
    StartCli(p, {"record", "sim", "--sim-rate", "20000", "-o", out, "--format", "csv", "--seconds",
                 "3", "--summary", summaryPath});
    QString err = UntilSamples(p);
    ASSERT_TRUE(err.contains(SamplesCounted())) << err.toStdString();
    // However long the stop lasts, far more than 64 reports fall due.
    ::kill(pid_t(p.processId()), SIGSTOP);
    QThread::msleep(100);
    ::kill(pid_t(p.processId()), SIGCONT);
    Result r = Finish(p, 30000);
    r.err.prepend(err);
    ASSERT_EQ(r.code, 0) << r;

    QList<QByteArray> rows = ReadAll(out).split('\n');
    for (QByteArray& row : rows)
        row.chop(row.endsWith('\r') ? 1 : 0);
    ASSERT_GT(rows.size(), 2);
    EXPECT_EQ(rows[0], "sample,Series1,Series2,Series3,Series4,Series5,Series6,time,lost");
    struct Gap {
        qint64 sample, lost, jumpUs;
    };
    std::vector<Gap> gaps;
    qint64 lastUs = -1, samples = 0;
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].isEmpty()) continue;
        const QList<QByteArray> f = rows[i].split(',');
        ASSERT_EQ(f.size(), 9) << rows[i].toStdString();
        const qint64 us = qRound64(f[7].toDouble() * 1e6);
        const qint64 lost = f[8].toLongLong();
        // Five rows a frame, one frame every 50 µs; after a gap the lost
        // frames' time as well.
        if (samples % 5 == 0 && lastUs >= 0) {
            EXPECT_EQ(us - lastUs, 50 * (lost + 1)) << "row " << i;
            if (lost > 0) gaps.push_back({samples, lost, us - lastUs});
        } else if (lastUs >= 0) {
            EXPECT_EQ(us, lastUs) << "row " << i;
            EXPECT_EQ(lost, 0) << "row " << i;
        }
        lastUs = us;
        ++samples;
    }
    ASSERT_FALSE(gaps.empty());

    const QJsonObject s = QJsonDocument::fromJson(ReadAll(summaryPath)).object();
    EXPECT_EQ(s["command"].toString(), "record");
    EXPECT_EQ(s["exit"].toString(), "deadline");
    EXPECT_EQ(s["exit_code"].toInt(), 0);
    EXPECT_EQ(s["samples"].toInteger(), samples);
    EXPECT_GT(s["reports"].toInteger(), samples / 5 - 1);
    EXPECT_EQ(s["short"].toInteger(), 0);
    const QDateTime start = QDateTime::fromString(s["start"].toString(), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(s["end"].toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(start.isValid() && end.isValid()) << s["start"].toString().toStdString();
    EXPECT_GE(start.msecsTo(end), 2500);
    const QJsonArray listed = s["gaps"].toArray();
    ASSERT_GE(listed.size(), qsizetype(gaps.size()));
    qint64 lostListed = 0;
    for (qsizetype k = 0; k < listed.size(); ++k) {
        const QJsonObject g = listed[k].toObject();
        lostListed += g["lost"].toInteger();
        if (k >= qsizetype(gaps.size())) {
            // Only losses after the last row may be missing from the file.
            EXPECT_EQ(k, listed.size() - 1);
            EXPECT_EQ(g["sample"].toInteger(), samples);
            continue;
        }
        EXPECT_EQ(g["sample"].toInteger(), gaps[k].sample);
        EXPECT_EQ(g["lost"].toInteger(), gaps[k].lost);
    }
    EXPECT_EQ(s["lost"].toInteger(), lostListed);
}

TEST_F(CliTest, RecordFromASilentDeviceEndsWithTheFileWritten) {
    const QString out = path("silent.txt");
    // The silence is counted from the start, so the limit must leave the
    // single frame time to arrive on a machine that is slow to schedule it.
    // A replay that waits at its end is a device gone silent.
    const Result r = Cli(
        {"record", "replay:" + History({WordFrame(0)}), "-o", out, "--follow", "--timeout", "10"});
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains("stopped answering")) << r;
    const QList<QByteArray> lines = ReadAll(out).split('\n');
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[7], "Mode=6\r");
    EXPECT_EQ(lines[8], "5\r");
}

// Ctrl-C ends a recording of no set length; the file holds every sample the
// summary counts, complete to its last row.
TEST_F(CliTest, SigintEndsRecordingWithAValidFile) {
    for (const QString format : {"series", "csv"}) {
        SCOPED_TRACE(format.toStdString());
        const QString out = path("sigint." + format);
        QProcess p;
        StartCli(p, {"record", "sim", "-o", out, "--format", format});
        // Samples are coming once a progress line counts some (the first may
        // count none on a slow machine).
        const QRegularExpression progress("record: [1-9]\\d* samples");
        QString err;
        QDeadlineTimer cap(30000);
        p.setReadChannel(QProcess::StandardError);
        while (!err.contains(progress) && p.waitForReadyRead(int(cap.remainingTime())))
            err += QString::fromUtf8(p.readAllStandardError());
        ASSERT_TRUE(err.contains(progress)) << err.toStdString();
        ::kill(pid_t(p.processId()), SIGINT);
        Result r = Finish(p, 30000);
        r.err.prepend(err);
        ASSERT_EQ(r.code, 0) << r;
        const QRegularExpression summary("record: (\\d+) samples in");
        const auto m = summary.match(r.err);
        ASSERT_TRUE(m.hasMatch()) << r;
        const int n = m.captured(1).toInt();
        EXPECT_GT(n, 0);

        const QByteArray bytes = ReadAll(out);
        if (format == "csv") {
            ASSERT_TRUE(bytes.endsWith('\n'));
            const QList<QByteArray> rows = bytes.chopped(1).split('\n');
            ASSERT_EQ(rows.size(), n + 1);
            for (int i = 1; i <= n; ++i) {
                const QList<QByteArray> fields = rows[i].split(',');
                ASSERT_EQ(fields.size(), 9) << rows[i].toStdString();
                ASSERT_EQ(fields[0].toInt(), i - 1);
            }
        } else {
            auto acq = std::make_unique<AcquisitionVars>();
            SeriesHeader header;
            ASSERT_TRUE(ReadSeriesFile(out, *acq, &header).ok());
            EXPECT_EQ(acq->StoreCount, uint32_t(n));
            EXPECT_EQ(header.mode, SeriesMode::Word);
            EXPECT_EQ(bytes.count("\r\n"), 9 + n + 1);
        }
    }
}

TEST_F(CliTest, ParamsAndSetOnTheSimulator) {
    const Result params = Cli({"params", "sim", "--catalogue", Catalogue});
    EXPECT_EQ(params.code, 0) << params;
    const QStringList lines = params.out.split('\n');
    for (const char* line : {"mode=Рабочий", "[View]", "[Signalling]", "[Alarm]", "[Coefficient]",
                             "Kp=1.500", "Ki=0.250", "Kd=10.000", "[Setting]", "Уставка T=250",
                             "Уставка P=1000", "Время цикла=60"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << params;
    EXPECT_EQ(lines.first(), "mode=Рабочий");
    EXPECT_LT(lines.indexOf("[View]"), lines.indexOf("[Signalling]"));
    EXPECT_LT(lines.indexOf("[Alarm]"), lines.indexOf("[Coefficient]"));
    EXPECT_LT(lines.indexOf("[Coefficient]"), lines.indexOf("[Setting]"));
    EXPECT_TRUE(params.err.startsWith("W 01  02 06 01 00 01 02 03 04 05 55 ")) << params;

    const struct {
        const char* assignment;
        const char* printed;
        const char* wline;
    } writes[] = {
        {"Уставка T=1000", "Уставка T=1000", "W 02  AA 01 03 E8 00 00 00 7A 44 55 "},
        {"Ki=1.5", "Ki=1.500", "W 02  AA 00 00 02 02 00 00 C0 3F 55 "},
        {"mode=Наладочный", "mode=Наладочный", "W 02  02 AA 00 00 AA 00 00 00 00 55 "},
        // Mode names in any case, as --vars names.
        {"mode=наладочный", "mode=Наладочный", "W 02  02 AA 00 00 AA 00 00 00 00 55 "},
        // The largest single as it is written, whose nearest single is the largest.
        {"Kp=340282350000000000000000000000000000000",
         "Kp=340282346638528859811704183484516925440.000", "W 02  AA 00 00 00 01 FF FF 7F 7F 55 "},
    };
    for (const auto& w : writes) {
        const Result r =
            Cli({"set", "sim", "--catalogue", Catalogue, QString::fromUtf8(w.assignment)});
        EXPECT_EQ(r.code, 0) << r;
        EXPECT_EQ(r.out, QString::fromUtf8(w.printed) + '\n');
        EXPECT_TRUE(r.err.contains(w.wline)) << r;
    }
}

// Rows that share a label, a row labelled as the mode, and files that cannot
// decode the parameter report: nothing is guessed, every row can be named.
TEST_F(CliTest, SetReachesEveryRowAndParamsRefusesAWrongCatalogue) {
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString alike =
        write("alike.ini", "[Coefficient]\r\n1=Kp\r\n2=Kp\r\n[Setting]\r\n1=mode\r\n2=T\r\n"
                           "[Position]\r\npKo=13\r\npZa=25\r\n");
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 151 + 7) % 251);
    QByteArray packaged = ReadAll(Catalogue);
    packaged.replace("pKo=13", "pKo=-2");
    const struct {
        QStringList args;
        int code;
        const char* text; // in stdout when 0, else in stderr
    } cases[] = {
        {{"set", "sim", "--catalogue", alike, "Kp=1"},
         2,
         "\"Kp\" labels 2 rows (Coefficient[1], Coefficient[2])"},
        {{"set", "sim", "--catalogue", alike, "Coefficient[2]=2,5"}, 0, "Coefficient[2]=2.500"},
        {{"set", "sim", "--catalogue", alike, "Setting[1]=7"}, 0, "Setting[1]=7"},
        {{"set", "sim", "--catalogue", alike, "Setting[3]=7"}, 2, "Setting has rows 1 to 2"},
        {{"params", "sim", "--catalogue", write("noise.ini", noise)}, 1, "not a text file"},
        {{"params", "sim", "--catalogue", write("empty.ini", {})}, 1, "no parameter rows"},
        {{"params", "sim", "--catalogue", write("outside.ini", packaged)},
         1,
         "[Coefficient] row 1 lies outside the report's 63 data bytes (pKo=-2)"},
    };
    for (const auto& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r;
        EXPECT_TRUE((c.code == 0 ? r.out : r.err).contains(QString::fromUtf8(c.text)))
            << c.args.join(' ').toStdString() << "\n"
            << r;
    }
}

TEST_F(CliTest, ParamsFromAReplayAndItsFailures) {
    const QString replay = "replay:" + History({WordFrame(0), ParamReport()});
    const Result json = Cli({"params", replay, "--catalogue", Catalogue, "--json"});
    ASSERT_EQ(json.code, 0) << json;
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["mode"].toString(), "Рабочий");
    EXPECT_EQ(o["view"].toArray()[0].toObject()["value"].toInt(), 4660);
    EXPECT_EQ(o["signalling"].toArray()[0].toObject()["state"].toString(), "Вкл");
    EXPECT_EQ(o["alarm"].toArray()[0].toObject()["state"].toString(), "Нет");
    EXPECT_EQ(o["coefficient"].toArray()[0].toObject()["value"].toDouble(), 1.5);
    EXPECT_EQ(o["setting"].toArray()[0].toObject()["label"].toString(), "Уставка T");
    EXPECT_EQ(o["setting"].toArray()[0].toObject()["value"].toInt(), 250);
    // A coefficient as the device meant it, not the single's widened digits.
    QByteArray tenth = ParamReport();
    tenth.replace(14, 4, QByteArray::fromHex("CDCCCC3D"));
    const Result tenthJson = Cli(
        {"params", "replay:" + History({tenth}, "tenth.txt"), "--catalogue", Catalogue, "--json"});
    EXPECT_TRUE(tenthJson.out.contains("\"value\": 0.1\n")) << tenthJson;

    // A replay takes writes without acting on them: the value it reports
    // next is not the one written. `set` judges the first report read after
    // its write, so the replay is fed for as long as it runs.
    QProcess p;
    const int writer = OpenPipeWriter(p, {"set", "--catalogue", Catalogue, "Уставка T=300"});
    ASSERT_GE(writer, 0);
    ::fcntl(writer, F_SETFL, O_NONBLOCK);
    const QByteArray report = RLine(ParamReport()).toLatin1() + "\n";
    QDeadlineTimer cap(30000);
    do {
        // A full pipe (a command that stopped reading) skips a turn.
        [[maybe_unused]] const ssize_t n =
            ::write(writer, report.constData(), size_t(report.size()));
    } while (!p.waitForFinished(50) && !cap.hasExpired());
    const Result set = Finish(p, 30000);
    ::close(writer);
    EXPECT_EQ(set.code, 1) << set;
    EXPECT_EQ(set.out, "Уставка T=250\n");
    EXPECT_TRUE(set.err.contains("the device reports Уставка T=250 after the write of 300")) << set;

    const QString silent = "replay:" + History({WordFrame(0)}, "silent.txt");
    const Result timeout = Cli({"params", silent, "--catalogue", Catalogue, "--timeout", "0.5"});
    EXPECT_EQ(timeout.code, 1) << timeout;
    EXPECT_TRUE(timeout.err.contains("no parameter report for 0.5 s")) << timeout;
}

// A finished recording: the series file reads back whole, the CSV has its
// header and complete rows to its last line.
bool CompleteRecording(const QString& file, bool csv) {
    const QByteArray bytes = ReadAll(file);
    if (csv) {
        if (!bytes.startsWith("sample,") || !bytes.endsWith("\r\n")) return false;
        const QList<QByteArray> rows = bytes.chopped(2).split('\n');
        const qsizetype columns = rows[0].split(',').size();
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows[i].split(',').size() != columns || rows[i].split(',')[0].toLongLong() != i - 1)
                return false;
        return rows.size() > 1;
    }
    auto acq = std::make_unique<AcquisitionVars>();
    return ReadSeriesFile(file, *acq).ok() && acq->StoreCount > 0 &&
           bytes.count("\r\n") == 9 + qsizetype(acq->StoreCount) + 1;
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A silent device gives nothing to write: a good file stays, a new one is
// not created, and the run says so and fails.
TEST_F(CliTest, RecordOfNothingLeavesTheTargetAlone) {
    const QString replay = "replay:" + History({ParamReport()});
    for (const QString format : {"series", "csv"}) {
        SCOPED_TRACE(format.toStdString());
        const QString good = path("good." + format);
        const QString fresh = path("fresh." + format);
        const QByteArray old = "a good recording\r\n";
        {
            QFile f(good);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        for (const QString& out : {good, fresh}) {
            const Result r =
                Cli({"record", replay, "-o", out, "--format", format, "--timeout", "1"});
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(r.err.contains("no samples were received")) << r;
            EXPECT_FALSE(r.err.contains("written")) << r;
        }
        EXPECT_EQ(ReadAll(good), old);
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_FALSE(QFile::exists(good + ".part"));
    }
}

// A file size limit stands for a full disk: the write fails at the end (a
// series file) or on the way (a CSV recording); the good file stays as it
// was, the reason is given in words, and a CSV's whole rows stay in the .part.
TEST_F(CliTest, RecordBeyondTheFileSizeLimitKeepsTheGoodFile) {
    const QString replay = "replay:" + History(Frames(false, 2000));
    for (const QString format : {"series", "csv"}) {
        SCOPED_TRACE(format.toStdString());
        const QString good = path("good." + format);
        QByteArray old;
        for (int i = 0; old.size() < 100 * 1024; ++i)
            old += "good row " + QByteArray::number(i) + "\r\n";
        ASSERT_TRUE(WriteFile(good, old));
        QProcess p;
        LimitFileSize(p, 16 * 1024);
        StartCli(p, {"record", replay, "-o", good, "--format", format, "--samples", "10000"});
        const Result r = Finish(p, 30000);
        EXPECT_EQ(r.code, 1) << r;
        EXPECT_TRUE(r.err.contains("File too large")) << r;
        EXPECT_TRUE(r.err.contains("left as it was")) << r;
        EXPECT_EQ(ReadAll(good), old);
        QStringList left = Entries(dir.path()).filter(QRegularExpression("^good\\." + format));
        left.removeAll("good." + format);
        if (format == "csv" && left.removeAll("good.csv.part")) {
            const QByteArray part = ReadAll(good + ".part");
            EXPECT_TRUE(part.startsWith("sample,") && part.endsWith("\r\n"));
            EXPECT_LE(part.size(), 16 * 1024);
            for (const QByteArray& row : part.chopped(2).split('\n'))
                EXPECT_EQ(row.count(','), 8) << row.toStdString();
        }
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

// kill -9 the moment the series file's replacement is created: the good file
// is still there, whole. (Should the write win the race, the target is the
// new recording, complete; never a piece of either.)
TEST_F(CliTest, KillDuringTheSeriesWriteKeepsTheGoodFile) {
    const QString good = path("good.txt");
    ASSERT_EQ(
        Cli({"record", "replay:" + History(Frames(false, 40)), "-o", good, "--samples", "200"})
            .code,
        0);
    const QByteArray old = ReadAll(good);
    ASSERT_TRUE(CompleteRecording(good, false));

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE), 0);
    QProcess p;
    StartCli(p, {"record", "sim", "-o", good});
    const QString err = UntilSamples(p);
    ASSERT_TRUE(err.contains(SamplesCounted())) << err.toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    // Every sample of the run goes into one write of some megabytes; the kill
    // follows the creation of its file.
    bool created = false;
    for (int waited = 0; !created && waited < 300; ++waited) {
        pollfd pfd{watch, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len > 0 && QByteArray(e->name).startsWith("good.txt.")) created = true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(30000);
    ::close(watch);
    ASSERT_TRUE(created);
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    const QByteArray now = ReadAll(good);
    EXPECT_TRUE(now == old || CompleteRecording(good, false)) << now.size() << " bytes";
    if (now != old) std::cout << "the write finished before the kill\n";
}

// Waits until the process has taken `sig` off its pending signals, so that
// the same signal sent next is a second one, not merged with the first.
void AwaitDelivery(qint64 pid, int sig) {
    const QDeadlineTimer cap(10000);
    while (!cap.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("ShdPnd:");
        if (at < 0) return;
        const quint64 pending =
            text.mid(at + 7, text.indexOf('\n', at) - at - 7).trimmed().toULongLong(nullptr, 16);
        if ((pending & (1ULL << (sig - 1))) == 0) return;
        QThread::msleep(1);
    }
}

// SIGTERM and SIGHUP (a closed terminal) end a recording as Ctrl-C does, and
// the same signal again, the moment the first was taken, changes nothing:
// the stop command goes out, the target is the complete new recording, the
// summary says so and nothing is left beside it.
TEST_F(CliTest, SignalsEndARecordingWholeEvenTwice) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const QString format : {"series", "csv"}) {
            SCOPED_TRACE(strsignal(sig) + (" " + format.toStdString()));
            const QString good = path("good." + format);
            const QByteArray old = "a good recording\r\n";
            ASSERT_TRUE(WriteFile(good, old));
            QProcess p;
            StartCli(p, {"record", "sim", "-o", good, "--format", format, "--summary",
                         path("run.json")});
            const QString err = UntilSamples(p);
            ASSERT_TRUE(err.contains(SamplesCounted())) << err.toStdString();
            ::kill(pid_t(p.processId()), sig);
            AwaitDelivery(p.processId(), sig);
            ::kill(pid_t(p.processId()), sig);
            Result r = Finish(p, 30000);
            r.err.prepend(err);
            EXPECT_EQ(r.code, 0) << r;
            EXPECT_TRUE(CompleteRecording(good, format == "csv")) << r;
            EXPECT_TRUE(r.err.contains("\nW 01  00 06 ")) << r;
            EXPECT_TRUE(r.err.contains("interrupted again while")) << r;
            EXPECT_EQ(
                QJsonDocument::fromJson(ReadAll(path("run.json"))).object()["exit"].toString(),
                "interrupted");
            EXPECT_EQ(Entries(dir.path()).filter("good." + format), QStringList{"good." + format});
        }
    }
}

} // namespace
