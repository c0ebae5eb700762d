// spectrum: the amplitude spectrum of the stream or of a recorded file, per
// channel, as CSV (one row per bin) or JSON with the peaks.

#include "acquisition/core/FrameDecode.h"
#include "acquisition/core/SeriesFile.h"
#include "analysis/core/CsvSamples.h"
#include "analysis/core/SampleRate.h"
#include "analysis/core/Spectrum.h"
#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "cli/Commands.h"
#include "common/core/ErrorText.h"
#include "device/backend/ReplayDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <cmath>

namespace korvalen::cli {

namespace {

// What RunSpectrum reads from the command line and both halves of the work need: AnalyseFile takes
// the settings and the given rate, PrintSpectrum the output form. A givenRate of 0 stands for no
// --rate, which works because RunSpectrum refuses a --rate that is not above 0.
struct SpectrumRun {
    SpectrumSettings settings;
    int peaks = 5;
    bool json = false;
    bool db = false;
    double givenRate = 0;
};

// The samples of a file: a CSV of the program's format, else a series file.
bool AnalyseFile(const QString& path, const SpectrumRun& run, std::unique_ptr<SpectrumStream>& out,
                 SampleRate& rate, QStringList& titles, QString& error) {
    // The first line decides the format, not the file's name. A file that cannot be opened counts
    // as not CSV, so the series reader below is the one to report why.
    QFile probe(path);
    const bool csv = probe.open(QIODevice::ReadOnly) && probe.readLine().startsWith("sample,");
    probe.close();
    out = std::make_unique<SpectrumStream>(run.settings, ChannelCount);
    double fileRate = 0;
    if (csv) {
        CsvSamples samples;
        if (!ReadCsvSamples(path, samples, error)) return false;
        titles = samples.titles;
        fileRate = CsvSampleRate(samples);
        for (size_t i = 0; i < samples.rows.size(); ++i) {
            double row[ChannelCount];
            for (int c = 0; c < ChannelCount; ++c)
                row[c] = samples.rows[i][size_t(c)];
            // The flag marks a row that has losses before it, so that a run of samples across the
            // hole can be left out. lost is looked at only when the file has times; the && must
            // keep that order.
            out->Add(row, samples.hasTimes && samples.lost[i] > 0);
        }
    } else {
        // A series file gives values and titles but no rate, so fileRate stays 0 on this branch
        // and only --rate can name the frequencies.
        auto acq = std::make_unique<AcquisitionVars>();
        SeriesHeader header;
        const SeriesStatus st = ReadSeriesFile(path, *acq, &header);
        if (!st.ok()) {
            error = QStringLiteral("cannot read %1 as a series or CSV file: %2")
                        .arg(path, st.error == SeriesError::IoError ? LibcErrorText(st.code)
                                                                    : st.message());
            return false;
        }
        for (int c = 1; c <= ChannelCount; ++c)
            titles << (header.titles[c].isEmpty() ? UntitledSeriesName(c) : header.titles[c]);
        // The loaded rows are 0..StoreCount, as the window's replot shows them.
        for (uint32_t i = 0; i <= acq->StoreCount && i < StoreSlots; ++i) {
            double row[ChannelCount];
            for (int c = 1; c <= ChannelCount; ++c)
                row[c - 1] = acq->ChData.at(c, i);
            out->Add(row);
        }
    }
    // A rate given by hand wins over the file's times. If neither gives a rate, the run fails here
    // although the samples have been added, since bins without a rate have no frequency.
    if (run.givenRate > 0) {
        rate.hz = run.givenRate;
        rate.source = RateSource::Given;
    } else if (fileRate > 0) {
        rate.hz = fileRate;
        rate.source = RateSource::FileTimes;
    } else {
        error = QStringLiteral("%1 holds no sample times: give the sample rate with --rate HZ")
                    .arg(path);
        return false;
    }
    return true;
}

QString Number(double v) {
    return QString::number(v, 'g', 9);
}

// Prints one finished result and returns the exit code. The CSV holds the levels alone; the peaks,
// the origin of the rate and the skipped count appear only in the JSON, so --peaks changes nothing
// without --json.
int PrintSpectrum(const SpectrumRun& run, const SpectrumResult& r, const SampleRate& rate,
                  const QStringList& titles, uint64_t skipped) {
    // The result keeps plain amplitudes. Conversion to dB happens only as a value is printed, here
    // for the JSON and inside SpectrumCsv by the same flag.
    const auto level = [&](double a) { return run.db ? LevelDb(a) : a; };
    if (!run.json) {
        Out(SpectrumCsv(r, titles, run.db));
        return FinishOutput(ExitOk);
    }
    QJsonObject o;
    o[QStringLiteral("sample_rate_hz")] = rate.hz;
    o[QStringLiteral("sample_rate_source")] = RateSourceName(rate.source);
    // These two are set only by a session on a device or replay. For a file they are not filled
    // in, and the key is left out rather than written as 0.
    if (rate.clockHz > 0) o[QStringLiteral("clock_hz")] = rate.clockHz;
    if (rate.measuredHz > 0) o[QStringLiteral("measured_hz")] = rate.measuredHz;
    o[QStringLiteral("length")] = r.length;
    o[QStringLiteral("bin_hz")] = r.BinHz();
    o[QStringLiteral("window")] = SpectrumWindowName(run.settings.window);
    o[QStringLiteral("average")] = SpectrumAveragingName(run.settings.averaging);
    // QJsonValue has no constructor for unsigned 64-bit numbers, hence the casts to qint64 here
    // and below.
    o[QStringLiteral("spectra")] = qint64(r.averaged);
    o[QStringLiteral("skipped_for_losses")] = qint64(skipped);
    o[QStringLiteral("level")] = run.db ? QStringLiteral("dB") : QStringLiteral("amplitude");
    QJsonArray channels;
    // The result says how many channels there are, not ChannelCount: a stream in the 8-bit layout
    // has one. Channels are numbered from 1 in the output, and titles.value gives an empty name
    // should the list be shorter.
    for (int c = 0; c < int(r.levels.size()); ++c) {
        QJsonObject ch;
        ch[QStringLiteral("channel")] = c + 1;
        ch[QStringLiteral("name")] = titles.value(c);
        QJsonArray peaks;
        // Peaks are searched on the amplitudes and converted afterwards, so --db changes how a
        // peak is written but not which ones are found.
        for (const SpectrumPeak& p : FindPeaks(r, c, run.peaks))
            peaks.append(QJsonObject{{QStringLiteral("hz"), p.hz},
                                     {QStringLiteral("level"), level(p.level)}});
        ch[QStringLiteral("peaks")] = peaks;
        QJsonArray levels;
        for (double a : r.levels[size_t(c)])
            levels.append(level(a));
        ch[QStringLiteral("levels")] = levels;
        channels.append(ch);
    }
    o[QStringLiteral("channels")] = channels;
    Out(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return FinishOutput(ExitOk);
}

} // namespace

int RunSpectrum(const Args& args) {
    WatchInterrupts();
    const QString cmd = QStringLiteral("spectrum");
    QString error;
    SpectrumRun run;
    run.json = args.Has(QStringLiteral("json"));
    run.db = args.Has(QStringLiteral("db"));
    const auto length =
        args.Integer(QStringLiteral("length"), 4096, SpectrumMinLength, SpectrumMaxLength, error);
    // The default of 0 lies below the accepted range from 1, so 0 can only mean that no count was
    // given. The choice of settings.averages further down relies on that.
    const auto averages = args.Integer(QStringLiteral("averages"), 0, 1, INT_MAX, error);
    const auto peaks = args.Integer(QStringLiteral("peaks"), 5, 0, 1000, error);
    const auto seconds = args.Seconds(QStringLiteral("seconds"), 5, error);
    const auto timeout = args.Seconds(QStringLiteral("timeout"), 5, error);
    if (!length || !averages || !peaks || !seconds || !timeout) return UsageError(cmd, error);
    // Integer has checked the range only; the power of two is asked for here.
    if (!ValidSpectrumLength(int(*length)))
        return UsageError(cmd, QStringLiteral("--length: a power of two from %1 to %2, not %3")
                                   .arg(SpectrumMinLength)
                                   .arg(SpectrumMaxLength)
                                   .arg(*length));
    run.settings.length = int(*length);
    run.peaks = int(*peaks);
    const auto window =
        ParseSpectrumWindow(args.Value(QStringLiteral("window"), QStringLiteral("hann")));
    if (!window)
        return UsageError(cmd, QStringLiteral("--window: rect, hann, hamming, blackman-harris or "
                                              "flattop, not \"%1\"")
                                   .arg(args.Value(QStringLiteral("window"))));
    run.settings.window = *window;
    const auto averaging =
        ParseSpectrumAveraging(args.Value(QStringLiteral("average"), QStringLiteral("linear")));
    if (!averaging)
        return UsageError(cmd, QStringLiteral("--average: none, linear, exp or peak, not \"%1\"")
                                   .arg(args.Value(QStringLiteral("average"))));
    run.settings.averaging = *averaging;
    // Linear without a count averages every spectrum of the run; exponential
    // takes a time constant of 8 spectra.
    run.settings.averages =
        *averages ? int(*averages) : (*averaging == SpectrumAveraging::Linear ? INT_MAX : 8);
    if (args.Has(QStringLiteral("rate"))) {
        bool ok = false;
        run.givenRate = args.Value(QStringLiteral("rate")).toDouble(&ok);
        // Written as !(rate > 0) so that "nan" is refused too, since a comparison with NaN is
        // false. "inf" parses and is above 0, so it needs the isfinite test.
        if (!ok || !(run.givenRate > 0) || !std::isfinite(run.givenRate))
            return UsageError(cmd, QStringLiteral("--rate: samples per second, a number above 0"));
    }
    const QString layout = args.Value(QStringLiteral("layout"), QStringLiteral("16"));
    if (layout != QLatin1String("16") && layout != QLatin1String("8"))
        return UsageError(cmd, QStringLiteral("--layout: 16 or 8, not \"%1\"").arg(layout));
    const bool byteLayout = layout == QLatin1String("8");

    const QString source = args.Positional().at(0);
    std::unique_ptr<SpectrumStream> stream;
    SampleRate rate;
    QStringList titles;
    // An existing file is analysed at once; anything else, replay:FILE included, is opened as a
    // device. With a file, --layout is still checked but has no effect, and neither have --seconds
    // and --timeout.
    if (QFileInfo(source).isFile()) {
        if (!AnalyseFile(source, run, stream, rate, titles, error)) return Failure(error);
    } else {
        std::optional<Catalogue> catalogue;
        ChannelChoice choice;
        // A value here means the call has already settled the run's exit code, so it is passed on
        // as it is.
        if (const auto code = StreamVariables(cmd, args, catalogue, choice)) return *code;
        int exitCode = ExitOk;
        const auto d = OpenDeviceFor(cmd, args, exitCode);
        if (!d) return exitCode;
        if (d->device->GetCaps().InputReportByteLength == 0)
            return Failure(QStringLiteral("the device has no input reports"));
        Link link(d->device);
        for (int k = 1; k <= ChannelCount; ++k) {
            QString title = UntitledSeriesName(k);
            if (choice.item[k]) {
                const int i = *choice.item[k];
                link.control().SetChannelVariable(k, i);
                if (catalogue && i < catalogue->variables.size())
                    title = catalogue->variables.at(i);
            }
            titles << title;
        }
        // One variable in the 8-bit layout: the other five channels repeat it.
        if (byteLayout) titles = titles.mid(0, 1);
        const int channels = int(titles.size());
        stream = std::make_unique<SpectrumStream>(run.settings, channels);
        Session& session = link.session();
        // The layout and the channel variables belong to the mode command, so both have to be set
        // before session.Command builds it below.
        session.SetByteLayout(byteLayout);
        Loop loop;
        QObject::connect(&session, &Session::Samples, [&](const SamplePack& pack) {
            loop.Touch();
            for (int s = 0; s < pack.rows; ++s) {
                // The array has room for the 16-bit layout. With fewer channels the rest stays
                // unset, which holds as long as the stream was made with the same count.
                double row[ChannelCount];
                for (int c = 0; c < channels; ++c)
                    row[c] = pack[s][size_t(c)];
                // Losses lie before the pack, so only its first row carries the mark: 3 rows with
                // lostBefore 2 give true, false, false.
                stream->Add(row, s == 0 && pack.lostBefore > 0);
            }
        });
        EndAtReplayEnd(loop, *d, false);
        loop.SetDeadline(*seconds);
        loop.SetSilenceLimit(*timeout);
        const bool taken = link.Start(session.Command(true, false));
        Loop::End end = Loop::End::Done;
        // The loop runs only if the device took the mode command, but the link is stopped either
        // way before the function returns.
        if (taken) end = loop.Run();
        link.Stop();
        if (!taken) return ModeCommandRefused();
        rate = session.Rate();
        // Only hz and its source are replaced. The clock and measured rates stay, so the JSON can
        // show them beside the given one.
        if (run.givenRate > 0) {
            rate.hz = run.givenRate;
            rate.source = RateSource::Given;
        }
        if (rate.disagrees)
            Note(QStringLiteral("the reports came at %1 samples/s, not the clock's %2: the "
                                "measured rate names the frequencies")
                     .arg(rate.measuredHz, 0, 'f', 1)
                     .arg(rate.clockHz, 0, 'f', 0));
        // Silence or an interrupt is a failure only before the first spectrum. Once there is one,
        // the run goes on to print what it has.
        if (end == Loop::End::Silent && stream->Spectra() == 0)
            return Failure(
                QStringLiteral("the device sent no stream report for %1 s").arg(*timeout));
        if (end == Loop::End::Interrupted && stream->Spectra() == 0)
            return Failure(QStringLiteral("interrupted before the first spectrum"));
    }
    // AnalyseFile has already made sure of a rate, so this catches a session that ended without
    // one.
    if (rate.hz <= 0)
        return Failure(QStringLiteral("the sample rate is not known: give --rate HZ"));
    const SpectrumResult r = stream->Result(rate.hz);
    // Said before the check for an empty result, so that a run which lost all its spectra to gaps
    // shows the reason ahead of the failure.
    if (stream->Skipped() > 0)
        Note(QStringLiteral("%1 left out: they spanned lost reports")
                 .arg(Counted(qint64(stream->Skipped()), QStringLiteral("run"))));
    // For example 3000 samples against a length of 4096: no spectrum is complete, and the message
    // gives what was left over.
    if (r.Empty())
        return Failure(QStringLiteral("too few samples for one spectrum of %1 (%2 left over)")
                           .arg(run.settings.length)
                           .arg(stream->Filled()));
    return PrintSpectrum(run, r, rate, titles, stream->Skipped());
}

} // namespace korvalen::cli
