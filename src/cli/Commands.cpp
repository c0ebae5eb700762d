/*
 * Describes the subcommands of the command-line program in one table (names, help texts, options,
 * argument counts and handlers) and gives those commands shared steps for opening a device,
 * choosing stream variables, reading the catalogue and reporting errors. For a stream,
 * StreamVariables() goes through NamingCatalogue() and LookUpCatalogue() to ReadCatalogueFile(),
 * then has ParseVars() turn names into numbers with what was read. The lower helpers pass an error
 * text back to their caller; UsageError() and Failure() turn such a text into a message and an
 * exit code. Both also store it in lastFailure, the one piece of changing state here, from which
 * LastFailure() reads it back.
 */
#include "cli/Commands.h"

#include "cli/CliIo.h"
#include "cli/CliLink.h"
#include "control/core/CataloguePath.h"
#include "control/core/ProfileFile.h"
#include "device/backend/ReplayDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace korvalen::cli {

namespace {

// Options that take no value leave the second string empty, here and in the table below; the
// others put the placeholder for their value there, such as FILE or S.
OptionDef Json() {
    return {{QStringLiteral("json")}, QString(), QStringLiteral("print JSON")};
}

OptionDef Summary() {
    return {{QStringLiteral("summary")},
            QStringLiteral("FILE"),
            QStringLiteral("write a JSON summary of the run to FILE")};
}

// The help text is a parameter because the catalogue serves two ends: listen, record and spectrum
// take variable names from it, while params and set need it to describe the device.
OptionDef CatalogueOption(const QString& help) {
    return {{QStringLiteral("catalogue")}, QStringLiteral("FILE"), help};
}

// Where the catalogue comes from: the same lookup as the window's.
QString CatalogueHelp() {
    return QStringLiteral("The catalogue is --catalogue FILE, else the one the window uses:\n"
                          "Korvalen.ini beside the program, else ~/.config/korvalen/Korvalen.ini\n"
                          "(copied there from the installed example on first use). It is read,\n"
                          "never written.\n\n");
}

// The fallback goes straight after the word "seconds", so it has to bring its own leading space: "
// (default 5)" gives "for S seconds (default 5)". It is wording for the help alone and sets no
// default, so it must be kept in step with the timeout the command really applies.
OptionDef Timeout(const QString& fallback) {
    return {
        {QStringLiteral("timeout")},
        QStringLiteral("S"),
        QStringLiteral("fail when the device sends nothing awaited for S seconds%1").arg(fallback)};
}

// Puts the options shared by the device commands, then -q, behind the command's own. The
// definitions are moved out of what DeviceOptionDefs() returns, so that list has to belong to this
// call: moving from a list kept between calls would leave the next command with emptied entries.
std::vector<OptionDef> WithDevice(std::vector<OptionDef> options) {
    for (OptionDef& o : DeviceOptionDefs())
        options.push_back(std::move(o));
    options.push_back({{QStringLiteral("q"), QStringLiteral("quiet")},
                       QString(),
                       QStringLiteral("no W-lines, progress or notes on stderr")});
    return options;
}

OptionDef Layout() {
    return {{QStringLiteral("layout")},
            QStringLiteral("L"),
            QStringLiteral("16 (six 16-bit variables, default) or 8 (one 8-bit)")};
}

OptionDef Vars() {
    return {{QStringLiteral("vars")},
            QStringLiteral("LIST"),
            QStringLiteral("variables of channels 1..6, comma-separated")};
}

// Shared by listen and record, the two commands that otherwise stop at the end of a replay file.
OptionDef Follow() {
    return {{QStringLiteral("follow")},
            QString(),
            QStringLiteral("replay:FILE: wait for more at its end, as tail -f, for as long "
                           "as --timeout allows")};
}

} // namespace

// The plural is formed by adding an s for any count but 1, so thing must be a word that takes one:
// 0 gives "0 lines", 1 gives "1 line" and 3 gives "3 lines".
QString Counted(qint64 n, const QString& thing) {
    return QStringLiteral("%1 %2%3").arg(n).arg(thing, n == 1 ? QString() : QStringLiteral("s"));
}

