#pragma once
// Where the tool's text goes: data on stdout, messages on stderr, both UTF-8
// whatever the locale. A stdout that is closed under us (a pipe whose reader
// left) is noticed, so a command can end cleanly instead of dying of SIGPIPE.

#include <QByteArray>
#include <QString>

namespace korvalen::cli {

// Called first thing: a standard stream the tool was started without is
// held by /dev/null, so no file the tool opens can take its number and
// receive text meant for the terminal. A missing stdout still fails the
// first write to it.
void GuardStandardStreams();

// Writes to stdout; false once stdout cannot be written any more.
bool Out(const QByteArray& bytes);
bool Out(const QString& text);
bool OutLine(const QString& line);
bool FlushOut();
// Why stdout could not be written (errno), 0 while it could.
int OutError();
// The end of a command: stdout flushed, and a failure to write it (other
// than a reader that went away) said on stderr and turned into ExitFailure.
int FinishOutput(int exitCode);

// "korvalen-cli: <text>" on stderr.
void Message(const QString& text);
// Writes as is to stderr (progress lines).
void ErrRaw(const QString& text);
bool StderrIsTerminal();

// Why a file cannot be read, in the system's words ("Permission denied").
QString WhyNotReadable(const QString& path);

// --quiet: no W-lines, no progress, no notes; errors and summaries still go
// to stderr.
void SetQuiet(bool quiet);
bool Quiet();
// A message that --quiet leaves out.
void Note(const QString& text);

} // namespace korvalen::cli
