#pragma once
// Where the catalogue Korvalen.ini is kept. A copy beside the program wins, as
// it always has: a build folder, a portable copy, an operator's own setup.
// An installed program sits in a folder its user cannot write, while the date
// of use is written into the catalogue at every device selection; there the
// catalogue lives in the user's configuration folder instead, seeded on first
// use from the example installed with the program.

#include <QString>
#include <QStringList>

namespace korvalen {

struct CatalogueFolders {
    QString programDir;      // the folder of the running program
    QString userDir;         // the user's own folder for it (~/.config/korvalen)
    QStringList exampleDirs; // where an installed example may be; the first found is used
};

// The folders on this machine: the user's configuration folder, and the
// example in share/korvalen beside the program's bin/ (any install prefix)
// or in the system's data folders.
CatalogueFolders DefaultCatalogueFolders(const QString& programDir);

// The catalogue beside the program when there is one. Otherwise the one in
// userDir, copied there from the first example found when it is not there yet
// (an existing copy is the user's and is never replaced). When there is no
// example either, the path in userDir is returned all the same, so the file
// is created there by the first date write.
QString ResolveCataloguePath(const CatalogueFolders& folders);

// ResolveCataloguePath(DefaultCatalogueFolders(programDir)).
QString ResolveCataloguePath(const QString& programDir);

// The one lookup of both programs, in this order: the path the user gave
// (korvalen-cli's --catalogue), Korvalen.ini beside the program, the user's
// copy in ~/.config/korvalen, the installed example (copied there first).
// The window's default is the same lookup with no path given.
QString FindCatalogue(const QString& given, const QString& programDir);

// Where the lookup looked, for a message when none was there.
QString CatalogueSearchText(const QString& programDir);

} // namespace korvalen