// Formats a run's length and, from one second up, its rate; count is the number of things that
// came in during that time.
QString Duration(double seconds, double count) {
    // Under a second, batches of reports (the device's, the reader's) make
    // any rate a guess.
    if (seconds < 1) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
    // The early return above also keeps a zero duration out of this division. For example, 1000
    // reports in 12.5 seconds give "12.5 s (80/s)", while 0.25 seconds give just "0.250 s".
    return QStringLiteral("%1 s (%2/s)").arg(seconds, 0, 'f', 1).arg(qRound64(count / seconds));
}

// An empty result means go on; a value is the exit code the command should return, its message
// already printed. The catalogue comes first because ParseVars() looks names up in it. The two
// steps fail differently: a catalogue that is there but cannot be read is a Failure(), a bad
// --vars entry a UsageError().
std::optional<int> StreamVariables(const QString& command, const Args& args,
                                   std::optional<Catalogue>& catalogue, ChannelChoice& choice) {
    QString error;
    // This runs even without --vars, so an unreadable catalogue stops the command although no name
    // was asked for.
    if (!NamingCatalogue(args, catalogue, error)) return Failure(error);
    // Without --vars the choice is not touched, and the channels keep what the caller put there.
    if (args.Has(QStringLiteral("vars")) &&
        !ParseVars(args.Value(QStringLiteral("vars")), catalogue, choice, error))
        return UsageError(command, error);
    return std::nullopt;
}

// Adds nothing to the loop for a real device or with --follow; such a run needs some other
// condition to end it. Otherwise the replay is polled, and the loop finishes as Done, a normal
// end, once the file has run out.
void EndAtReplayEnd(Loop& loop, const CliDevice& d, bool follow) {
    if (!d.replay || follow) return;
    // The callback takes a copy of d.replay instead of a reference to d, so it does not depend on
    // the CliDevice object staying in place. The loop is held by reference, and both it and the
    // replay device must still exist whenever the callback runs.
    loop.Every(20, [&loop, replay = d.replay] {
        if (replay->Ended()) loop.Finish(Loop::End::Done);
    });
}

