// korvalen-cli: the device from scripts, terminals and test benches, on the
// same parts as the window and without a display.

#include "cli/CliIo.h"
#include "cli/Commands.h"
#include "cli/RunFiles.h"
#include "cli/RunSummary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <csignal>

using namespace korvalen::cli;

namespace {

QString Overview() {
    QString text =
        QStringLiteral("Usage: korvalen-cli COMMAND [ARGS...]\n\n"
                       "The Korvalen measuring device from the command line.\n\nCommands:\n");
    for (const Command& c : AllCommands())
        text += QStringLiteral("  %1%2\n").arg(c.def.name.leftJustified(8), c.def.brief);
    text += QStringLiteral(
        "\n`korvalen-cli COMMAND --help` tells more. Data goes to stdout, messages to\n"
        "stderr. Exit status: 0 done, 1 device or I/O failure, 2 usage error.\n");
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything opens a file that could take a missing stream's number.
    GuardStandardStreams();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvalen-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVALEN_VERSION));
    // A closed stdout is noticed where it is written, not by dying.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        Message(QStringLiteral("no command given"));
        ErrRaw(Overview());
        return ExitUsage;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        Out(Overview());
        return FinishOutput(ExitOk);
    }
    if (name == QLatin1String("--version")) {
        OutLine(QStringLiteral("korvalen-cli " KORVALEN_VERSION));
        return FinishOutput(ExitOk);
    }
    for (const Command& c : AllCommands()) {
        if (c.def.name != name) continue;
        Args parsed;
        QString error;
        switch (ArgParser::Parse(c.def, args, parsed, error)) {
        case ArgParser::HelpAsked:
            Out(ArgParser::HelpText(c.def));
            return FinishOutput(ExitOk);
        case ArgParser::Invalid:
            return UsageError(name, error);
        case ArgParser::Parsed:
            break;
        }
        SetQuiet(parsed.Has(QStringLiteral("quiet")));
        // Nothing starts that would overwrite one of its own files, and no
        // summary is written then: it would be the overwrite.
        if (const int refused = CheckRunFiles(name, parsed); refused != 0)
            return FinishOutput(refused);
        const int code = c.run(parsed);
        return FinishOutput(RunSummary::ConcludeEarlyEnd(name, parsed, started, code));
    }
    Message(QStringLiteral("unknown command \"%1\"").arg(name));
    ErrRaw(Overview());
    return ExitUsage;
}
