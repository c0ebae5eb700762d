/*
 * Writes the tool's data to stdout and its messages to stderr, and remembers whether stdout has
 * failed. The first failure sticks: its errno is kept, later calls of Out return false without
 * trying, and FinishOutput turns it into the exit code. GuardStandardStreams has to run before
 * other files are opened.
 */
#include "cli/CliIo.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvalen::cli {

namespace {
bool outFailed = false;
int outErrno = 0;
bool quiet = false;
} // namespace

void GuardStandardStreams() {
    // The rising order matters: open returns the lowest free number, so once the lower streams are
    // settled, a closed one is normally filled by the open itself and needs no dup2.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        if (fd == STDOUT_FILENO) {
            outFailed = true;
            outErrno = EBADF;
        }
    }
}

bool Out(const QByteArray& bytes) {
    if (outFailed) return false;
    // stdout may be buffered, so true means accepted and not yet written; a full disk may show
    // only in FlushOut.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
        outFailed = true;
        outErrno = errno;
    }
    return !outFailed;
}

bool Out(const QString& text) {
    return Out(text.toUtf8());
}

bool OutLine(const QString& line) {
    return Out(line.toUtf8() + '\n');
}

bool FlushOut() {
    if (!outFailed && std::fflush(stdout) != 0) {
        outFailed = true;
        outErrno = errno;
    }
    return !outFailed;
}

int OutError() {
    return outFailed ? outErrno : 0;
}

int FinishOutput(int exitCode) {
    FlushOut();
    const int err = OutError();
    // A reader that went away (a pipe into head) took what it wanted.
    if (err == 0 || err == EPIPE) return exitCode;
    Message(QStringLiteral("cannot write to standard output: %1")
                .arg(QString::fromLocal8Bit(std::strerror(err))));
    // A failed write turns 0 into 1, while a code such as 2 is kept.
    return exitCode == 0 ? 1 : exitCode;
}

void Message(const QString& text) {
    const QByteArray bytes = QByteArrayLiteral("korvalen-cli: ") + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void ErrRaw(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

QString WhyNotReadable(const QString& path) {
    const QFileInfo info(path);
    // Directories come first, since a read-only open of one can succeed. O_NONBLOCK below keeps a
    // pipe without a writer from blocking the open.
    if (info.isDir()) return QString::fromLocal8Bit(std::strerror(EISDIR));
    // The system knows best why it will not open the file (permission, a
    // missing folder, a dangling link).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return info.isFile() ? QString::fromLocal8Bit(std::strerror(EACCES))
                         : QStringLiteral("not a regular file");
}

void SetQuiet(bool on) {
    quiet = on;
}

bool Quiet() {
    return quiet;
}

void Note(const QString& text) {
    if (!quiet) Message(text);
}

} // namespace korvalen::cli