// The table is built on the first call and stays for the rest of the program, so references to its
// entries remain valid. The two numbers after an entry's options are the fewest and the most
// positional arguments: 0 and 0 for list, 2 and 2 for set, 2 and -1 for send, whose BYTE list has
// no upper limit. A command that goes through OpenDeviceFor() needs a minimum of at least 1, since
// DEVICE is read from the first position without a further check.
const std::vector<Command>& AllCommands() {
    // The defaults and limits in these texts (5 seconds, 100 samples before a crossing, 401 from
    // it on, 900000 rows) are plain prose, not taken from the constants the commands use, so a
    // change to one has to be made in both places. The entry for list is the one that does not go
    // through WithDevice(): it takes no DEVICE, and so declares neither the device options nor -q.
    // An option used by several commands comes from a helper above, which keeps its wording the
    // same in each.
    static const std::vector<Command> commands{
        {{QStringLiteral("list"),
          QStringLiteral("list the HID devices"),
          QStringLiteral("[--json]"),
          QStringLiteral("Lists every HID device: path, IDs, release, strings, report lengths\n"
                         "(counting the report ID byte) and the name the window lists it by."),
          QStringLiteral("The index of a device in this list is a DEVICE for the other "
                         "commands."),
          {Json()},
          0,
          0},
         RunList},
        {{QStringLiteral("info"), QStringLiteral("a device's identity, strings and languages"),
          QStringLiteral("DEVICE [--descriptor] [--json]"),
          QStringLiteral("Shows what the window's information dialog shows: vendor, product,\n"
                         "serial number, IDs, report data lengths, indexed strings, languages.\n"
                         "With --descriptor, the report descriptor instead, as the kernel holds\n"
                         "it, item by item, then its reports and their fields."),
          DeviceHelp(),
          WithDevice({{{QStringLiteral("descriptor")},
                       QString(),
                       QStringLiteral("print the report descriptor item by item")},
                      Json()}),
          1, 1},
         RunInfo},
        {{QStringLiteral("listen"), QStringLiteral("print received reports as R-lines"),
          QStringLiteral(
              "DEVICE [--count N] [--seconds S] [--request data|params|both]\n"
              "                        [--layout 16|8] [--vars a,b,c,d,e,f] [--follow] [--stats]\n"
              "                        [--r-lines-only]"),
          QStringLiteral(
              "Prints every input report as the history's R-line, one per line, as\n"
              "the reports come, until N reports, S seconds or Ctrl-C. Where reports\n"
              "were lost, a line \"L n\" stands at that place, as in the window's saved\n"
              "history (not with --r-lines-only). A replay ends at the end of its file\n"
              "unless --follow is given."),
          QStringLiteral(
              "With --request the mode command goes out first, asking for stream data,\n"
              "parameter reports or both, and the stop command at the end; its W-lines\n"
              "go to stderr. Without it nothing is sent, and only what the device sends\n"
              "of its own accord is printed. --layout and --vars choose the stream that\n"
              "--request data asks for, as record's do.\n\n"
              "S seconds count from the first report (from the start when none comes in\n"
              "that time). At the end, the count of reports and of reports lost goes\n"
              "to stderr (with --count, also how many of those received were printed);\n"
              "lost reports are also said as they happen.\n\n"
              "--summary FILE writes the run's counts, gaps and exit as JSON, whatever\n"
              "the exit.\n\n"
              "--stats adds, at the end on stderr (and as \"timing\" in the --summary\n"
              "JSON), how the reports arrived by their time stamps: the rate, the\n"
              "interval between reports (min, median, 99th percentile, max, and a\n"
              "histogram in 1-2-5 steps), the pauses over 10 ms with the time each\n"
              "began (seconds from the first report), and the reports lost. A replay's\n"
              "reports are stamped with the time they fall due at its --replay-rate.\n\n") +
              DeviceHelp(),
          WithDevice({{{QStringLiteral("count")},
                       QStringLiteral("N"),
                       QStringLiteral("stop after N reports")},
                      {{QStringLiteral("seconds")},
                       QStringLiteral("S"),
                       QStringLiteral("stop S seconds after the first report")},
                      {{QStringLiteral("request")},
                       QStringLiteral("WHAT"),
                       QStringLiteral("send the mode command asking for data, params or both")},
                      Layout(),
                      Vars(),
                      CatalogueOption(QStringLiteral("the catalogue the variable names come from")),
                      Follow(),
                      {{QStringLiteral("r-lines-only")},
                       QString(),
                       QStringLiteral("no L-lines where reports were lost")},
                      {{QStringLiteral("stats")},
                       QString(),
                       QStringLiteral("at the end, say how the reports arrived: rate, "
                                      "intervals, pauses, losses")},
                      Summary(),
                      Timeout(QStringLiteral(" (default: wait)"))}),
          1, 1},
         RunListen},
        {{QStringLiteral("send"), QStringLiteral("write one output report"),
          QStringLiteral("DEVICE ID [BYTE...]"),
          QStringLiteral("Writes one output report and prints its W-line."),
          QStringLiteral(
              "ID and each BYTE are hexadecimal, read as the window's byte boxes read\n"
              "them: the low 8 bits of the number, 00 for text that is no hexadecimal\n"
              "number (with a note on stderr). With --strict such an entry is refused\n"
              "and nothing is sent. Bytes not given are 00; the report has the device's\n"
              "output report length.\n\n") +
              DeviceHelp(),
          WithDevice(
              {{{QStringLiteral("strict")},
                QString(),
                QStringLiteral("refuse a BYTE that is no hexadecimal number from 00 to FF")}}),
          2, -1},
         RunSend},
        {{QStringLiteral("record"), QStringLiteral("record the stream to a series or CSV file"),
          QStringLiteral(
              "DEVICE -o FILE [--format series|csv] [--layout 16|8] [--vars a,b,c,d,e,f]\n"
              "                        [--seconds S | --samples N] [--follow]\n"
              "                        [--trigger CH>LEVEL|CH<LEVEL [--pre N] [--post M]\n"
              "                         [--count K] [--hysteresis H]]"),
          QStringLiteral(
              "Records the device's stream: sends the mode command the window sends for\n"
              "these settings, decodes the stream frames, sends the stop command at the\n"
              "end. Progress (samples, rate, lost reports) goes to stderr; Ctrl-C ends\n"
              "the recording and keeps every sample received. A replay ends at the end of\n"
              "its file unless --follow is given."),
          QStringLiteral(
              "series: the window's series file, byte for byte as its save writes the same\n"
              "store: at most 900000 samples (rows 0 to N), written when the recording ends.\n"
              "csv: the chart export's format: header sample,<title 1>,...,<title 6>,time,\n"
              "lost (SeriesN where --vars names none), one row per sample, CR LF,\n"
              "no cap, written as the samples come into FILE.part, whole rows at a time,\n"
              "which becomes FILE at the end (an earlier FILE.part is never overwritten: move\n"
              "it away first). FILE is a file: \"-\" is refused (listen prints the stream).\n"
              "FILE itself is replaced only by a complete recording: a failed write, a\n"
              "kill or a run that received nothing leave it as it was (exit 1).\n"
              "time: seconds (six decimals) from the report of the first row to the report\n"
              "the sample came in; lost: reports lost just before the row. A series file has\n"
              "no place for gaps: they go to stderr.\n"
              "--summary FILE writes samples, reports, lost, short, the gaps with their\n"
              "times, start, end and the exit reason as JSON, whatever the exit.\n"
              "A file of the run (-o, --summary, the replay file, the catalogue) that is\n"
              "another of them is refused before anything starts.\n"
              "A replay ends at the end of its file (exit 0); with --follow it waits\n"
              "there only as long as --timeout (5 s unless given), then exits 1.\n"
              "S seconds count from the first stream report.\n\n"
              "--vars gives the variable of channels 1 to 6 (fewer leave the rest as the\n"
              "window starts them, 0 to 5): numbers, or names of the catalogue's [VarSTM],\n"
              "whose names also become the series titles.\n\n"
              "--trigger records only around crossings of a level by one channel of\n"
              "the 16-bit layout: CH>LEVEL a rising one, CH<LEVEL a falling one; CH is a\n"
              "channel number 1 to 6 or its title. Every sample is looked at. Each of\n"
              "the K captures (--count, default 1) holds N samples before the crossing\n"
              "(--pre, default 100) and M from it on (--post, default 401), the first of\n"
              "the M being the first sample at or past the level. After a crossing the\n"
              "signal must go back past the level by --hysteresis H (default 0) before\n"
              "the next one counts. The CSV numbers each row by its sample in the\n"
              "stream; a series file holds the captures one after the other. The\n"
              "summary lists each trigger's sample and time (\"triggers\"). Fewer\n"
              "captures than asked for by the end: those are written, exit 1.\n\n") +
              CatalogueHelp() + DeviceHelp(),
          WithDevice({{{QStringLiteral("o"), QStringLiteral("output")},
                       QStringLiteral("FILE"),
                       QStringLiteral("the file to write (required)")},
                      {{QStringLiteral("format")},
                       QStringLiteral("F"),
                       QStringLiteral("series (default) or csv")},
                      Layout(),
                      Vars(),
                      {{QStringLiteral("seconds")},
                       QStringLiteral("S"),
                       QStringLiteral("stop S seconds after the first report")},
                      {{QStringLiteral("samples")},
                       QStringLiteral("N"),
                       QStringLiteral("stop after N samples")},
                      Follow(),
                      {{QStringLiteral("trigger")},
                       QStringLiteral("SPEC"),
                       QStringLiteral("record around crossings: CH>LEVEL or CH<LEVEL")},
                      {{QStringLiteral("pre")},
                       QStringLiteral("N"),
                       QStringLiteral("samples before each crossing (default 100)")},
                      {{QStringLiteral("post")},
                       QStringLiteral("M"),
                       QStringLiteral("samples from each crossing on (default 401)")},
                      {{QStringLiteral("count")},
                       QStringLiteral("K"),
                       QStringLiteral("captures to record (default 1)")},
                      {{QStringLiteral("hysteresis")},
                       QStringLiteral("H"),
                       QStringLiteral("how far back past the level re-arms the trigger")},
                      CatalogueOption(QStringLiteral("the catalogue the variable names come from")),
                      Summary(),
                      Timeout(QStringLiteral(" (default 5)"))}),
          1, 1},
         RunRecord},
        {{QStringLiteral("spectrum"),
          QStringLiteral("the amplitude spectrum of the stream or a file"),
          QStringLiteral("DEVICE|FILE [--seconds S] [--length N] [--window NAME]\n"
                         "                        [--average none|linear|exp|peak] [--averages N]\n"
                         "                        [--rate HZ] [--db] [--peaks K] [--json]"),
          QStringLiteral(
              "The amplitude spectrum of every channel: from a device for S seconds\n"
              "(asking for the stream as record does), or from a series or CSV file.\n"
              "Runs of N samples, windowed, each give one spectrum; the spectra are\n"
              "averaged. A sine of amplitude A shows as A at its frequency, whatever the\n"
              "window; DC as the mean. A run that spans lost reports is left out and\n"
              "counted."),
          QStringLiteral(
              "Output: CSV on stdout, header hz,<title 1>,...,<title 6>, one row per bin\n"
              "from 0 Hz to half the sample rate; or with --json the sample rate used\n"
              "(sample_rate_hz, and sample_rate_source: clock, measured, option or file),\n"
              "the runs skipped_for_losses, and per channel (channels, in channel order)\n"
              "its name, its peaks ([{\"hz\", \"level\"}], highest first, read between\n"
              "bins) and its levels per bin.\n"
              "The frequencies come from the mode command's clock; when the reports come\n"
              "more than 1 % faster or slower than it promises, the measured rate is used\n"
              "and a note says so. A CSV file's time column gives its rate; a series file\n"
              "has none: give --rate. --rate always wins.\n"
              "Windows: rect, hann (default), hamming, blackman-harris, flattop.\n"
              "Averages: linear (default; over the whole run, or blocks of --averages N),\n"
              "exp (time constant N spectra, default 8), peak (hold), none (the last).\n"
              "--db gives levels in dB relative to one sample unit.\n"
              "A FILE is an existing regular file; anything else is a DEVICE. The 8-bit\n"
              "layout has one variable: one channel.\n\n") +
              CatalogueHelp() + DeviceHelp(),
          WithDevice(
              {{{QStringLiteral("seconds")},
                QStringLiteral("S"),
                QStringLiteral("a device: S seconds of stream (default 5)")},
               {{QStringLiteral("length")},
                QStringLiteral("N"),
                QStringLiteral("samples per spectrum: a power of two, 256..65536 "
                               "(default 4096)")},
               {{QStringLiteral("window")}, QStringLiteral("NAME"), QStringLiteral("the window")},
               {{QStringLiteral("average")},
                QStringLiteral("MODE"),
                QStringLiteral("none, linear, exp or peak")},
               {{QStringLiteral("averages")},
                QStringLiteral("N"),
                QStringLiteral("spectra per linear average, exp's time constant")},
               {{QStringLiteral("rate")},
                QStringLiteral("HZ"),
                QStringLiteral("samples per second, whatever the clock or file says")},
               {{QStringLiteral("db")}, QString(), QStringLiteral("levels in dB")},
               {{QStringLiteral("peaks")},
                QStringLiteral("K"),
                QStringLiteral("peaks per channel in the JSON (default 5)")},
               Layout(),
               Vars(),
               CatalogueOption(QStringLiteral("the catalogue the variable names come from")),
               Json(),
               Timeout(QStringLiteral(" (default 5)"))}),
          1, 1},
         RunSpectrum},
        {{QStringLiteral("params"), QStringLiteral("print the decoded parameters"),
          QStringLiteral("DEVICE [--catalogue FILE] [--json]"),
          QStringLiteral("Asks the device for parameter reports and prints the first one decoded:\n"
                         "mode, View values, Signalling and Alarm states, Coefficients and\n"
                         "Settings, each with its catalogue label."),
          CatalogueHelp() + DeviceHelp(),
          WithDevice({CatalogueOption(QStringLiteral("the device's catalogue")), Json(),
                      Timeout(QStringLiteral(" (default 5)"))}),
          1, 1},
         RunParams},
        {{QStringLiteral("set"), QStringLiteral("write a Setting, a Coefficient or the mode"),
          QStringLiteral("DEVICE [--catalogue FILE] LABEL=VALUE"),
          QStringLiteral("Writes the Setting or Coefficient row with that label (or mode=<mode\n"
                         "text>) as the window's parameter write does, then waits for the next\n"
                         "parameter report and prints LABEL=<value the device now reports>."),
          QStringLiteral(
              "A Setting takes a whole number from 0 to 65535, a Coefficient a number that\n"
              "fits single precision with at most 3 decimals, as the panel shows it (decimal\n"
              "point . or , whatever the locale; no exponent, no group separators), mode one\n"
              "of the names in the catalogue's [ModeList].\n"
              "The panel's editor follows the same rule. A row may also be named by its\n"
              "place, Setting[N] or Coefficient[N]: the way to a row whose label another\n"
              "row shares (such a label is refused, with the rows it could mean) or one\n"
              "labelled mode, which always means the device's mode.\n"
              "Exits 1 when the device reports another value than the one written.\n\n") +
              CatalogueHelp() + DeviceHelp(),
          WithDevice({CatalogueOption(QStringLiteral("the device's catalogue")),
                      Timeout(QStringLiteral(" (default 5)"))}),
          2, 2},
         RunSet},
    };
    return commands;
}

