/*
 * Gathers the figures of one run and turns them into the JSON summary. Start has to come before
 * Json, since gap and report times are given relative to its origin, and Finish before Conclude,
 * since the length is taken between the two wall clock readings. Conclude fixes the code, the
 * reason and the error before it writes, so that the file holds them. A flag shared by the whole
 * process tells ConcludeEarlyEnd whether a run has already concluded, in which case it adds
 * nothing.
 */
#include "cli/RunSummary.h"

#include "cli/Commands.h"
#include "cli/JsonNumbers.h"

#include "common/core/SafeFile.h"
#include "reception/engine/Reception.h"
#include "session/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace korvalen::cli {

namespace {

// Microseconds are what the stamps resolve in files; more digits would only
// show the double's noise.
double Seconds(ReportTime t) {
    return Rounded(std::chrono::duration<double>(t).count(), 6);
}

QString Utc(const QDateTime& t) {
    // Converted first, so that the text ends in Z whatever zone t is in.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

bool concluded = false;

} // namespace

RunSummary::RunSummary(QString command, QString device)
    : command_(std::move(command)), device_(std::move(device)) {}

void RunSummary::Start(ReportTime origin, QDateTime wall) {
    origin_ = origin;
    startWall_ = std::move(wall);
}

void RunSummary::Finish() {
    endWall_ = QDateTime::currentDateTimeUtc();
}

// Replaces the totals rather than adding to them. The gap list is left alone: it grows through
// AddGap only.
void RunSummary::TakeSession(const Session& session) {
    const RunCounts counts = session.Counts();
    reports = counts.reports;
    lost = counts.lost;
    shortReports = counts.shortReports;
    firstReport = session.reception().Timing().First();
    lastReport = session.reception().Timing().Last();
}

void RunSummary::AddGap(ReportTime at, uint64_t lostHere, uint64_t position) {
    ++gapCount_;
    // The count goes on when the list is full: 1500 gaps give 1000 entries and a gap_count of
    // 1500.
    if (gaps_.size() < ListedGaps) gaps_.push_back({at, lostHere, position});
}

QByteArray RunSummary::Json() const {
    // Whether samples is set, even to 0, decides if a gap's position is called "sample" or
    // "report".
    const bool bySample = samples.has_value();
    QJsonObject o;
    o.insert(QStringLiteral("command"), command_);
    o.insert(QStringLiteral("device"), device_);
    if (!output.isEmpty()) o.insert(QStringLiteral("output"), output);
    o.insert(QStringLiteral("start"), Utc(startWall_));
    o.insert(QStringLiteral("end"), Utc(endWall_));
    // Divided as a double to keep the fraction: 2001 ms gives 2.001.
    o.insert(QStringLiteral("seconds"), startWall_.msecsTo(endWall_) / 1000.0);
    // Counts stay below 2^53, where a JSON number is still exact.
    o.insert(QStringLiteral("reports"), double(reports));
    if (bySample) o.insert(QStringLiteral("samples"), double(*samples));
    if (printed) o.insert(QStringLiteral("printed"), double(*printed));
    o.insert(QStringLiteral("lost"), double(lost));
    o.insert(QStringLiteral("short"), double(shortReports));
    // With no report the key is left out, not written as null.
    if (firstReport) o.insert(QStringLiteral("first_report"), Seconds(*firstReport - origin_));
    if (lastReport) o.insert(QStringLiteral("last_report"), Seconds(*lastReport - origin_));
    if (timing) o.insert(QStringLiteral("timing"), *timing);
    if (triggers) o.insert(QStringLiteral("triggers"), *triggers);
    if (!transport.isEmpty()) o.insert(QStringLiteral("transport"), transport);
    QJsonArray gaps;
    for (const RunGap& g : gaps_) {
        QJsonObject j;
        j.insert(QStringLiteral("time"), Seconds(g.time - origin_));
        j.insert(QStringLiteral("lost"), double(g.lost));
        j.insert(bySample ? QStringLiteral("sample") : QStringLiteral("report"),
                 double(g.position));
        gaps.append(j);
    }
    // Written even when empty, so a script can read the array without testing for the key.
    o.insert(QStringLiteral("gaps"), gaps);
    o.insert(QStringLiteral("gap_count"), double(gapCount_));
    if (!error_.isEmpty()) o.insert(QStringLiteral("error"), error_);
    o.insert(QStringLiteral("exit"), exitReason);
    o.insert(QStringLiteral("exit_code"), exitCode);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QString RunSummary::Write(const QString& path) const {
    SafeFile file(path);
    // The chain stops at the first step that fails, and the reason is read after it. An empty
    // string means success, which is what Conclude tests.
    if (file.Open() && file.Write(Json()) && file.Commit()) return {};
    // The tool speaks English; the safe writer's own words are the window's.
    return LibcErrorText(file.Error());
}

int RunSummary::Conclude(int code, const char* reason, const QString& path) {
    // Set before the write, so that ConcludeEarlyEnd does not try again after a summary that could
    // not be written.
    concluded = true;
    exitCode = code;
    exitReason = QLatin1String(reason);
    // Read before the write, whose own Failure below would become the last message. The run's
    // message must therefore be out before Conclude is called.
    if (code != ExitOk) error_ = LastFailure();
    if (path.isEmpty()) return code;
    // A summary that cannot be written turns even a successful run into a failure.
    if (const QString e = Write(path); !e.isEmpty())
        return Failure(QStringLiteral("cannot write %1: %2").arg(path, e));
    return code;
}

bool RunSummary::Concluded() {
    return concluded;
}

int RunSummary::ConcludeEarlyEnd(const QString& command, const Args& args, const QDateTime& started,
                                 int code) {
    const QString path = args.Value(QStringLiteral("summary"));
    if (path.isEmpty() || concluded) return code;
    // With no device given, value(0) is an empty string and the key is still written.
    RunSummary summary(command, args.Positional().value(0));
    summary.startWall_ = started;
    summary.Finish();
    // The same keys as a run's, so that a script reads every summary alike.
    if (args.Has(QStringLiteral("output"))) {
        summary.output = args.Value(QStringLiteral("output"));
        summary.samples = 0;
    }
    return summary.Conclude(code,
                            code == ExitUsage ? "usage"
                            : code == ExitOk  ? "done"
                                              : "failed",
                            path);
}

} // namespace korvalen::cli
