/*
 * Works out where Korvalen.ini is opened from. DefaultCatalogueFolders only puts candidate folders
 * together, while ResolveCataloguePath looks on disk and may create the user's folder and copy an
 * example into it. CatalogueSearchText builds on the same folder list, so its message names the
 * places the lookup tries.
 */
#include "control/core/CataloguePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvalen {

namespace {

const QString kFileName = QStringLiteral("Korvalen.ini");

QString InDir(const QString& dir) {
    return QDir(dir).filePath(kFileName);
}

} // namespace

CatalogueFolders DefaultCatalogueFolders(const QString& programDir) {
    CatalogueFolders folders;
    folders.programDir = programDir;
    folders.userDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/korvalen");
    // cleanPath folds the "..", so /usr/bin gives /usr/share/korvalen. removeDuplicates compares
    // plain strings and would otherwise miss the same folder coming from the system's data
    // locations.
    folders.exampleDirs << QDir::cleanPath(programDir + QStringLiteral("/../share/korvalen"));
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.exampleDirs << QDir::cleanPath(data + QStringLiteral("/korvalen"));
    folders.exampleDirs.removeDuplicates();
    return folders;
}

QString ResolveCataloguePath(const CatalogueFolders& folders) {
    const QString beside = InDir(folders.programDir);
    if (QFileInfo::exists(beside)) return beside;

    const QString own = InDir(folders.userDir);
    if (QFileInfo::exists(own)) return own;
    for (const QString& dir : folders.exampleDirs) {
        const QString example = InDir(dir);
        // A directory that happens to bear the catalogue's name is passed over and the next folder
        // is tried.
        if (!QFileInfo(example).isFile()) continue;
        if (QDir().mkpath(folders.userDir) && QFile::copy(example, own)) {
            // Whether a copy keeps the source's mode differs between Qt
            // versions, and an example may be installed read-only; the date
            // write needs the user's copy writable.
            QFile::setPermissions(own,
                                  QFile::permissions(own) | QFile::ReadOwner | QFile::WriteOwner);
        }
        // The first example found ends the search, even when its copy failed; own is then returned
        // without a file behind it.
        break;
    }
    return own;
}

QString ResolveCataloguePath(const QString& programDir) {
    return ResolveCataloguePath(DefaultCatalogueFolders(programDir));
}

QString FindCatalogue(const QString& given, const QString& programDir) {
    // A given path is returned unchecked, and nothing is copied for it.
    return given.isEmpty() ? ResolveCataloguePath(programDir) : given;
}

QString CatalogueSearchText(const QString& programDir) {
    const CatalogueFolders folders = DefaultCatalogueFolders(programDir);
    QStringList where{InDir(folders.programDir), InDir(folders.userDir)};
    for (const QString& dir : folders.exampleDirs)
        where << InDir(dir);
    return where.join(QStringLiteral(", "));
}

} // namespace korvalen
