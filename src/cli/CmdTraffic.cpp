// listen and send: received reports as R-lines, one output report as its
// W-line, in the history's own format.

#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "cli/RunSummary.h"
#include "cli/TimingText.h"
#include "control/core/ReportFrame.h"
#include "device/backend/ReplayDevice.h"
#include "device/core/HistoryLines.h"
#include "device/core/HistoryModel.h"

#include <QElapsedTimer>
#include <cerrno>

namespace korvalen::cli {

namespace {

// Printed lines are let go from the history once this many are held: a
// listen of hours must not keep every line.
constexpr int KeepPrintedLines = 100000;

} // namespace

int RunListen(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("listen");
    QString error;
    const auto count = args.Integer(QStringLiteral("count"), 0, 1, LLONG_MAX, error);
    const auto seconds = args.Seconds(QStringLiteral("seconds"), 0, error);
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 0, error);
    if (!count || !seconds || !timeout) return UsageError(cmd, error);
    std::optional<ModeSwitches> command;
    if (args.Has(QStringLiteral("request"))) {
        const QString r = args.Value(QStringLiteral("request"));
        ModeSwitches s;
        s.rdgr = r == QLatin1String("data") || r == QLatin1String("both");
        s.rdpar = r == QLatin1String("params") || r == QLatin1String("both");
        if (!s.rdgr && !s.rdpar)
            return UsageError(cmd,
                              QStringLiteral("--request: data, params or both, not \"%1\"").arg(r));
        command = s;
    }
    // The stream's shape is part of the mode command that asks for it.
    const bool shaped = args.Has(QStringLiteral("layout")) || args.Has(QStringLiteral("vars"));
    if (shaped && !(command && command->rdgr))
        return UsageError(cmd, QStringLiteral("--layout and --vars choose the stream that "
                                              "--request data (or both) asks for"));
    const QString layout = args.Value(QStringLiteral("layout"), QStringLiteral("16"));
    if (layout != QLatin1String("16") && layout != QLatin1String("8"))
        return UsageError(cmd, QStringLiteral("--layout: 16 or 8, not \"%1\"").arg(layout));
    ChannelChoice choice;
    if (args.Has(QStringLiteral("vars"))) {
        std::optional<Catalogue> catalogue;
        if (!NamingCatalogue(args, catalogue, error)) return Failure(error);
        if (!ParseVars(args.Value(QStringLiteral("vars")), catalogue, choice, error))
            return UsageError(cmd, error);
    }
    const bool follow = args.Has(QStringLiteral("follow"));
    if (follow && !args.Positional().at(0).startsWith(QLatin1String("replay:")))
        return UsageError(cmd, QStringLiteral("--follow is for replay:FILE"));