namespace {
// Holds the latest message given to UsageError() or Failure(). A later failure overwrites it and
// nothing here clears it, so it is empty until the first one.
QString lastFailure;
} // namespace

// Lets code that runs after a failure repeat its reason without having it passed along through the
// exit code.
QString LastFailure() {
    return lastFailure;
}

// For mistakes in the command line. The stored text carries the command's name but not the "see:"
// hint, which is printed only: "record" with "--vars: 7 entries for 6 channels" is kept as
// "record: --vars: 7 entries for 6 channels". Returning the exit code lets a caller report and
// leave in one return statement.
int UsageError(const QString& command, const QString& message) {
    lastFailure = QStringLiteral("%1: %2").arg(command, message);
    Message(lastFailure);
    Message(QStringLiteral("see: korvalen-cli %1 --help").arg(command));
    return ExitUsage;
}

// For errors that are not the command line's fault: the message is printed and stored as it is,
// with no command name in front and no pointer to the help.
int Failure(const QString& message) {
    lastFailure = message;
    Message(message);
    return ExitFailure;
}

// Keeps one wording for this refusal, and through Failure() it is stored for LastFailure() as
// well.
int ModeCommandRefused() {
    return Failure(QStringLiteral("the device did not take the mode command"));
}

// Each path that returns nothing has reported the reason and set exitCode; on success exitCode is
// left as it was, so the caller should read it only when no device came back. The checks go from
// cheap to costly: the options are parsed before any device is looked for, so a mistyped option is
// reported even when the device is absent too.
std::optional<CliDevice> OpenDeviceFor(const QString& command, const Args& args, int& exitCode,
                                       bool receives) {
    DeviceOptions options;
    QString error;
    if (!ReadDeviceOptions(args, options, error)) {
        exitCode = UsageError(command, error);
        return std::nullopt;
    }
    int code = 0;
    // Takes the first positional argument as the DEVICE, so the command's minimum argument count
    // must have been checked before this call.
    auto d = FindDevice(args.Positional().at(0), options, error, code);
    if (!d) {
        // FindDevice() says through code whether the DEVICE text itself was wrong. ExitUsage
        // brings the hint to the help; any other code ends as a plain failure, whatever its value.
        exitCode = code == ExitUsage ? UsageError(command, error) : Failure(error);
        return std::nullopt;
    }
    if (!CheckAccess(*d, error)) {
        exitCode = Failure(error);
        return std::nullopt;
    }
    // A command that waits for reports would get none from a replay without R-lines, so it is told
    // at once instead of running into its timeout or waiting on. Commands that only send pass
    // false for receives and may use such a file. When the contents cannot be read here, the
    // optional is empty and the device is still returned.
    if (receives && d->replay) {
        const auto contents = ReplayDevice::ReadContents(d->replay->FilePath(), true);
        if (contents && contents->reports == 0) {
            exitCode = Failure(QStringLiteral("no R-lines in %1").arg(d->replay->InputName()));
            return std::nullopt;
        }
    }
    return d;
}

