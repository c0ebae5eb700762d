/*
 * Error reasons are turned into the window's language by two routes: an errno is looked up by
 * number, and a text already worded by Qt or the C library is matched back to a table entry.
 * FileErrorText builds on the text route and falls back to the kind of failure the file reports.
 * The tables hold Russian source strings that are translated only at the moment of return, so a
 * language installed later still takes effect. The command-line wording bypasses the tables
 * altogether.
 */
#include "common/core/ErrorText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace korvalen {

namespace {

struct Reason {
    int error;
    const char* text; // UTF-8, translated where shown
};

// The reasons a file dialog's choice can meet: missing or forbidden paths,
// full or read-only disks, limits.
constexpr Reason Reasons[] = {
    {ENOENT, QT_TRANSLATE_NOOP("ErrorText", "нет такого файла или каталога")},
    {EACCES, QT_TRANSLATE_NOOP("ErrorText", "доступ запрещён")},
    {EPERM, QT_TRANSLATE_NOOP("ErrorText", "операция не разрешена")},
    {ENOSPC, QT_TRANSLATE_NOOP("ErrorText", "на диске не осталось места")},
    {EDQUOT, QT_TRANSLATE_NOOP("ErrorText", "превышена дисковая квота")},
    {EFBIG, QT_TRANSLATE_NOOP("ErrorText", "файл слишком велик")},
    {EROFS, QT_TRANSLATE_NOOP("ErrorText", "файловая система только для чтения")},
    {EISDIR, QT_TRANSLATE_NOOP("ErrorText", "это каталог")},
    {ENOTDIR, QT_TRANSLATE_NOOP("ErrorText", "часть пути не является каталогом")},
    {EEXIST, QT_TRANSLATE_NOOP("ErrorText", "файл уже существует")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("ErrorText", "слишком длинное имя файла")},
    {ELOOP, QT_TRANSLATE_NOOP("ErrorText", "слишком много уровней символических ссылок")},
    {EMFILE, QT_TRANSLATE_NOOP("ErrorText", "слишком много открытых файлов")},
    {ENFILE, QT_TRANSLATE_NOOP("ErrorText", "слишком много открытых файлов в системе")},
    {EIO, QT_TRANSLATE_NOOP("ErrorText", "ошибка ввода-вывода")},
    {EBUSY, QT_TRANSLATE_NOOP("ErrorText", "устройство или ресурс занято")},
    {ETXTBSY, QT_TRANSLATE_NOOP("ErrorText", "файл занят")},
    {ENXIO, QT_TRANSLATE_NOOP("ErrorText", "нет такого устройства или адреса")},
    {ENODEV, QT_TRANSLATE_NOOP("ErrorText", "нет такого устройства")},
    {ENOMEM, QT_TRANSLATE_NOOP("ErrorText", "недостаточно памяти")},
    {EINVAL, QT_TRANSLATE_NOOP("ErrorText", "недопустимый аргумент")},
    {EPIPE, QT_TRANSLATE_NOOP("ErrorText", "канал закрыт")},
    {ESPIPE, QT_TRANSLATE_NOOP("ErrorText", "файл не допускает перехода к позиции")},
    {EXDEV, QT_TRANSLATE_NOOP("ErrorText", "ссылка между разными файловыми системами")},
    {EAGAIN, QT_TRANSLATE_NOOP("ErrorText", "ресурс временно недоступен")},
    {EINTR, QT_TRANSLATE_NOOP("ErrorText", "вызов прерван")},
};

// Qt's own words for failures it finds without an errno.
struct QtReason {
    const char* english;
    const char* text; // UTF-8, translated where shown
};
// Matched as whole texts, not as fragments, so an entry must repeat Qt's wording exactly apart
// from letter case.
constexpr QtReason QtReasons[] = {
    {"Unknown error", QT_TRANSLATE_NOOP("ErrorText", "неизвестная ошибка")},
    {"Device not writable", QT_TRANSLATE_NOOP("ErrorText", "файл недоступен для записи")},
    {"Device is not set", QT_TRANSLATE_NOOP("ErrorText", "файл не задан")},
    {"Image is empty", QT_TRANSLATE_NOOP("ErrorText", "изображение пусто")},
    {"Unsupported image format",
     QT_TRANSLATE_NOOP("ErrorText", "формат изображения не поддерживается")},
    {"Cannot open device for writing",
     QT_TRANSLATE_NOOP("ErrorText", "файл не открывается для записи")},
};

// The window's words: Russian, or English where the window speaks it.
QString Translated(const char* text) {
    // The context has to be the one given in the QT_TRANSLATE_NOOP marks, or the lookup misses.
    // With no translation installed Qt returns the source text, which is the Russian one.
    return QCoreApplication::translate("ErrorText", text);
}

// Works backwards from words to errno: each number in the table is worded by strerror in the
// current locale and compared with the text, so a localized C library message is recognized as
// well as an English one. An empty result means the text is unknown.
QString KnownReason(const QString& text) {
    for (const Reason& r : Reasons)
        if (text.compare(QString::fromLocal8Bit(std::strerror(r.error)), Qt::CaseInsensitive) == 0)
            return Translated(r.text);
    for (const QtReason& r : QtReasons)
        if (text.compare(QLatin1String(r.english), Qt::CaseInsensitive) == 0)
            return Translated(r.text);
    return {};
}

} // namespace

