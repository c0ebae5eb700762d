#pragma once
// What a run of record or listen came to, as JSON for scripts (--summary):
//
//   {"command":"record","device":"sim:","start":"2026-...Z","end":"...Z",
//    "seconds":2.001,"reports":480,"samples":2400,"lost":3,"short":0,
//    "gaps":[{"time":0.512345,"lost":3,"sample":1200}],
//    "exit":"deadline","exit_code":0,"transport":"usb"}
//
// (keys in alphabetical order). Times of gaps, "first_report" and "last_report" are seconds from
// the start of reception (a CSV's time column counts from its first row); start and end are the
// wall clock in UTC, and
// "seconds" the run's length between them. "samples" and a gap's "sample" (the
// first sample after it) belong to record; listen gives "report", the number of reports received
// before the gap, instead. Only the first ListedGaps gaps are listed, so that a
// stream that loses reports all the time keeps memory and file small;
// "gap_count" counts them all. listen adds "printed", the R-lines it printed.
// A run that fails says why in "error".

#include "common/core/ReportTime.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {
class Session;
}

namespace korvalen::cli {

class Args;

struct RunGap {
    ReportTime time{0}; // by the report clock
    uint64_t lost = 0;
    uint64_t position = 0; // samples (record) or reports (listen) before it
};

class RunSummary {
public:
    RunSummary(QString command, QString device);

    // The report clock's reading and the wall clock's at the same moment.
    void Start(ReportTime origin, QDateTime wall);
    ReportTime Origin() const { return origin_; }
    void Finish();

    static constexpr size_t ListedGaps = 1000;
    // `at` by the report clock, as the gap receiver has it.
    void AddGap(ReportTime at, uint64_t lost, uint64_t position);
    // The first ListedGaps gaps, and how many there were in all.
    const std::vector<RunGap>& Gaps() const { return gaps_; }
    uint64_t GapCount() const { return gapCount_; }

    uint64_t reports = 0;
    std::optional<uint64_t> samples;
    std::optional<uint64_t> printed;
    uint64_t lost = 0;
    uint64_t shortReports = 0;
    QString output;
    // How the reports came in ("usb", "hidraw"); not said when empty.
    QString transport;
    QString exitReason;
    int exitCode = 0;
    // When the first and the last report came, by the report clock; unset
    // when none came. The data's own length, where "seconds" is the run's.
    std::optional<ReportTime> firstReport, lastReport;
    // listen --stats: how the reports arrived.
    std::optional<QJsonObject> timing;
    // record --trigger: each trigger's sample and time.
    std::optional<QJsonArray> triggers;

    // The session's counts and the report times its reception kept over
    // the run: every command says the same of the same reports.
    void TakeSession(const Session& session);

    QByteArray Json() const;
    // Writes Json() to path through the safe writer: whole or not at all, a
    // device or a pipe in place; the system's reason when not.
    QString Write(const QString& path) const;
    // The run's end: sets the exit code and reason (and the message of a
    // failure) and writes the summary to path (nothing when empty). Returns
    // code, or the failure status with a message when the summary cannot be
    // written.
    int Conclude(int code, const char* reason, const QString& path);

    // Whether a run of this process concluded its summary (written or not).
    static bool Concluded();
    // The summary of a command that ended before its run concluded one (an
    // unknown device, a replay without R-lines, a usage error): --summary
    // is written whatever the exit. Returns code, or the failure status
    // when the summary cannot be written.
    static int ConcludeEarlyEnd(const QString& command, const Args& args, const QDateTime& started,
                                int code);

private:
    QString command_;
    QString device_;
    ReportTime origin_{0};
    QDateTime startWall_;
    QDateTime endWall_;
    std::vector<RunGap> gaps_;
    uint64_t gapCount_ = 0;
    QString error_;
};

} // namespace korvalen::cli