// Tells what was not taken over from a replay file as it stood; a real device has no such counts
// and prints nothing.
void SayReplayCounts(const CliDevice& d) {
    if (!d.replay) return;
    // Skipped lines are a Note(), the kind of output that -q is described as turning off.
    if (const int n = d.replay->InvalidLineCount(); n > 0)
        Note(QStringLiteral("%1: %2 neither R- nor W-lines, skipped")
                 .arg(d.replay->InputName(), Counted(n, QStringLiteral("line"))));
    // Cut lines go out as a Message() instead, since part of a report's data was dropped. The
    // length counts the report ID byte, so one is taken off to give the number of data bytes.
    if (const int n = d.replay->CutLineCount(); n > 0)
        Message(QStringLiteral("%1: %2 longer than the device's report, cut to %3 data bytes")
                    .arg(d.replay->InputName(), Counted(n, QStringLiteral("R-line")))
                    .arg(ReplayDevice::InputReportLength - 1));
}

// Returns the position of name, or -1. An exact match anywhere in the list wins over one that
// differs in case, and among equals the first is taken: in the list "speed", "Speed" the text
// "Speed" gives 1, while "SPEED" gives 0.
qsizetype FindName(const QStringList& names, const QString& name) {
    qsizetype i = names.indexOf(name);
    // The test for i < 0 does two jobs: it skips the loop after an exact match, and it ends the
    // loop at the first match that ignores case.
    for (qsizetype j = 0; i < 0 && j < names.size(); ++j)
        if (names.at(j).compare(name, Qt::CaseInsensitive) == 0) i = j;
    return i;
}

