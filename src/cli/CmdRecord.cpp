// record: the device's stream into a series file or a CSV file.

#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "cli/RunFiles.h"
#include "cli/RunSummary.h"
#include "common/core/SafeFile.h"
#include "control/core/ModeCommand.h"
#include "device/backend/ReplayDevice.h"
#include "device/backend/SimulatedDevice.h"
#include "session/Recorders.h"

#include <QDateTime>
#include <QFile>

namespace korvalen::cli {

namespace {

QString Rate(double perSecond) {
    return QString::number(qRound64(perSecond));
}

// Where the stream broke, one line each, so that a series file (which has
// no place for it) can still be read against it. A stream that lost reports
// all the time would bury everything else: past this many, only the total.
constexpr size_t ListedGaps = 100;

QString GapSeconds(ReportTime sinceStart) {
    return QString::number(std::chrono::duration<double>(sinceStart).count(), 'f', 6);
}

void ReportGaps(const RunSummary& summary, ReportTime origin, uint64_t samples) {
    const std::vector<RunGap>& gaps = summary.Gaps();
    for (size_t i = 0; i < gaps.size() && i < ListedGaps; ++i) {
        const RunGap& g = gaps[i];
        const QString lost = Counted(qint64(g.lost), QStringLiteral("report"));
        Message(g.position < samples ? QStringLiteral("%1 lost before sample %2 (%3 s)")
                                           .arg(lost)
                                           .arg(g.position)
                                           .arg(GapSeconds(g.time - origin))
                                     : QStringLiteral("%1 lost after the last sample (%2 s)")
                                           .arg(lost, GapSeconds(g.time - origin)));
    }
    if (summary.GapCount() > ListedGaps)
        Message(QStringLiteral("%1 more gaps; --summary FILE lists the first %2")
                    .arg(summary.GapCount() - ListedGaps)
                    .arg(RunSummary::ListedGaps));
}

// The series titles of the channels the mode command streams, by the
// variable it asks for on each: a catalogue name given with --vars. The
// 8-bit layout streams channel 1's variable alone.
SeriesTitles StreamedTitles(const ChannelChoice& choice, const ChVarArray& sent, bool byteLayout,
                            const std::optional<Catalogue>& catalogue) {
    SeriesTitles titles;
    if (!catalogue) return titles;
    for (int k = 1; k <= (byteLayout ? 1 : ChannelCount); ++k)
        if (choice.item[k] && sent[k] < catalogue->variables.size())
            titles[k] = catalogue->variables.at(sent[k]);
    return titles;
}

const char* EndReason(Loop::End end) {
    switch (end) {
    case Loop::End::Done:
        return "done";
    case Loop::End::Deadline:
        return "deadline";
    case Loop::End::Silent:
        return "silent";
    case Loop::End::Interrupted:
        return "interrupted";
    case Loop::End::OutputClosed:
        return "output-failed";
    }
    return "done";
}

} // namespace

int RunRecord(const Args& args) {
    if (args.Has(QStringLiteral("trigger"))) return RunTriggeredRecord(args);
    WatchInterrupts();
    const QString cmd = QStringLiteral("record");
    QString error;
    const QString path = args.Value(QStringLiteral("output"));
    if (path.isEmpty()) return UsageError(cmd, QStringLiteral("-o FILE is required"));
    if (path == QLatin1String("-"))
        return UsageError(cmd, QStringLiteral("-o -: record writes a file, not standard output; "
                                              "listen prints the stream as R-lines"));
    const QString format = args.Value(QStringLiteral("format"), QStringLiteral("series"));
    const std::unique_ptr<Recorder> recorder = MakeRecorder(format);
    if (!recorder)
        return UsageError(cmd, QStringLiteral("--format: %1, not \"%2\"")
                                   .arg(RecorderNames().join(QStringLiteral(" or ")), format));
    const QString layout = args.Value(QStringLiteral("layout"), QStringLiteral("16"));
    if (layout != QLatin1String("16") && layout != QLatin1String("8"))
        return UsageError(cmd, QStringLiteral("--layout: 16 or 8, not \"%1\"").arg(layout));
    const bool byteLayout = layout == QLatin1String("8");
    if (args.Has(QStringLiteral("seconds")) && args.Has(QStringLiteral("samples")))
        return UsageError(cmd, QStringLiteral("--seconds and --samples: give one of them"));
    const auto seconds = args.Seconds(QStringLiteral("seconds"), 0, error);
    const auto samplesWanted = args.Integer(QStringLiteral("samples"), 0, 1, LLONG_MAX, error);
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 5, error);
    if (!seconds || !samplesWanted || !timeout) return UsageError(cmd, error);
    const uint64_t capacity = recorder->Capacity();
    if (capacity > 0 && uint64_t(*samplesWanted) > capacity)
        return UsageError(cmd, QStringLiteral("--samples: a %1 file holds at most %2 samples; "
                                              "--format csv has no cap")
                                   .arg(format)
                                   .arg(capacity));

