// record --trigger: only what surrounds a crossing of a level, each capture
// with the samples before it, into a CSV or series file.

#include "acquisition/core/CsvExport.h"
#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SeriesFile.h"
#include "analysis/core/Trigger.h"
#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "cli/RunSummary.h"
#include "common/core/ErrorText.h"
#include "common/core/SafeFile.h"
#include "device/backend/ReplayDevice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <climits>
#include <cmath>

namespace korvalen::cli {

namespace {

// The captures one after the other, each row headed by its sample number in
// the stream, so that every capture shows where it lies.
bool WriteCaptureCsv(const QString& path, const SeriesTitles& titles,
                     const std::vector<TriggerCapture::Capture>& captures, QString& error) {
    // The captures replace the file only at Commit. A return before that leaves the earlier
    // content in place, which the caller's error message promises.
    SafeFile file(path);
    if (!file.Open()) {
        error = file.ErrorString();
        return false;
    }
    // The whole text is built in memory and written in one go; the captures are held in memory by
    // then anyway.
    QByteArray text = CsvHeader(titles, true);
    char row[CsvMaxRowBytes];
    for (const auto& c : captures)
        for (size_t i = 0; i < c.rows.size(); ++i) {
            CsvRowTimes times;
            times.hasTime = true;
            times.time =
                std::chrono::duration_cast<ReportTime>(std::chrono::duration<double>(c.seconds[i]));
            times.lost = c.lostBefore[i];
            // One buffer serves all rows, and FormatCsvRow returns the length to append. The
            // number is the row's place in the stream: with firstIndex 900, the third row (i = 2)
            // is sample 902, and the next capture starts at its own firstIndex.
            text.append(row, FormatCsvRow(row, c.firstIndex + i, c.rows[i].data(), &times));
        }
    if (!file.Write(text) || !file.Commit()) {
        error = file.ErrorString();
        return false;
    }
    return true;
}

} // namespace

// Checks the options and the output path before it opens the device, then feeds the stream to a
// TriggerCapture until enough captures are complete, time runs out or the reports stop. The file
// is written only after the link has stopped, from captures held in memory, so a run without a
// capture does not touch it.
int RunTriggeredRecord(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("record");
    QString error;
    const QString path = args.Value(QStringLiteral("output"));
    if (path.isEmpty()) return UsageError(cmd, QStringLiteral("-o FILE is required"));
    if (path == QLatin1String("-"))
        return UsageError(cmd, QStringLiteral("-o -: record writes a file, not standard output"));
    const QString format = args.Value(QStringLiteral("format"), QStringLiteral("series"));
    if (format != QLatin1String("series") && format != QLatin1String("csv"))
        return UsageError(cmd, QStringLiteral("--format: series or csv, not \"%1\"").arg(format));
    const bool csv = format == QLatin1String("csv");
    if (args.Has(QStringLiteral("samples")))
        return UsageError(cmd, QStringLiteral("--samples: a triggered recording takes --pre, "
                                              "--post and --count"));
    if (args.Has(QStringLiteral("layout")) &&
        args.Value(QStringLiteral("layout")) != QLatin1String("16"))
        return UsageError(cmd, QStringLiteral("--trigger watches a channel of the 16-bit layout"));
    // --pre may be 0, but --post is at least 1. The defaults make a capture of 100 + 401 = 501
    // rows.
    const auto pre = args.Integer(QStringLiteral("pre"), 100, 0, StoreLimit, error);
    const auto post = args.Integer(QStringLiteral("post"), 401, 1, StoreLimit, error);
    const auto count = args.Integer(QStringLiteral("count"), 1, 1, 100000, error);
    const auto seconds = args.Seconds(QStringLiteral("seconds"), 0, error);
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 5, error);
    if (!pre || !post || !count || !seconds || !timeout) return UsageError(cmd, error);
    double hysteresis = 0;
    if (args.Has(QStringLiteral("hysteresis"))) {
        bool ok = false;
        hysteresis = args.Value(QStringLiteral("hysteresis")).toDouble(&ok);
        // NaN is not below 0, so the second test lets it pass; isfinite is what refuses it, along
        // with infinity.
        if (!ok || hysteresis < 0 || !std::isfinite(hysteresis))
            return UsageError(cmd, QStringLiteral("--hysteresis: a number of sample units, 0 or "
                                                  "more"));
    }
    // Reckoned in 64 bits and before recording, so that a request too large for a series file
    // fails now and not after the wait for triggers. Three captures with the default lengths need
    // 3 * 501 = 1503 rows.
    const uint64_t rowsWanted = uint64_t(*count) * uint64_t(*pre + *post);
    if (!csv && rowsWanted > StoreLimit)
        return UsageError(cmd, QStringLiteral("a series file holds at most %1 samples, and %2 "
                                              "captures of %3 would be %4; --format csv has no "
                                              "cap")
                                   .arg(StoreLimit)
                                   .arg(*count)
                                   .arg(*pre + *post)
                                   .arg(rowsWanted));