// Fills choice.item[1] onwards from the comma-separated list; channels count from 1, list entries
// from 0. "3,,7" sets channel 1 to 3 and channel 3 to 7, and leaves channel 2 and those after 3 as
// the caller had them. Entries are stored as they are read, so after a false result the earlier
// ones have already changed choice, and the caller should not go on with it.
bool ParseVars(const QString& text, const std::optional<Catalogue>& catalogue,
               ChannelChoice& choice, QString& error) {
    // Empty parts are kept, because their place tells which channel is skipped. They also count
    // towards the limit: "1,2,3,4,5,6," has seven entries and is refused, while an empty text is
    // one empty entry and changes nothing.
    const QStringList entries = text.split(QLatin1Char(','));
    if (entries.size() > ChannelCount) {
        error = QStringLiteral("--vars: %1 entries for 6 channels").arg(entries.size());
        return false;
    }
    for (int k = 1; k <= int(entries.size()); ++k) {
        const QString e = entries.at(k - 1).trimmed();
        if (e.isEmpty()) continue;
        bool number = false;
        const int n = e.toInt(&number, 10);
        // A number is tried before a name, so a catalogue variable named "12" cannot be reached by
        // that name unless it is also the variable at position 12. A negative number parses and is
        // refused by the range check; one too large for an int does not parse and goes on as a
        // name.
        if (number) {
            if (n < 0 || n > 255) {
                error = QStringLiteral("--vars: variable %1 out of range 0 to 255").arg(e);
                return false;
            }
            choice.item[k] = n;
            continue;
        }
        // NamingCatalogue() accepts that there is no catalogue at all, so this can happen in a
        // normal run; numbers still work then.
        if (!catalogue) {
            error = QStringLiteral("--vars: \"%1\" is a name; names need a catalogue "
                                   "(--catalogue FILE)")
                        .arg(e);
            return false;
        }
        // The position in the catalogue's list is the variable's number, counted from 0, so the
        // order of that list must be kept as read.
        const qsizetype i = FindName(catalogue->variables, e);
        if (i < 0) {
            error = QStringLiteral("--vars: \"%1\" is not in the catalogue's [VarSTM] (%2)")
                        .arg(e, catalogue->variables.join(QStringLiteral(", ")));
            return false;
        }
        // The mode command has one byte per channel: a later name would be
        // sent as another variable.
        if (i > 255) {
            error = QStringLiteral("--vars: \"%1\" is variable %2 of the catalogue; the mode "
                                   "command carries variables 0 to 255")
                        .arg(e)
                        .arg(i);
            return false;
        }
        // The checks above leave i between 0 and 255, so the cast loses nothing.
        choice.item[k] = int(i);
    }
    return true;
}