    int exitCode = ExitOk;
    auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;
    if (d->device->GetCaps().InputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no input reports"));

    const QString summaryPath = args.Value(QStringLiteral("summary"));
    RunSummary summary(cmd, d->device->Path());
    Link link(d->device);
    Session& session = link.session();
    // The decoder reads the stream in the layout asked for, so that a
    // report too short for it is counted as record counts it.
    session.SetByteLayout(layout == QLatin1String("8"));
    if (command) command = session.Command(command->rdgr, command->rdpar);
    for (int k = 1; k <= ChannelCount; ++k)
        if (choice.item[k]) link.control().SetChannelVariable(k, *choice.item[k]);
    Loop loop;
    const auto received = [&] { return qint64(session.Counts().reports); };
    long long printed = 0;
    const bool stats = args.Has(QStringLiteral("stats"));
    // Where reports went missing, an L-line as in the window's saved
    // history, so that a replay of the output loses them again.
    const bool lossLines = !args.Has(QStringLiteral("r-lines-only"));
    QObject::connect(&session, &Session::Received, [&](const uint8_t*, int, ReportTime) {
        loop.Touch();
        if (*count > 0 && received() >= *count) loop.Finish(Loop::End::Done);
    });
    QObject::connect(&session, &Session::Gap, [&](uint64_t lost, ReportTime time) {
        summary.AddGap(time, lost, uint64_t(received()));
    });
    link.reception().SetShowLines(true);
    const auto finish = [&](int code, const char* reason) {
        summary.Finish();
        summary.TakeSession(session);
        summary.printed = uint64_t(printed);
        if (stats) {
            // Reception keeps the figures of every report and gap it hands on.
            const ReceptionTiming& timing = link.reception().Timing();
            const ReceptionTiming::Figures figures = timing.Result();
            for (const QString& line : TimingLines(figures, timing.PauseThreshold()))
                ErrRaw(line + QLatin1Char('\n'));
            summary.timing = TimingJson(figures, timing.PauseThreshold());
        }
        return summary.Conclude(code, reason, summaryPath);
    };

    HistoryModel* history = link.session().History();
    int next = 0;
    bool outputClosed = false;
    // Lost reports are said as they happen, at most once a second.
    uint64_t lostSaid = 0;
    QElapsedTimer sinceLossNote;
    const auto drain = [&] {
        for (; next < history->LineCount(); ++next) {
            // W-lines have gone to stderr as they were written.
            const LineKind kind = history->KindAt(next);
            if (kind == LineKind::Write || (kind == LineKind::Lost && !lossLines)) continue;
            if (outputClosed || (*count > 0 && printed >= *count)) continue;
            if (kind == LineKind::Read) ++printed;
            outputClosed = !OutLine(history->LineText(next));
        }
        outputClosed = outputClosed || !FlushOut();
        if (outputClosed) loop.Finish(Loop::End::OutputClosed);
        if (next >= KeepPrintedLines) {
            history->Clear();
            next = 0;
        }
        // A replay ends at the end of its input, every report of it handled.
        if (d->replay && !follow && d->replay->Ended()) loop.Finish(Loop::End::Done);
        const uint64_t lost = link.reception().Lost();
        if (lost > lostSaid && (!sinceLossNote.isValid() || sinceLossNote.elapsed() >= 1000)) {
            Message(QStringLiteral("listen: %1 lost so far")
                        .arg(Counted(qint64(lost), QStringLiteral("report"))));
            lostSaid = lost;
            sinceLossNote.start();
        }
    };
    loop.Every(20, drain);
    if (*seconds > 0) loop.SetDeadline(*seconds);
    if (*timeout > 0) loop.SetSilenceLimit(*timeout);

    if (!command && !d->replay)
        Note(QStringLiteral("listen: nothing requested, so only what %1 sends of its own accord "
                            "is printed; --request data, params or both asks for reports")
                 .arg(args.Positional().at(0)));
    GuardTheEnd();
    const bool commandTaken = link.Start(command);
    summary.transport = d->device->TransportName();
    summary.Start(link.reception().StartTime(), link.reception().StartWallTime());
    if (!commandTaken) {
        drain();
        return finish(ModeCommandRefused(), "refused");
    }
    const Loop::End end = loop.Run();
    const double active = loop.SinceFirstTouch();
    link.Stop();
    drain();
    // With --count, reports that came before the stop took effect are
    // received (and in the summary and the statistics) but not printed.
    Message(QStringLiteral("listen: %1 in %2, %3 lost")
                .arg(printed == received() ? Counted(received(), QStringLiteral("report"))
                                           : QStringLiteral("%1 printed of %2 received")
                                                 .arg(Counted(printed, QStringLiteral("report")))
                                                 .arg(received()),
                     Duration(active, double(received())),
                     Counted(qint64(link.reception().Lost()), QStringLiteral("report"))));
    SayReplayCounts(*d);
    if (d->replay && d->replay->Ended() && d->replay->ReportCount() == 0)
        return Failure(QStringLiteral("no R-lines in %1").arg(d->replay->InputName()));
    if (end == Loop::End::Silent)
        return finish(
            Failure(
                QStringLiteral("the device stopped answering: no report for %1 s").arg(*timeout)),
            "silent");
    // A full disk is said by the caller, and fails the run; a reader that
    // went away (a pipe into head) is a normal end.
    if (const int err = OutError(); err != 0 && err != EPIPE) return finish(1, "output-failed");
    switch (end) {
    case Loop::End::Deadline:
        return finish(ExitOk, "deadline");
    case Loop::End::Interrupted:
        return finish(ExitOk, "interrupted");
    case Loop::End::OutputClosed:
        return finish(ExitOk, "output-closed");
    default:
        return finish(ExitOk, "done");
    }
}

int RunSend(const Args& args) {
    const QString cmd = QStringLiteral("send");
    int exitCode = ExitOk;
    auto d = OpenDeviceFor(cmd, args, exitCode, false);
    if (!d) return exitCode;
    const int L = d->device->GetCaps().OutputReportByteLength;
    if (L == 0) return Failure(QStringLiteral("the device has no output reports"));

    // The report ID and the data bytes, read as the byte boxes read them.
    const QStringList entries = args.Positional().mid(1);
    if (entries.size() > L)
        return UsageError(cmd, QStringLiteral("%1 data bytes given; the device's output report "
                                              "holds %2 after the report ID")
                                   .arg(entries.size() - 1)
                                   .arg(L - 1));
    const bool strict = args.Has(QStringLiteral("strict"));
    std::vector<uint8_t> bytes;
    for (const QString& e : entries) {
        const auto number = ParseHexNumber(e);
        if (strict && (!number || *number > 0xFF))
            return UsageError(cmd, QStringLiteral("--strict: \"%1\" is not a hexadecimal byte "
                                                  "(00 to FF); nothing was sent")
                                       .arg(e));
        if (!number)
            Message(QStringLiteral("\"%1\" is not a hexadecimal number: sent as 00").arg(e));
        else if (*number > 0xFF)
            Message(QStringLiteral("%1 does not fit a byte: sent as its low 8 bits, %2")
                        .arg(e, FormatHexByte(ParseHexEntry(e))));
        bytes.push_back(ParseHexEntry(e));
    }
    const std::vector<uint8_t> report = PadReport(bytes.data(), int(bytes.size()), L);

    // The one write path of the window, without reception.
    Session session;
    session.SetSelector([&] { return d->device; });
    session.TakeSelectedDevice();
    session.WriteAndLog(report.data(), L);
    const HistoryModel& history = *session.History();
    OutLine(history.LineText(history.LineCount() - 1));
    FlushOut();
    if (history.ByteCount(history.LineCount() - 1) == 0)
        return Failure(QStringLiteral("the device did not take the report"));
    return ExitOk;
}

} // namespace korvalen::cli
