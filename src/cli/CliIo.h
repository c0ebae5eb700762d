#pragma once
// Where the tool's text goes: data on stdout, messages on stderr, both UTF-8
// whatever the locale. A stdout that is closed under us (a pipe whose reader
// left) is noticed, so a command can end cleanly instead of dying of SIGPIPE.

#include <QByteArray>
#include <QString>

namespace korvalen::cli {

// Writes to stdout; false once stdout cannot be written any more.
bool Out(const QByteArray& bytes);
bool Out(const QString& text);
bool OutLine(const QString& line);
bool FlushOut();
// Why stdout could not be written (errno), 0 while it could.
int OutError();

// "korvalen-cli: <text>" on stderr.
void Message(const QString& text);
// Writes as is to stderr (progress lines).
void ErrRaw(const QString& text);
bool StderrIsTerminal();

} // namespace korvalen::cli
