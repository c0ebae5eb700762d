/*
 * Checks, before a run begins, that no file it would write is also another file it names, and
 * words the messages about files an earlier run left behind. CheckRunFiles lists the named files,
 * reduces each path to an identity that does not depend on its spelling, and stops at the first
 * clash that involves an output. After that it asks whether the summary can be created and reports
 * leftovers beside the outputs. Part files and temporaries are sought from the path
 * SafeFile::Resolve gives, not from the path as typed.
 */
#include "cli/RunFiles.h"

#include "cli/CliIo.h"
#include "cli/Commands.h"
#include "common/core/ErrorText.h"
#include "common/core/SafeFile.h"
#include "control/core/CataloguePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace korvalen::cli {

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The file a path means: its device and inode when it is there, else the
// real path of its folder with its name, which is where it would be created.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString where;

    // A file that is there is known by device and inode alone, one that is not by its path alone,
    // so the two kinds never compare equal.
    bool operator==(const FileId& o) const {
        return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : where == o.where);
    }
};

FileId IdOf(const QString& path) {
    FileId id;
    struct stat st {};
    // stat follows symbolic links, so a link and its target give the same numbers, as two hard
    // links do. Any failure of stat, not just a missing file, goes on to the path below.
    if (::stat(Native(path).constData(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    const QFileInfo info(SafeFile::Resolve(path));
    char buf[PATH_MAX];
    const QString folder = info.absolutePath();
    // realpath needs a folder that exists; when it fails, the absolute path is used as it stands.
    // With no file x there, "x" and "./x" both become the real folder plus "/x".
    id.where = (::realpath(Native(folder).constData(), buf) ? QFile::decodeName(buf) : folder) +
               u'/' + info.fileName();
    return id;
}

QString ShellQuoted(const QString& path) {
    QString q = path;
    // Within single quotes a shell takes everything literally but the quote itself, which must
    // close the string, stand escaped and open it again: it's becomes 'it'\''s'.
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

struct NamedFile {
    QString role; // "-o", "--summary", "the replay file", "the catalogue"
    QString path;
    bool output;
};

} // namespace

int CheckRunFiles(const QString& command, const Args& args) {
    std::vector<NamedFile> files;
    const auto add = [&](const QString& role, const QString& path, bool output) {
        // An option that was not given has an empty value and takes no part in the comparison.
        if (!path.isEmpty()) files.push_back({role, path, output});
    };
    add(QStringLiteral("-o"), args.Value(QStringLiteral("output")), true);
    const QString summary = args.Value(QStringLiteral("summary"));
    add(QStringLiteral("--summary"), summary, true);
    const QString device = args.Positional().value(0);
    if (device.startsWith(QLatin1String("replay:")) && device != QLatin1String("replay:-"))
        add(QStringLiteral("the replay file"), device.mid(7), false);
    // The catalogue a run reads: the one given, or the one the lookup finds
    // for the variable names of a recording.
    if (args.Has(QStringLiteral("catalogue")) || command == QLatin1String("record")) {
        const QString catalogue = FindCatalogue(args.Value(QStringLiteral("catalogue")),
                                                QCoreApplication::applicationDirPath());
        // A catalogue given by option is compared even when the file is missing; one from the
        // lookup counts only when it is there.
        if (args.Has(QStringLiteral("catalogue")) || QFileInfo::exists(catalogue))
            add(QStringLiteral("the catalogue"), catalogue, false);
    }

    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].output) continue;
        const FileId id = IdOf(files[i].path);
        for (size_t j = 0; j < files.size(); ++j) {
            // A pair of outputs is compared once: with -o at 0 and --summary at 1, it is met when
            // i is 0 and skipped when i is 1. Two inputs are never compared, so they may be one
            // file.
            if (j == i || (files[j].output && j < i) || !(IdOf(files[j].path) == id)) continue;
            return UsageError(command,
                              QStringLiteral("%1 %2 and %3 %4 are the same file; "
                                             "nothing was started")
                                  .arg(files[i].role, files[i].path, files[j].role, files[j].path));
        }
    }

    if (!summary.isEmpty()) {
        if (const int err = SafeFile::Obstacle(summary); err != 0)
            return Failure(QStringLiteral("cannot create %1: %2").arg(summary, LibcErrorText(err)));
        SayLeftovers(summary);
    }
    if (args.Has(QStringLiteral("output"))) SayLeftovers(args.Value(QStringLiteral("output")));
    return 0;
}

QString PartPathOf(const QString& target) {
    return SafeFile::Resolve(target) + QStringLiteral(".part");
}

QString PartInTheWay(const QString& part) {
    // QFileInfo gives size 0 for a missing file too, so the wording below fits only when the part
    // file exists.
    const qint64 size = QFileInfo(part).size();
    if (size == 0)
        return QStringLiteral("%1 is in the way: an empty file left by a recording that was "
                              "killed as it began; remove it (rm -- %2) and run again")
            .arg(part, ShellQuoted(part));
    return QStringLiteral("%1 is in the way: the rows of an earlier recording that did not "
                          "finish (%2 bytes); keep them under another name (mv -- %3 NEW.csv) "
                          "or remove them (rm -- %3), then run again")
        .arg(part)
        .arg(size)
        .arg(ShellQuoted(part));
}

void SayLeftovers(const QString& target) {
    // The safe writer's temporary: "<name>.XXXXXX.tmp" beside the real file.
    const QFileInfo real(SafeFile::Resolve(target));
    // The name is escaped so that its dots match only dots: for run.csv, run.csv.a1B2c3.tmp
    // matches and run.csv.part does not.
    const QRegularExpression tmp(u'^' + QRegularExpression::escape(real.fileName()) +
                                 QStringLiteral("\\.[A-Za-z0-9]{6}\\.tmp$"));
    const QDir folder = real.absoluteDir();
    // Without Hidden, the temporary of a target whose name begins with a dot would be passed over.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!tmp.match(name).hasMatch()) continue;
        const QString left = folder.filePath(name);
        Message(QStringLiteral("%1 is left from a write of %2 that was killed: it is incomplete "
                               "and nothing reads it; remove it with rm -- %3")
                    .arg(left, real.filePath(), ShellQuoted(left)));
    }
}

} // namespace korvalen::cli