// A number missing from the table keeps strerror's wording, decoded from the locale's encoding
// because the C library words it in that.
QString SystemErrorText(int error) {
    if (error == 0) return {};
    for (const Reason& r : Reasons)
        if (r.error == error) return Translated(r.text);
    return QString::fromLocal8Bit(std::strerror(error));
}

QString LibcErrorText(int error) {
    if (error == 0) return {};
    char buf[256];
    // The GNU strerror_r: the text may or may not be in buf.
    return QString::fromLocal8Bit(strerror_r(error, buf, sizeof buf));
}

QString ReasonText(const QString& systemText) {
    const QString text = systemText.trimmed();
    // The argument goes back untrimmed here and below: FileErrorText compares the result with what
    // it passed in to see whether the reason was known.
    if (text.isEmpty()) return systemText;
    if (QString known = KnownReason(text); !known.isEmpty()) return known;
    // Qt chains a step and its cause: "Cannot open device for writing: No
    // such file or directory". Known only when every link is.
    QStringList parts = text.split(QStringLiteral(": "));
    // A text without a separator was already tried as a whole above.
    if (parts.size() < 2) return systemText;
    for (QString& part : parts) {
        // With English messages, "Cannot open device for writing: No such file or directory"
        // becomes "файл не открывается для записи: нет такого файла или каталога". One unknown
        // link returns the whole original, so the result never mixes translated and untranslated
        // links.
        part = KnownReason(part.trimmed());
        if (part.isEmpty()) return systemText;
    }
    return parts.join(QStringLiteral(": "));
}

QString FileErrorText(const QFileDevice& file) {
    const QString own = file.errorString();
    const QString reason = ReasonText(own);
    // A changed text can only come from the tables, so it already names the cause and the kind of
    // failure is not needed.
    if (reason != own) return reason;
    // Holds the untranslated source string; QT_TRANSLATE_NOOP only marks it for the translation
    // tools, and the lookup happens once after the switch.
    const char* kind = nullptr;
    switch (file.error()) {
    case QFileDevice::ReadError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "ошибка чтения");
        break;
    case QFileDevice::WriteError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "ошибка записи");
        break;
    case QFileDevice::OpenError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "файл не открывается");
        break;
    case QFileDevice::ResizeError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "размер файла не меняется");
        break;
    case QFileDevice::PermissionsError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "права файла не меняются");
        break;
    case QFileDevice::RenameError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "файл не переименовывается");
        break;
    case QFileDevice::RemoveError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "файл не удаляется");
        break;
    case QFileDevice::CopyError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "файл не копируется");
        break;
    case QFileDevice::PositionError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "ошибка позиционирования в файле");
        break;
    case QFileDevice::AbortError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "запись прервана");
        break;
    case QFileDevice::TimeOutError:
        kind = QT_TRANSLATE_NOOP("ErrorText", "истекло время ожидания");
        break;
    // Takes the kinds not listed above, NoError among them, so kind is never null when it is
    // translated.
    default:
        kind = QT_TRANSLATE_NOOP("ErrorText", "неизвестная ошибка");
        break;
    }
    const QString text = Translated(kind);
    // A read error that Qt words as "Foo" gives "ошибка чтения (Foo)"; a blank text gives the kind
    // alone, without empty brackets.
    return own.trimmed().isEmpty() ? text : text + QStringLiteral(" (") + own + QLatin1Char(')');
}

} // namespace korvalen
