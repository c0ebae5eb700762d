#pragma once
// What a run of record or listen came to, as JSON for scripts (--summary):
//
//   {"command":"record","device":"sim:","start":"2026-...Z","end":"...Z",
//    "seconds":2.001,"reports":480,"samples":2400,"lost":3,"short":0,
//    "gaps":[{"time":0.512345,"lost":3,"sample":1200}],
//    "exit":"deadline","exit_code":0}
//
// (keys in alphabetical order). Times of gaps, "first_report" and "last_report" are seconds from
// the start of reception (a CSV's time column counts from its first row); start and end are the
// wall clock in UTC, and
// "seconds" the run's length between them. "samples" and a gap's "sample" (the
// first sample after it) belong to record; listen gives "report", the number of reports received
// before the gap, instead.

#include "common/core/ReportTime.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {
class Session;
}

namespace korvalen::cli {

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

    // `at` by the report clock, as the gap receiver has it.
    void AddGap(ReportTime at, uint64_t lost, uint64_t position);
    const std::vector<RunGap>& Gaps() const { return gaps_; }

    uint64_t reports = 0;
    std::optional<uint64_t> samples;
    uint64_t lost = 0;
    uint64_t shortReports = 0;
    QString output;
    QString exitReason;
    int exitCode = 0;
    // When the first and the last report came, by the report clock; unset
    // when none came. The data's own length, where "seconds" is the run's.
    std::optional<ReportTime> firstReport, lastReport;
    // listen --stats: how the reports arrived.
    std::optional<QJsonObject> timing;

    // The session's counts and the report times its reception kept over
    // the run: every command says the same of the same reports.
    void TakeSession(const Session& session);

    QByteArray Json() const;
    // Writes Json() to path whole or not at all; the system's reason when not.
    QString Write(const QString& path) const;
    // The run's end: sets the exit code and reason and writes the summary to
    // path (nothing when empty). Returns code, or the failure status with a
    // message when the summary cannot be written.
    int Conclude(int code, const char* reason, const QString& path);

private:
    QString command_;
    QString device_;
    ReportTime origin_{0};
    QDateTime startWall_;
    QDateTime endWall_;
    std::vector<RunGap> gaps_;
};

} // namespace korvalen::cli
