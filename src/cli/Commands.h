#pragma once
// The commands of korvalen-cli. Each takes the arguments after its name and
// returns the exit code.

#include "cli/CliArgs.h"
#include "cli/CliDevice.h"
#include "common/core/Channels.h"
#include "control/core/Catalogue.h"

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace korvalen::cli {

struct Command {
    CommandDef def;
    int (*run)(const Args& args);
};

// In the order the overview lists them.
const std::vector<Command>& AllCommands();

int RunList(const Args& args);
int RunInfo(const Args& args);
int RunListen(const Args& args);
int RunSend(const Args& args);
int RunRecord(const Args& args);
// record --trigger
int RunTriggeredRecord(const Args& args);
int RunSpectrum(const Args& args);
int RunParams(const Args& args);
int RunSet(const Args& args);

// A usage error: the message, a pointer to --help, ExitUsage.
int UsageError(const QString& command, const QString& message);
// A device or I/O failure: the message, ExitFailure.
int Failure(const QString& message);
// The message of the last UsageError or Failure, for the run summary.
QString LastFailure();

// The device took none of the mode command: ExitFailure.
int ModeCommandRefused();

// The DEVICE of a command (its first argument, with the device options),
// found and checked for access; nullopt once the message is out, with the
// exit code in exitCode. For a command that `receives`, a replayed file
// with no report in it fails at once rather than after a wait.
std::optional<CliDevice> OpenDeviceFor(const QString& command, const Args& args, int& exitCode,
                                       bool receives = true);

// What a replay skipped or cut, on stderr.
void SayReplayCounts(const CliDevice& d);

// The variables of channels 1 to 6 that --vars chose, as list indexes.
struct ChannelChoice {
    std::array<std::optional<int>, ChannelCount + 1> item;
};

// --vars: up to six entries, each a variable number or a [VarSTM] name; an
// empty entry leaves its channel alone.
bool ParseVars(const QString& text, const std::optional<Catalogue>& catalogue,
               ChannelChoice& choice, QString& error);

// Where `name` is in `names`: the exact name first, else one that differs
// only in case, as a person types it; -1 when none.
qsizetype FindName(const QStringList& names, const QString& name);

// The naming catalogue and the --vars choice of a command that streams:
// nullopt when both are in hand, else the exit code, its message said.
std::optional<int> StreamVariables(const QString& command, const Args& args,
                                   std::optional<Catalogue>& catalogue, ChannelChoice& choice);

// A replay (without --follow) ends the loop at the end of its input; the
// stop then handles every report of it.
class Loop;
void EndAtReplayEnd(Loop& loop, const CliDevice& d, bool follow);

// The catalogue that names the variables, found by LookUpCatalogue, else
// none. False with the message in `error` when the one found cannot be read.
bool NamingCatalogue(const Args& args, std::optional<Catalogue>& catalogue, QString& error);

// "1 report", "2 reports".
QString Counted(qint64 n, const QString& thing);

// "2.9 s (1000/s)" for `count` things in `seconds`; no rate for a run too
// short to measure one ("0.104 s").
QString Duration(double seconds, double count);

// The catalogue file read as the window reads it, without writing its date:
// nullopt with the message in `error` when it cannot be read.
std::optional<Catalogue> ReadCatalogueFile(const QString& path, QString& error);

// The command's catalogue, found as the window finds its own: --catalogue
// FILE, else beside the program, in ~/.config/korvalen or the installed
// example. `found` is false when none was given and none is anywhere; the
// message then says where the lookup looked.
std::optional<Catalogue> LookUpCatalogue(const Args& args, QString& error, bool& found);

} // namespace korvalen::cli
