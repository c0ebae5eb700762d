// record: the device's stream into a series file or a CSV file.

#include "acquisition/core/CsvFile.h"
#include "acquisition/core/SeriesFile.h"
#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "device/backend/SimulatedDevice.h"

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen::cli {

namespace {

QString Rate(double perSecond) {
    return QString::number(qRound64(perSecond));
}

} // namespace

int RunRecord(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("record");
    QString error;
    const QString path = args.Value(QStringLiteral("output"));
    if (path.isEmpty()) return UsageError(cmd, QStringLiteral("-o FILE is required"));
    if (path == QLatin1String("-"))
        return UsageError(cmd, QStringLiteral("-o -: record writes a file, not standard output; "
                                              "listen prints the stream as R-lines"));
    const QString format = args.Value(QStringLiteral("format"), QStringLiteral("series"));
    if (format != QLatin1String("series") && format != QLatin1String("csv"))
        return UsageError(cmd, QStringLiteral("--format: series or csv, not \"%1\"").arg(format));
    const bool csv = format == QLatin1String("csv");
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
    if (!csv && *samplesWanted > StoreLimit)
        return UsageError(cmd, QStringLiteral("--samples: a series file holds at most %1 samples; "
                                              "--format csv has no cap")
                                   .arg(StoreLimit));

    // The catalogue only names the variables; without one they go by number.
    std::optional<Catalogue> catalogue;
    if (!NamingCatalogue(args, catalogue, error)) return Failure(error);
    ChannelChoice choice;
    if (args.Has(QStringLiteral("vars")) &&
        !ParseVars(args.Value(QStringLiteral("vars")), catalogue, choice, error))
        return UsageError(cmd, error);

    int exitCode = ExitOk;
    const auto d = OpenDeviceFor(cmd, args, exitCode);
    if (!d) return exitCode;
    const HidCaps caps = d->device->GetCaps();
    if (caps.InputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no input reports"));
    if (caps.OutputReportByteLength == 0)
        return Failure(QStringLiteral("the device has no output report for the mode command"));

    Link link(d->device);
    // As a click on a variable in the window's list with channel k chosen.
    SeriesTitles titles;
    for (int k = 1; k <= ChannelCount; ++k) {
        if (!choice.item[k]) continue;
        const int i = *choice.item[k];
        link.control().SetChannelVariable(k, i);
        if (catalogue && i < catalogue->variables.size()) titles[k] = catalogue->variables.at(i);
    }

    CsvSampleFile csvFile;
    if (csv) {
        if (!csvFile.Open(path, titles))
            return Failure(QStringLiteral("cannot create %1: %2")
                               .arg(path, QString::fromLocal8Bit(strerror(csvFile.Error()))));
    } else {
        // Found out now rather than after the recording. Opened as the
        // system opens it: QFile's append seeks, and warns on a device
        // (/dev/full) that has no position.
        const int probe = ::open(QFile::encodeName(path).constData(),
                                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (probe < 0)
            return Failure(QStringLiteral("cannot create %1: %2")
                               .arg(path, QString::fromLocal8Bit(strerror(errno))));
        ::close(probe);
    }

    Acquisition& acq = link.acquisition();
    acq.SetByteLayout(byteLayout);
    const uint64_t limit = uint64_t(*samplesWanted);
    Loop loop;
    uint64_t samples = 0;
    bool storeFull = false;
    // The session decodes every stream report into the store, as the window
    // does; the CSV file takes the frames the store admits, without its cap.
    QObject::connect(&link.session(), &Session::Received, [&](const uint8_t* report, int) {
        if (report[0] == 3) loop.Touch();
    });
    QObject::connect(&acq, &Acquisition::FrameAdmitted, [&](const uint8_t* report, bool inBytes) {
        if (csv) {
            const uint64_t room = limit > 0 ? limit - std::min(limit, samples) : UINT64_MAX;
            const int most = int(std::min<uint64_t>(room, ByteFrameSamples));
            samples += uint64_t(inBytes ? csvFile.AppendByteFrame(report, most)
                                        : csvFile.AppendWordFrame(report, most));
            if (csvFile.Error() != 0) loop.Finish(Loop::End::OutputClosed);
        } else {
            samples = acq.Vars().StoreCount;
            if (samples >= StoreLimit) {
                storeFull = true;
                loop.Finish(Loop::End::Done);
            }
        }
        if (limit > 0 && samples >= limit) loop.Finish(Loop::End::Done);
    });

    // Whatever the device: reports the ring or the device's own queue could
    // not keep.
    const auto lost = [&] { return QString::number(link.session().Lost()); };
    const bool terminal = StderrIsTerminal();
    uint64_t lastSamples = 0;
    double lastTime = 0;
    if (!Quiet())
        loop.Every(1000, [&] {
            const double now = loop.Elapsed();
            const double rate = now > lastTime ? (samples - lastSamples) / (now - lastTime) : 0;
            lastSamples = samples;
            lastTime = now;
            ErrRaw(QStringLiteral("%1record: %2 samples, %3/s, %4 reports lost%5")
                       .arg(terminal ? QStringLiteral("\r") : QString())
                       .arg(samples)
                       .arg(Rate(rate), lost(),
                            terminal ? QStringLiteral("   ") : QStringLiteral("\n")));
        });
    if (csv) loop.Every(200, [&] { csvFile.Flush(); });
    if (*seconds > 0) loop.SetDeadline(*seconds);
    loop.SetSilenceLimit(*timeout);

    ModeSwitches mode;
    mode.rdgr = true;
    mode.byteLayout = byteLayout;
    Loop::End end = Loop::End::Done;
    const bool commandTaken = link.Start(mode);
    if (commandTaken) end = loop.Run();
    // The recording's time: from its first stream report, as --seconds counts.
    const double elapsed = loop.SinceFirstTouch();
    link.Stop();
    if (terminal && !Quiet()) ErrRaw(QStringLiteral("\n"));

    // Everything received up to the stop is kept; only a sample count asked
    // for cuts the store to it.
    bool written = true;
    QString writeError;
    if (csv) {
        written = csvFile.Close();
        if (!written) writeError = QString::fromLocal8Bit(strerror(csvFile.Error()));
    } else {
        if (limit > 0 && acq.Vars().StoreCount > limit) acq.Vars().StoreCount = uint32_t(limit);
        samples = acq.Vars().StoreCount;
        const SeriesStatus st = WriteSeriesFile(
            path, SeriesDateTimeText(QLocale::system(), QDateTime::currentDateTime()), titles,
            byteLayout, acq.Vars());
        written = st.ok();
        writeError = st.message();
    }
    // A failed write leaves the file short of what was received: the count
    // is not the file's then.
    Message(
        QStringLiteral("record: %1 samples %2in %3, %4 reports lost, %5 too short%6")
            .arg(samples)
            .arg(written ? QString() : QStringLiteral("received (not all written) "),
                 Duration(elapsed, double(samples)), lost(),
                 QString::number(link.session().ShortReports()),
                 written ? QStringLiteral("; ") + path + QStringLiteral(" written") : QString()));
    if (!written) return Failure(QStringLiteral("cannot write %1: %2").arg(path, writeError));
    if (!commandTaken) return ModeCommandRefused();
    // Full only when it cut the recording short of what was asked.
    if (storeFull && !(limit > 0 && samples >= limit))
        Message(QStringLiteral("the series store is full (%1 samples); --format csv has no cap")
                    .arg(StoreLimit));
    if (end == Loop::End::Silent)
        return Failure(QStringLiteral("the device stopped answering: no stream report for %1 s")
                           .arg(*timeout));
    return ExitOk;
}

} // namespace korvalen::cli