    std::optional<Catalogue> catalogue;
    ChannelChoice choice;
    if (const auto code = StreamVariables(cmd, args, catalogue, choice)) return *code;
    SeriesTitles titles;
    QStringList named;
    for (int k = 1; k <= ChannelCount; ++k) {
        // Only a variable that the catalogue can name changes the title. named gets an entry for
        // each channel regardless, so that a position in it stays the channel number less 1.
        if (choice.item[k] && catalogue && *choice.item[k] < catalogue->variables.size())
            titles[k] = catalogue->variables.at(*choice.item[k]);
        named << titles[k];
    }
    // Has to come after the titles are filled, because the condition is parsed against those
    // names.
    const auto condition =
        ParseTriggerCondition(args.Value(QStringLiteral("trigger")), named, error);
    if (!condition) return UsageError(cmd, QStringLiteral("--trigger: ") + error);

    const bool follow = args.Has(QStringLiteral("follow"));
    if (follow && !args.Positional().at(0).startsWith(QLatin1String("replay:")))
        return UsageError(cmd, QStringLiteral("--follow is for replay:FILE"));
    // Asked before the device is opened: a path that cannot be written should not cost a whole
    // recording. The result is an errno value, 0 for no obstacle.
    if (const int err = SafeFile::Obstacle(path); err != 0)
        return Failure(QStringLiteral("cannot create %1: %2").arg(path, LibcErrorText(err)));

