// korvalen-cli as a script sees it: the built program run against the
// simulated device and replayed histories, its output, files and exit codes.

#include "acquisition/core/SeriesFile.h"
#include "acquisition/engine/Acquisition.h"
#include "device/core/HistoryLines.h"

#include <QDateTime>
#include <QDeadlineTimer>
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
#include <sys/stat.h>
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
    if (!p.waitForFinished(timeoutMs)) {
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

class CliTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // Starts `command replay:PIPE args...` on a new named pipe and returns
    // the pipe's write end once the command has opened it (-1 when the
    // command ended first).
    int OpenPipeWriter(QProcess& p, QStringList args) {
        const QString fifo = path("pipe");
        if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) return -1;
        args.insert(1, "replay:" + fifo);
        StartCli(p, args);
        // A write end opens without waiting only once there is a reader.
        for (;;) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                return fd;
            }
            if (p.waitForFinished(10)) return -1;
        }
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

TEST_F(CliTest, ListAndInfo) {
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

TEST_F(CliTest, ListenPrintsTheRLinesInOrder) {
    const std::vector<QByteArray> reports = Frames(false, 12);
    const QString replay = "replay:" + History(reports);
    const Result r = Cli({"listen", replay, "--count", "10", "--replay-rate", "2000"});
    EXPECT_EQ(r.code, 0) << r;
    QStringList want;
    for (int i = 0; i < 10; ++i)
        want << RLine(reports[size_t(i)]);
    EXPECT_EQ(r.out, want.join('\n') + '\n');

    // A device gone quiet ends a listen that asked for a time limit on silence.
    const Result quiet = Cli(
        {"listen", "replay:" + History({WordFrame(0)}, "one.txt"), "--follow", "--timeout", "0.3"});
    EXPECT_EQ(quiet.code, 1) << quiet;
    EXPECT_TRUE(quiet.err.contains("stopped answering")) << quiet;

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
        EXPECT_EQ(record.code, 0) << record;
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
    f.write(line80 + QByteArray("AB ").repeated(15) + "\n");
    f.close();
    const Result cut = Cli({"listen", "replay:" + longFile});
    EXPECT_EQ(cut.code, 0) << cut;
    EXPECT_EQ(cut.out.toLatin1(), line80 + '\n');
    EXPECT_TRUE(cut.err.contains("1 R-line longer than the device's report, cut to 64 data bytes"))
        << cut;
}

// Reports lost while listen cannot keep up (here: nobody reads its output,
// so its reader fills the ring) are said and counted, and what was printed
// and what was lost add up to what was sent.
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
    const qint64 printed = r.out.count('\n');
    EXPECT_EQ(m.captured(1).toLongLong(), printed);
    EXPECT_GT(m.captured(2).toLongLong(), 0);
    EXPECT_EQ(printed + m.captured(2).toLongLong(), Blocks * PerBlock);
    EXPECT_TRUE(r.err.contains("lost so far")) << r.err.toStdString();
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
        SeriesTitles titles;
        titles[1] = QStringLiteral("Синус");
        titles[3] = QStringLiteral("Синус+Шум");
        titles[4] = QStringLiteral("Шум");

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

        QStringList want{"sample,1,2,3,4,5,6"};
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
        EXPECT_EQ(QString::fromLatin1(ReadAll(out)), want.join("\r\n") + "\r\n");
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

TEST_F(CliTest, RecordFromASilentDeviceEndsWithTheFileWritten) {
    const QString out = path("silent.txt");
    // The silence is counted from the start, so the limit must leave the
    // single frame time to arrive on a machine that is slow to schedule it.
    const Result r =
        Cli({"record", "replay:" + History({WordFrame(0)}), "-o", out, "--timeout", "10"});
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
                ASSERT_EQ(fields.size(), 7) << rows[i].toStdString();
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
        {{"params", "sim", "--catalogue", write("noise.ini", noise)}, 1, "no parameter rows"},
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
    // `set` judges the first report read after its write, so the replay must
    // still be sending when the write goes out, however late that is: ten
    // seconds of parameter reports, of which a run takes a few.
    std::vector<QByteArray> reports{WordFrame(0)};
    reports.insert(reports.end(), 200, ParamReport());
    const QString replay = "replay:" + History(reports);
    const QStringList slowly{"--replay-rate", "20"};
    const Result json =
        Cli(QStringList{"params", replay, "--catalogue", Catalogue, "--json"} + slowly);
    ASSERT_EQ(json.code, 0) << json;
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o["mode"].toString(), "Рабочий");
    EXPECT_EQ(o["view"].toArray()[0].toObject()["value"].toInt(), 4660);
    EXPECT_EQ(o["signalling"].toArray()[0].toObject()["state"].toString(), "Вкл");
    EXPECT_EQ(o["alarm"].toArray()[0].toObject()["state"].toString(), "Нет");
    EXPECT_EQ(o["coefficient"].toArray()[0].toObject()["value"].toDouble(), 1.5);
    EXPECT_EQ(o["setting"].toArray()[0].toObject()["label"].toString(), "Уставка T");
    EXPECT_EQ(o["setting"].toArray()[0].toObject()["value"].toInt(), 250);

    // A replay takes writes without acting on them: the value it reports
    // next is not the one written.
    const Result set =
        Cli(QStringList{"set", replay, "--catalogue", Catalogue, "Уставка T=300"} + slowly);
    EXPECT_EQ(set.code, 1) << set;
    EXPECT_EQ(set.out, "Уставка T=250\n");
    EXPECT_TRUE(set.err.contains("the device reports Уставка T=250 after the write of 300")) << set;

    const QString silent = "replay:" + History({WordFrame(0)}, "silent.txt");
    const Result timeout = Cli({"params", silent, "--catalogue", Catalogue, "--timeout", "0.5"});
    EXPECT_EQ(timeout.code, 1) << timeout;
    EXPECT_TRUE(timeout.err.contains("no parameter report for 0.5 s")) << timeout;
}

} // namespace
