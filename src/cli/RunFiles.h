#pragma once
// The files of a run of record or listen, looked at before anything starts:
// two outputs, or an output and an input (the replay file, the catalogue),
// that are one file are refused, whatever path names it (a symbolic link, a
// hard link, "./x" for "x"); a summary that could not be created is found
// out now, not after an hour of recording; and what a killed run left
// beside a target is named, with the way to go on.

#include "cli/CliArgs.h"

#include <QString>

namespace korvalen::cli {

// 0 when the run may start; otherwise the message is out and the exit code
// is returned.
int CheckRunFiles(const QString& command, const Args& args);

// Where a recording to `target` grows: beside the file a symbolic link
// points to, as the safe writer puts it.
QString PartPathOf(const QString& target);

// Why an existing .part stops a recording, and what to do with it.
QString PartInTheWay(const QString& part);

// Temporary files of a write to `target` that a kill cut short, each said on
// stderr with the command that removes it.
void SayLeftovers(const QString& target);

} // namespace korvalen::cli