    // The catalogue only names the variables; without one they go by number.
    std::optional<Catalogue> catalogue;
    if (!NamingCatalogue(args, catalogue, error)) return Failure(error);
    ChannelChoice choice;
    if (args.Has(QStringLiteral("vars")) &&
        !ParseVars(args.Value(QStringLiteral("vars")), catalogue, choice, error))
        return UsageError(cmd, error);

    const bool follow = args.Has(QStringLiteral("follow"));
    if (follow && !args.Positional().at(0).startsWith(QLatin1String("replay:")))
        return UsageError(cmd, QStringLiteral("--follow is for replay:FILE"));

    int exitCode = ExitOk;
    const auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;
    const HidCaps caps = d->device->GetCaps();
    if (caps.InputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no input reports"));
    if (caps.OutputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no output report for the mode command"));

    const QString summaryPath = args.Value(QStringLiteral("summary"));
    RunSummary summary(cmd, d->device->Path());
    summary.output = path;

    Link link(d->device);
    Session& session = link.session();
    session.SetByteLayout(byteLayout);
    // As a click on a variable in the window's list with channel k chosen.
    for (int k = 1; k <= ChannelCount; ++k)
        if (choice.item[k]) link.control().SetChannelVariable(k, *choice.item[k]);
    const SeriesTitles titles =
        StreamedTitles(choice, link.control().Vars().ChVar, byteLayout, catalogue);
    for (int k = 1; k <= ChannelCount; ++k)
        session.SetChannelTitle(k, titles[size_t(k)]);

    // The target itself is not touched before the end: a CSV recording grows
    // in FILE.part, a series file is written at the end beside the target and
    // renamed over it. What would stop that is found out now all the same.
    if (const int err = SafeFile::Obstacle(path); err != 0)
        return Failure(QStringLiteral("cannot create %1: %2").arg(path, LibcErrorText(err)));
    if (!recorder->Open(
            {path, session.Titles(), byteLayout, &session.acquisition().Vars().ChData})) {
        const QString part = recorder->GrowsPart() ? PartPathOf(path) : path;
        if (recorder->Error() == EEXIST) return Failure(PartInTheWay(part));
        return Failure(
            QStringLiteral("cannot create %1: %2").arg(part, LibcErrorText(recorder->Error())));
    }

    const uint64_t limit = uint64_t(*samplesWanted);
    Loop loop;
    uint64_t samples = 0;
    bool storeFull = false;
    const auto complete = [&] { return storeFull || (limit > 0 && samples >= limit); };
    Reception& reception = link.reception();
    QObject::connect(&session, &Session::Received, [&](const uint8_t* report, int) {
        if (report[0] == StreamReportId) loop.Touch();
    });
    // The session decodes every stream report once, as it does for the
    // window; the recorder takes the rows it has room for.
    QObject::connect(&session, &Session::Samples, [&](const SamplePack& pack) {
        const uint64_t room = limit > 0 ? limit - std::min(limit, samples) : UINT64_MAX;
        samples += uint64_t(recorder->Take(pack, int(std::min<uint64_t>(room, PackMaxRows))));
        if (recorder->Error() != 0) loop.Finish(Loop::End::OutputClosed);
        if (capacity > 0 && samples >= capacity) {
            storeFull = true;
            loop.Finish(Loop::End::Done);
        }
        if (limit > 0 && samples >= limit) loop.Finish(Loop::End::Done);
    });

    // Losses before the recording was complete are its own.
    QObject::connect(&session, &Session::Gap, [&](uint64_t lost, ReportTime time) {
        if (!complete()) summary.AddGap(time, lost, samples);
    });

    // Whatever the device: reports the ring or the device's own queue could
    // not keep.
    const auto lost = [&] { return Counted(qint64(session.Lost()), QStringLiteral("report")); };
    const bool terminal = StderrIsTerminal();
    uint64_t lastSamples = 0;
    double lastTime = 0;
    if (!Quiet())
        loop.Every(1000, [&] {
            const double now = loop.Elapsed();
            const double rate = now > lastTime ? (samples - lastSamples) / (now - lastTime) : 0;
            lastSamples = samples;
            lastTime = now;
            ErrRaw(QStringLiteral("%1record: %2 samples, %3/s, %4 lost%5")
                       .arg(terminal ? QStringLiteral("\r") : QString())
                       .arg(samples)
                       .arg(Rate(rate), lost(),
                            terminal ? QStringLiteral("   ") : QStringLiteral("\n")));
        });
    loop.Every(200, [&] { recorder->Flush(); });
    // A replay ends at the end of its input, as listen's does; the stop
    // handles every report of it.
    if (d->replay && !follow)
        loop.Every(20, [&] {
            if (d->replay->Ended()) loop.Finish(Loop::End::Done);
        });
    if (*seconds > 0) loop.SetDeadline(*seconds);
    loop.SetSilenceLimit(*timeout);

    Loop::End end = Loop::End::Done;
    GuardTheEnd();
    const bool commandTaken = link.Start(session.Command(true, false));
    summary.transport = d->device->TransportName();
    summary.Start(reception.StartTime(), reception.StartWallTime());
    if (commandTaken) end = loop.Run();
    // The recording's time: from its first stream report, as --seconds counts.
    const double elapsed = loop.SinceFirstTouch();
    link.Stop();
    summary.Finish();
    if (terminal && !Quiet()) ErrRaw(QStringLiteral("\n"));

    // Everything received up to the stop is kept; only a sample count asked
    // for cuts it.
    samples = recorder->Rows();
    // A recording of nothing would replace a good file with an empty one.
    const bool received = samples > 0;
    bool written = false;
    QString writeError;
    if (!received) {
        recorder->Discard();
    } else {
        written = recorder->Close();
        if (!written)
            writeError = recorder->Problem().isEmpty() ? LibcErrorText(recorder->Error())
                                                       : recorder->Problem();
    }
    // A failed write leaves the file short of what was received: the count
    // is not the file's then.
    Message(
        QStringLiteral("record: %1 samples %2in %3, %4 lost, %5 too short%6")
            .arg(samples)
            .arg(written || !received ? QString() : QStringLiteral("received (not all written) "),
                 Duration(elapsed, double(samples)), lost(),
                 QString::number(session.ShortReports()),
                 written ? QStringLiteral("; ") + path + QStringLiteral(" written") : QString()));
    // Signals after the one that ended the recording were held off until
    // it was finished.
    if (InterruptCount() > (end == Loop::End::Interrupted ? 1 : 0))
        Message(QStringLiteral("interrupted again while %1 was finished; it was finished first")
                    .arg(path));
    SayReplayCounts(*d);
    // A CSV marks its gaps in its rows; a series file has no place for them.
    if (!recorder->MarksGaps())
        ReportGaps(summary, reception.StartTime(), samples);
    else if (!complete() && session.LostAfterLastPack() != 0)
        Message(QStringLiteral("%1 lost after the last row")
                    .arg(Counted(qint64(session.LostAfterLastPack()), QStringLiteral("report"))));

    summary.samples = samples;
    summary.TakeSession(session);
    const auto finish = [&](int code, const char* reason) {
        return summary.Conclude(code, reason, summaryPath);
    };
    if (received && !written) {
        // The target is as it was; the whole rows a recording got to the
        // disk are kept beside it.
        const QString part = recorder->GrowsPart() ? PartPathOf(path) : QString();
        if (!part.isEmpty() && QFile::exists(part))
            return finish(Failure(QStringLiteral("cannot write %1: %2; %3 is left as it was, "
                                                 "the rows written so far are in %4")
                                      .arg(part, writeError, path, part)),
                          "write-failed");
        return finish(Failure(QStringLiteral("cannot write %1: %2; the file is left as it was")
                                  .arg(path, writeError)),
                      "write-failed");
    }
    if (!commandTaken) return finish(ModeCommandRefused(), "refused");
    if (!received)
        return finish(Failure(QStringLiteral("no samples were received; %1 %2%3")
                                  .arg(path,
                                       QFile::exists(path) ? QStringLiteral("is left as it was")
                                                           : QStringLiteral("was not created"),
                                       end == Loop::End::Silent
                                           ? QStringLiteral(" (the device sent no stream "
                                                            "report for %1 s)")
                                                 .arg(*timeout)
                                           : QString())),
                      end == Loop::End::Silent ? "silent" : "nothing-received");
    // Full only when it cut the recording short of what was asked.
    if (storeFull && !(limit > 0 && samples >= limit))
        Message(QStringLiteral("the %1 store is full (%2 samples); --format csv has no cap")
                    .arg(format)
                    .arg(capacity));
    if (end == Loop::End::Silent)
        return finish(
            Failure(QStringLiteral("the device stopped answering: no stream report for %1 s")
                        .arg(*timeout)),
            "silent");
    return finish(ExitOk, storeFull ? "store-full" : EndReason(end));
}

} // namespace korvalen::cli