    int exitCode = ExitOk;
    const auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;
    const HidCaps caps = d->device->GetCaps();
    if (caps.InputReportByteLength == 0 || caps.OutputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no input reports or no output report for "
                                      "the mode command"));

    RunSummary summary(cmd, d->device->Path());
    summary.output = path;
    Link link(d->device);
    // The variables must be set before Command builds the mode command further down.
    for (int k = 1; k <= ChannelCount; ++k)
        if (choice.item[k]) link.control().SetChannelVariable(k, *choice.item[k]);

    TriggerSettings settings;
    settings.level = condition->level;
    settings.edge = condition->edge;
    settings.hysteresis = hysteresis;
    TriggerCapture capture(settings, condition->channel, uint64_t(*pre), uint64_t(*post),
                           uint64_t(*count));
    QJsonArray triggers;
    Reception& reception = link.reception();
    Loop loop;
    // Counts the samples shown to the trigger. Before the increment it is also the index of the
    // current one, so the first sample of the stream is 0.
    uint64_t samples = 0;
    std::optional<ReportTime> firstSample;
    QObject::connect(&link.session(), &Session::Gap, [&](uint64_t lost, ReportTime time) {
        // Once the last capture is complete, further losses no longer concern the recording and
        // stay out of the summary.
        if (!capture.Done()) summary.AddGap(time, lost, samples);
    });
    // Every sample goes past the trigger, stored or not: a capture is not
    // bound by the store.
    QObject::connect(&link.session(), &Session::Samples, [&](const SamplePack& pack) {
        loop.Touch();
        // The summary's times count from the start of reception, the CSV's
        // from the stream's first sample, as every CSV of ours.
        const double at = SecondsSince(reception.StartTime(), pack.time);
        // If reception starts at 0 s and the first pack comes at 0.2 s, a pack at 1.5 s has 1.5 in
        // the summary and 1.3 in the CSV. All rows of a pack share its time.
        if (!firstSample) firstSample = pack.time;
        const double rowTime = SecondsSince(*firstSample, pack.time);
        // Ends in the middle of a pack when the last capture completes. The rows left in it are
        // neither looked at nor counted in samples.
        for (int s = 0; s < pack.rows && !capture.Done(); ++s) {
            // True means that this sample set off the trigger, not that its capture is complete;
            // the samples after it are still to come. Losses are handed over with the first row of
            // the pack only, since they lie before it.
            if (capture.Add(pack[s], samples, s == 0 ? pack.lostBefore : 0, rowTime)) {
                triggers.append(QJsonObject{{QStringLiteral("sample"), double(samples)},
                                            {QStringLiteral("time"), at}});
                Note(QStringLiteral("trigger at sample %1 (%2 s)").arg(samples).arg(at, 0, 'f', 6));
            }
            ++samples;
        }
        if (capture.Done()) loop.Finish(Loop::End::Done);
    });
    EndAtReplayEnd(loop, *d, follow);
    if (*seconds > 0) loop.SetDeadline(*seconds);
    loop.SetSilenceLimit(*timeout);

    GuardTheEnd();
    const bool taken = link.Start(link.session().Command(true, false));
    summary.Start(reception.StartTime(), reception.StartWallTime());
    Loop::End end = Loop::End::Done;
    if (taken) end = loop.Run();
    // Reception ends before the captures are read, as the handler above writes to the same object.
    link.Stop();
    summary.Finish();

    // Holds completed captures only, as a reference into capture. One still waiting for its later
    // samples is found through Pending.
    const auto& done = capture.Captures();
    bool written = false;
    QString writeError;
    if (!done.empty()) {
        if (csv) {
            written = WriteCaptureCsv(path, titles, done, writeError);
        } else {
            // A store of its own for the file. The check of rowsWanted has made sure that the
            // captures fit.
            auto store = std::make_unique<AcquisitionVars>();
            // Runs on across captures, so they lie back to back: two of 501 rows fill rows 0 to
            // 1001, and n ends at 1002. The store receives values only, so sample numbers, times
            // and the borders between captures are in the CSV form but not here.
            uint32_t n = 0;
            for (const auto& c : done)
                for (const auto& row : c.rows) {
                    for (int ch = 1; ch <= ChannelCount; ++ch)
                        store->ChData.at(ch, n) = row[size_t(ch - 1)];
                    ++n;
                }
            store->StoreCount = n;
            const SeriesStatus st = WriteSeriesFile(
                path, SeriesDateTimeText(QLocale::system(), QDateTime::currentDateTime()), titles,
                false, *store);
            written = st.ok();
            // Only an IoError carries an errno value in its code; other errors have their own
            // text. After a success this string is not used.
            writeError = st.error == SeriesError::IoError ? LibcErrorText(st.code) : st.message();
        }
    }
    // The path goes in with the last arg on purpose: a file name that contains something like %1
    // would otherwise be filled in by a later one.
    Message(
        QStringLiteral("record: %1 of %2 captured from %3 samples, %4 lost%5")
            .arg(done.size())
            .arg(Counted(*count, QStringLiteral("trigger")))
            .arg(samples)
            .arg(Counted(qint64(link.session().Lost()), QStringLiteral("report")))
            .arg(written ? QStringLiteral("; ") + path + QStringLiteral(" written") : QString()));
    // Such a trigger has already been added to triggers, so the summary can list three where the
    // file holds two captures.
    if (capture.Pending())
        Message(QStringLiteral("the capture of the trigger at sample %1 ended before its %2 "
                               "samples after it came, and is not in the file")
                    .arg(capture.Pending()->triggerIndex)
                    .arg(*post));

    summary.samples = samples;
    summary.TakeSession(link.session());
    summary.triggers = triggers;
    const QString summaryPath = args.Value(QStringLiteral("summary"));
    // All returns from here on go through this, so that the summary is concluded with the exit
    // code and a reason however the run ended.
    const auto finish = [&](int code, const char* reason) {
        return summary.Conclude(code, reason, summaryPath);
    };
    if (!taken) return finish(ModeCommandRefused(), "refused");
    if (!done.empty() && !written)
        return finish(Failure(QStringLiteral("cannot write %1: %2; the file is left as it was")
                                  .arg(path, writeError)),
                      "write-failed");
    // Captures that did come have been written by now, yet fewer than asked for still fails the
    // run: 2 of 3 leaves a file with two and an error. A deadline, an interrupt and the end of a
    // replay are all reported as too-few-triggers; only silence has its own reason.
    if (done.size() < uint64_t(*count))
        return finish(
            Failure(done.empty()
                        ? QStringLiteral("no trigger was captured; %1 is left as it was").arg(path)
                        : QStringLiteral("only %1 of the %2 captures asked for came")
                              .arg(done.size())
                              .arg(*count)),
            end == Loop::End::Silent ? "silent" : "too-few-triggers");
    return finish(ExitOk, "done");
}

} // namespace korvalen::cli