// Gets the catalogue for commands that can do without one. The result is true both with a
// catalogue and with none to be found, so the caller must test the optional before using it. It is
// false only when there is one that cannot be read, and error then says why.
bool NamingCatalogue(const Args& args, std::optional<Catalogue>& catalogue, QString& error) {
    // Only names come from it: without one anywhere, variables go by number.
    bool found = false;
    catalogue = LookUpCatalogue(args, error, found);
    // LookUpCatalogue() has written its "no catalogue" text by now; it is removed because that
    // case is no error here.
    if (!found) error.clear();
    return !found || catalogue.has_value();
}

// Returns nothing, with error filled in, for a file that is refused; otherwise returns the
// catalogue, even when some of its sections were too long to be taken whole.
std::optional<Catalogue> ReadCatalogueFile(const QString& path, QString& error) {
    // The window's reader and its guard: a pipe, a device or a file that is
    // too large or no text is refused before it is read whole.
    const ProfileFile ini(path);
    QString why;
    // An empty why after the switch means the file can be read. There is no default case, so a new
    // Refusal value needs a case of its own that sets why; without it the file would be read as if
    // nothing were wrong.
    switch (ini.ReadRefusal()) {
    case ProfileFile::Refusal::None:
        // None by itself is not taken to mean that a file is there: a missing path or a directory
        // fails isFile() and gets its reason from WhyNotReadable().
        if (!QFileInfo(path).isFile()) why = WhyNotReadable(path);
        break;
    case ProfileFile::Refusal::NotRegularFile:
    case ProfileFile::Refusal::Unreadable:
        why = WhyNotReadable(path);
        break;
    case ProfileFile::Refusal::TooLarge:
        // Shifting by 20 bits turns bytes into whole MiB, dropping any fraction: 4194304 bytes
        // would show as 4.
        why = QStringLiteral("larger than %1 MiB").arg(ProfileFile::MaxBytes >> 20);
        break;
    case ProfileFile::Refusal::NotText:
        why = QStringLiteral("not a text file");
        break;
    }
    if (!why.isEmpty()) {
        error = QStringLiteral("cannot read the catalogue %1: %2").arg(path, why);
        return std::nullopt;
    }
    const Catalogue catalogue = ReadCatalogue(ini);
    // A section that was cut is reported but does not stop the command, which goes on with the
    // keys that were kept.
    for (const QString& section : catalogue.cutSections())
        Message(QStringLiteral("catalogue %1: [%2] has more than %3 keys; the rest are left out")
                    .arg(path, section)
                    .arg(MaxParamRows));
    return catalogue;
}

// Uses found to tell two failures apart: false means there is no catalogue anywhere, true with an
// empty result means there is one but it could not be read. NamingCatalogue() forgives the first
// and not the second.
std::optional<Catalogue> LookUpCatalogue(const Args& args, QString& error, bool& found) {
    const QString given = args.Value(QStringLiteral("catalogue"));
    // Qt takes this folder from the running application object, so a QCoreApplication must exist
    // before the lookup.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString path = FindCatalogue(given, programDir);
    // A path given with --catalogue counts as found even if nothing is there. A mistyped path
    // therefore ends in an error from ReadCatalogueFile(), and does not pass for a run without a
    // catalogue.
    found = !given.isEmpty() || QFileInfo::exists(path);
    if (!found) {
        error = QStringLiteral("no catalogue: give --catalogue FILE, or put Korvalen.ini in one of "
                               "%1")
                    .arg(CatalogueSearchText(programDir));
        return std::nullopt;
    }
    return ReadCatalogueFile(path, error);
}

} // namespace korvalen::cli
