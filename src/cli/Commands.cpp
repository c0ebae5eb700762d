#include "cli/Commands.h"

#include "cli/CliIo.h"
#include "control/core/CataloguePath.h"
#include "control/core/ProfileFile.h"
#include "device/backend/ReplayDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace korvalen::cli {

namespace {

OptionDef Json() {
    return {{QStringLiteral("json")}, QString(), QStringLiteral("print JSON")};
}

OptionDef Summary() {
    return {{QStringLiteral("summary")},
            QStringLiteral("FILE"),
            QStringLiteral("write a JSON summary of the run to FILE")};
}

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

OptionDef Timeout(const QString& fallback) {
    return {
        {QStringLiteral("timeout")},
        QStringLiteral("S"),
        QStringLiteral("fail when the device sends nothing awaited for S seconds%1").arg(fallback)};
}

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

OptionDef Follow() {
    return {{QStringLiteral("follow")},
            QString(),
            QStringLiteral("replay:FILE: wait for more at its end, as tail -f")};
}

} // namespace

QString Counted(qint64 n, const QString& thing) {
    return QStringLiteral("%1 %2%3").arg(n).arg(thing, n == 1 ? QString() : QStringLiteral("s"));
}

QString Duration(double seconds, double count) {
    // Under a second, batches of reports (the device's, the reader's) make
    // any rate a guess.
    if (seconds < 1) return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
    return QStringLiteral("%1 s (%2/s)").arg(seconds, 0, 'f', 1).arg(qRound64(count / seconds));
}

const std::vector<Command>& AllCommands() {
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
              "                        [--layout 16|8] [--vars a,b,c,d,e,f] [--follow] [--stats]"),
          QStringLiteral("Prints every input report as the history's R-line, one per line, as\n"
                         "the reports come, until N reports, S seconds or Ctrl-C. A replay ends\n"
                         "at the end of its file unless --follow is given."),
          QStringLiteral(
              "With --request the mode command goes out first, asking for stream data,\n"
              "parameter reports or both, and the stop command at the end; its W-lines\n"
              "go to stderr. Without it nothing is sent, and only what the device sends\n"
              "of its own accord is printed. --layout and --vars choose the stream that\n"
              "--request data asks for, as record's do.\n\n"
              "S seconds count from the first report (from the start when none comes in\n"
              "that time). At the end, the count of reports and of reports lost goes\n"
              "to stderr; lost reports are also said as they happen.\n\n"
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
              "                        [--seconds S | --samples N] [--follow]"),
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
              "times, start, end and the exit reason as JSON.\n"
              "S seconds count from the first stream report.\n\n"
              "--vars gives the variable of channels 1 to 6 (fewer leave the rest as the\n"
              "window starts them, 0 to 5): numbers, or names of the catalogue's [VarSTM],\n"
              "whose names also become the series titles.\n\n") +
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
                      CatalogueOption(QStringLiteral("the catalogue the variable names come from")),
                      Summary(),
                      Timeout(QStringLiteral(" (default 5)"))}),
          1, 1},
         RunRecord},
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

int UsageError(const QString& command, const QString& message) {
    Message(QStringLiteral("%1: %2").arg(command, message));
    Message(QStringLiteral("see: korvalen-cli %1 --help").arg(command));
    return ExitUsage;
}

int Failure(const QString& message) {
    Message(message);
    return ExitFailure;
}

int ModeCommandRefused() {
    return Failure(QStringLiteral("the device did not take the mode command"));
}

std::optional<CliDevice> OpenDeviceFor(const QString& command, const Args& args, int& exitCode,
                                       bool receives) {
    DeviceOptions options;
    QString error;
    if (!ReadDeviceOptions(args, options, error)) {
        exitCode = UsageError(command, error);
        return std::nullopt;
    }
    int code = 0;
    auto d = FindDevice(args.Positional().at(0), options, error, code);
    if (!d) {
        exitCode = code == ExitUsage ? UsageError(command, error) : Failure(error);
        return std::nullopt;
    }
    if (!CheckAccess(*d, error)) {
        exitCode = Failure(error);
        return std::nullopt;
    }
    if (receives && d->replay) {
        const auto contents = ReplayDevice::ReadContents(d->replay->FilePath(), true);
        if (contents && contents->reports == 0) {
            exitCode = Failure(QStringLiteral("no R-lines in %1").arg(d->replay->InputName()));
            return std::nullopt;
        }
    }
    return d;
}

void SayReplayCounts(const CliDevice& d) {
    if (!d.replay) return;
    if (const int n = d.replay->InvalidLineCount(); n > 0)
        Note(QStringLiteral("%1: %2 neither R- nor W-lines, skipped")
                 .arg(d.replay->InputName(), Counted(n, QStringLiteral("line"))));
    if (const int n = d.replay->CutLineCount(); n > 0)
        Message(QStringLiteral("%1: %2 longer than the device's report, cut to %3 data bytes")
                    .arg(d.replay->InputName(), Counted(n, QStringLiteral("R-line")))
                    .arg(ReplayDevice::InputReportLength - 1));
}

bool ParseVars(const QString& text, const std::optional<Catalogue>& catalogue,
               ChannelChoice& choice, QString& error) {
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
        if (number) {
            if (n < 0 || n > 255) {
                error = QStringLiteral("--vars: variable %1 out of range 0 to 255").arg(e);
                return false;
            }
            choice.item[k] = n;
            continue;
        }
        if (!catalogue) {
            error = QStringLiteral("--vars: \"%1\" is a name; names need a catalogue "
                                   "(--catalogue FILE)")
                        .arg(e);
            return false;
        }
        // The exact name first, then one that differs only in case.
        qsizetype i = catalogue->variables.indexOf(e);
        for (qsizetype j = 0; i < 0 && j < catalogue->variables.size(); ++j)
            if (catalogue->variables.at(j).compare(e, Qt::CaseInsensitive) == 0) i = j;
        if (i < 0) {
            error = QStringLiteral("--vars: \"%1\" is not in the catalogue's [VarSTM] (%2)")
                        .arg(e, catalogue->variables.join(QStringLiteral(", ")));
            return false;
        }
        choice.item[k] = int(i);
    }
    return true;
}

bool NamingCatalogue(const Args& args, std::optional<Catalogue>& catalogue, QString& error) {
    // Only names come from it: without one anywhere, variables go by number.
    bool found = false;
    catalogue = LookUpCatalogue(args, error, found);
    if (!found) error.clear();
    return !found || catalogue.has_value();
}

std::optional<Catalogue> ReadCatalogueFile(const QString& path, QString& error) {
    // The window's reader and its guard: a pipe, a device or a file that is
    // too large or no text is refused before it is read whole.
    const ProfileFile ini(path);
    QString why;
    switch (ini.ReadRefusal()) {
    case ProfileFile::Refusal::None:
        if (!QFileInfo(path).isFile()) why = WhyNotReadable(path);
        break;
    case ProfileFile::Refusal::NotRegularFile:
    case ProfileFile::Refusal::Unreadable:
        why = WhyNotReadable(path);
        break;
    case ProfileFile::Refusal::TooLarge:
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
    for (const QString& section : catalogue.cutSections())
        Message(QStringLiteral("catalogue %1: [%2] has more than %3 keys; the rest are left out")
                    .arg(path, section)
                    .arg(MaxParamRows));
    return catalogue;
}

std::optional<Catalogue> LookUpCatalogue(const Args& args, QString& error, bool& found) {
    const QString given = args.Value(QStringLiteral("catalogue"));
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString path = FindCatalogue(given, programDir);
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
