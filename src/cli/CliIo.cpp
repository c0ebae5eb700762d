#include "cli/CliIo.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace korvalen::cli {

namespace {
bool outFailed = false;
int outErrno = 0;
} // namespace

bool Out(const QByteArray& bytes) {
    if (outFailed) return false;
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

} // namespace korvalen::cli
