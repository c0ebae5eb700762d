// korvalen-cli's spectrum and triggered recording as a script sees them:
// the built program over files of known signals and the simulator.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

struct Result {
    int code = -1;
    QByteArray out;
    QString err;
};

Result Cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KORVALEN_CLI), args);
    // A command that hangs fails the test rather than the whole run.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "korvalen-cli did not end within 60 s";
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

QJsonObject Json(const Result& r) {
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject Channel(const QJsonObject& o, int c) {
    return o["channels"].toArray().at(c - 1).toObject();
}

constexpr double Pi = std::numbers::pi;

class AnalysisCliTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // The program's CSV with times: reports of five rows at 200 a second,
    // value(c, n) for channel c at row n; `lost` reports before row lostAt.
    QString Csv(int rows, const std::function<int(int, int)>& value, int lostAt = -1,
                int lost = 0) {
        QByteArray text = "sample,\"U, В\",I,C3,C4,C5,C6,time,lost\r\n";
        for (int n = 0; n < rows; ++n) {
            text += QByteArray::number(n);
            for (int c = 1; c <= 6; ++c)
                text += ',' + QByteArray::number(value(c, n));
            text += ',' + QByteArray::number((n / 5) * 0.005, 'f', 6) + ',' +
                    QByteArray::number(n == lostAt ? lost : 0) + "\r\n";
        }
        QFile f(path("in.csv"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(AnalysisCliTest, SpectrumOfAFileFindsItsKnownPeaks) {
    // Channel 1: a sine of 1000 at 73.37 Hz, between two bins; channel 2: a
    // square of ±1000 at 1000/64 Hz, odd harmonics 4A/(π n).
    const QString csv = Csv(8192, [](int c, int n) {
        if (c == 1) return int(std::lround(2048 + 1000 * std::sin(2 * Pi * 73.37 * n / 1000)));
        if (c == 2) return n % 64 < 32 ? 3048 : 1048;
        return 100;
    });
    const Result r =
        Cli({"spectrum", csv, "--length", "4096", "--window", "flattop", "--json", "--peaks", "3"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = Json(r);
    EXPECT_NEAR(o["sample_rate_hz"].toDouble(), 1000, 1);
    EXPECT_EQ(o["sample_rate_source"].toString(), "file");
    EXPECT_EQ(o["spectra"].toInt(), 2);
    EXPECT_EQ(o["skipped_for_losses"].toInt(), 0);
    ASSERT_EQ(o["channels"].toArray().size(), 6);
    EXPECT_EQ(Channel(o, 1)["name"].toString(), "U, В");
    const QJsonObject sine = Channel(o, 1)["peaks"].toArray().at(0).toObject();
    EXPECT_NEAR(sine["hz"].toDouble(), 73.37 * o["sample_rate_hz"].toDouble() / 1000, 0.02);
    EXPECT_NEAR(sine["level"].toDouble(), 1000, 5);
    const QJsonArray square = Channel(o, 2)["peaks"].toArray();
    ASSERT_EQ(square.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int h = 2 * i + 1;
        EXPECT_NEAR(square[i].toObject()["hz"].toDouble(), h * o["sample_rate_hz"].toDouble() / 64,
                    0.05);
        EXPECT_NEAR(square[i].toObject()["level"].toDouble(), 4000 / (64 * std::sin(Pi * h / 64)),
                    10)
            << "harmonic " << h;
    }

    // The CSV: a header and one row per bin, 0 Hz to half the rate.
    const Result table = Cli({"spectrum", csv, "--length", "1024", "--rate", "1000"});
    ASSERT_EQ(table.code, 0) << table.err.toStdString();
    const QList<QByteArray> lines = table.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1 + 513);
    EXPECT_EQ(lines[0].trimmed(), "hz,\"U, В\",I,C3,C4,C5,C6");
    EXPECT_TRUE(lines[1].startsWith("0,")) << lines[1].constData();
    EXPECT_TRUE(lines[513].startsWith("500,")) << lines[513].constData();
}

TEST_F(AnalysisCliTest, SpectrumLeavesOutRunsThatSpanLostReports) {
    // 3 runs of 1024; reports lost in the middle of the second.
    const QString csv = Csv(
        3 * 1024, [](int, int n) { return n % 2 ? 100 : 0; }, 1500, 2);
    const Result r = Cli({"spectrum", csv, "--length", "1024", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Json(r)["skipped_for_losses"].toInt(), 1);
    // Two whole runs: the first, and the one from the loss on.
    EXPECT_EQ(Json(r)["spectra"].toInt(), 2);
    EXPECT_TRUE(r.err.contains("1 run left out")) << r.err.toStdString();
}

TEST_F(AnalysisCliTest, SpectrumOfTheSimulatorUsesTheMeasuredRateWhenTheClockIsWrong) {
    // The simulator paced at 2000 reports/s whatever the 1 ms clock asked for:
    // 10000 samples a second, and its 250-sample sine at 40 Hz, not 4.
    const Result r = Cli({"spectrum", "sim", "--sim-rate", "2000", "--seconds", "2", "--length",
                          "4096", "--json", "--peaks", "1"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = Json(r);
    EXPECT_EQ(o["sample_rate_source"].toString(), "measured");
    EXPECT_EQ(o["clock_hz"].toDouble(), 1000);
    EXPECT_NEAR(o["sample_rate_hz"].toDouble(), 10000, 200);
    EXPECT_NEAR(Channel(o, 1)["peaks"].toArray().at(0).toObject()["hz"].toDouble(), 40, 0.8);
    EXPECT_TRUE(r.err.contains("not the clock's 1000")) << r.err.toStdString();

    // Paced by its clock, the clock names the frequencies.
    const Result paced =
        Cli({"spectrum", "sim", "--seconds", "2.5", "--length", "2048", "--json", "-q"});
    ASSERT_EQ(paced.code, 0) << paced.err.toStdString();
    EXPECT_EQ(Json(paced)["sample_rate_source"].toString(), "clock");
    EXPECT_EQ(Json(paced)["sample_rate_hz"].toDouble(), 1000);
}

TEST_F(AnalysisCliTest, Refusals) {
    const QString csv = Csv(300, [](int, int) { return 1; });
    QFile series(path("s.txt"));
    ASSERT_TRUE(series.open(QIODevice::WriteOnly));
    series.write("15.12.2026  10:00:00\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nMode=6\r\n1\r\n"
                 "1 2 3 4 5 6\r\n1 2 3 4 5 6\r\n");
    series.close();
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"spectrum", csv, "--length", "1000"}, 2, "power of two"},
        {{"spectrum", csv, "--length", "128"}, 2, "256"},
        {{"spectrum", csv, "--window", "kaiser"}, 2, "--window"},
        {{"spectrum", csv, "--average", "median"}, 2, "--average"},
        {{"spectrum", csv, "--rate", "0"}, 2, "--rate"},
        {{"spectrum", csv, "--length", "512"}, 1, "too few samples"},
        {{"spectrum", path("s.txt"), "--length", "256"}, 1, "--rate"},
        {{"record", "sim", "--trigger", "9>1", "-o", path("x")}, 2, "channels are 1 to 6"},
        {{"record", "sim", "--trigger", "1>1", "--layout", "8", "-o", path("x")}, 2, "16-bit"},
        {{"record", "sim", "--trigger", "1>1", "--count", "2000", "--post", "1000", "-o",
          path("x")},
         2,
         "--format csv"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

namespace {

// A saved history of 16-bit stream frames: channel c of sample n is
// value(c, n); a W-line first, as the window saves it.
QString History(const QString& file, int samples, const std::function<int(int, int)>& value) {
    QByteArray text = "W 01  01 06 01 00 01 02 03 04 05 55 \r\n";
    for (int first = 0; first < samples; first += 5) {
        QByteArray line = "R 03  00 ";
        for (int c = 1; c <= 6; ++c)
            for (int s = 0; s < 5; ++s) {
                const int v = value(c, first + s);
                line += QByteArray::number(v >> 8, 16).rightJustified(2, '0').toUpper() + ' ' +
                        QByteArray::number(v & 0xFF, 16).rightJustified(2, '0').toUpper() + ' ';
            }
        text += line + "\r\n";
    }
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

} // namespace

TEST_F(AnalysisCliTest, TriggeredRecordCapturesTheEventWithWhatCameBefore) {
    // Noise of ±60 around 1000 on channel 2, and at sample 7777 one pulse to
    // 3000 for 20 samples; the noise itself never comes near the level.
    const auto value = [](int c, int n) {
        if (c == 2 && n >= 7777 && n < 7797) return 3000;
        return 1000 + int((uint32_t(n) * 2654435761u + uint32_t(c) * 40503u) % 121) - 60;
    };
    const QString replay = "replay:" + History(path("h.txt"), 12000, value);
    const Result r = Cli({"record", replay, "--replay-rate", "20000", "--trigger", "2>2000",
                          "--pre", "30", "--post", "20", "--hysteresis", "100", "--format", "csv",
                          "-o", path("t.csv"), "--summary", path("t.json"), "-q"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile csv(path("t.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1 + 50);
    for (int i = 0; i < 50; ++i) {
        const QList<QByteArray> f = lines[1 + i].trimmed().split(',');
        const int n = 7777 - 30 + i;
        ASSERT_EQ(f[0].toInt(), n) << "row " << i;
        for (int c = 1; c <= 6; ++c)
            ASSERT_EQ(f[c].toInt(), value(c, n)) << "row " << i << " channel " << c;
    }
    QFile summary(path("t.json"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QJsonArray triggers = QJsonDocument::fromJson(summary.readAll())["triggers"].toArray();
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_EQ(triggers[0].toObject()["sample"].toInt(), 7777);
    EXPECT_GT(triggers[0].toObject()["time"].toDouble(), 0);

    // Two asked for, one came: the one is written, the run fails. A
    // series file holds the capture's rows, then the store's extra row.
    const Result two =
        Cli({"record", replay, "--replay-rate", "20000", "--trigger", "2>2000", "--count", "2",
             "--pre", "30", "--post", "20", "-o", path("t.txt"), "-q"});
    EXPECT_EQ(two.code, 1);
    EXPECT_TRUE(two.err.contains("only 1 of the 2")) << two.err.toStdString();
    QFile series(path("t.txt"));
    ASSERT_TRUE(series.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = series.readAll().split('\n');
    EXPECT_EQ(rows[8].trimmed(), "50");
    EXPECT_EQ(rows[9 + 30].simplified().split(' ')[1].toInt(), 3000);

    // A falling trigger that nothing crosses: nothing is written.
    const Result none = Cli({"record", replay, "--replay-rate", "20000", "--trigger", "1<10", "-o",
                             path("n.csv"), "--format", "csv", "-q"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("no trigger")) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("n.csv")));
}
