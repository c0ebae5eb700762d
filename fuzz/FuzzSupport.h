#pragma once
// Shared by the fuzz targets: the parsers under test read real files, so each
// input goes through one scratch file per process (in memory where possible).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace korvalen::fuzz {

// Keep one as a function-local static: the file goes when the process ends.
struct ScratchFile {
    explicit ScratchFile(const char* name)
        : path(QStringLiteral("%1/korvalen-fuzz-%2-%3")
                   .arg(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                  : QDir::tempPath())
                   .arg(getpid())
                   .arg(QString::fromLatin1(name))) {}
    ~ScratchFile() { QFile::remove(path); }
    const QString path;
};

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", qPrintable(path));
        std::abort();
    }
}

// A broken invariant is a crash for the fuzzer, with the reason on stderr.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

} // namespace korvalen::fuzz
