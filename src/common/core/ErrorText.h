#pragma once
// Why a file could not be read or written, in the window's language. Qt and
// the C library word the system's reasons in English (or in the locale's
// language where the C library has a translation); the operator reads
// the window's language everywhere else, so a reason known here is given in
// it (Russian, or English when the operator chose it).

#include <QFileDevice>
#include <QString>

namespace korvalen {

// The reason for a system error number (errno), in Russian; the C library's
// own text for a number not known here; empty for 0.
QString SystemErrorText(int error);

// The C library's own words for errno, as command-line tools print them next
// to their English messages; empty for 0.
QString LibcErrorText(int error);

// A reason as Qt or the C library worded it ("No such file or directory",
// "Permission denied", QImageWriter's "Unknown error"), in Russian; a text
// not known here comes back unchanged.
QString ReasonText(const QString& systemText);

// The last error of `file` in Russian: its reason where known, else the kind
// of failure with Qt's own words beside it.
QString FileErrorText(const QFileDevice& file);

} // namespace korvalen
