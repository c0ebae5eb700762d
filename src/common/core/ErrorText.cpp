#include "common/core/ErrorText.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace korvalen {

namespace {

struct Reason {
    int error;
    const char* text; // UTF-8
};

// The reasons a file dialog's choice can meet: missing or forbidden paths,
// full or read-only disks, limits.
constexpr Reason Reasons[] = {
    {ENOENT, "нет такого файла или каталога"},
    {EACCES, "доступ запрещён"},
    {EPERM, "операция не разрешена"},
    {ENOSPC, "на диске не осталось места"},
    {EDQUOT, "превышена дисковая квота"},
    {EFBIG, "файл слишком велик"},
    {EROFS, "файловая система только для чтения"},
    {EISDIR, "это каталог"},
    {ENOTDIR, "часть пути не является каталогом"},
    {EEXIST, "файл уже существует"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ELOOP, "слишком много уровней символических ссылок"},
    {EMFILE, "слишком много открытых файлов"},
    {ENFILE, "слишком много открытых файлов в системе"},
    {EIO, "ошибка ввода-вывода"},
    {EBUSY, "устройство или ресурс занято"},
    {ETXTBSY, "файл занят"},
    {ENXIO, "нет такого устройства или адреса"},
    {ENODEV, "нет такого устройства"},
    {ENOMEM, "недостаточно памяти"},
    {EINVAL, "недопустимый аргумент"},
    {EPIPE, "канал закрыт"},
    {ESPIPE, "файл не допускает перехода к позиции"},
    {EXDEV, "ссылка между разными файловыми системами"},
    {EAGAIN, "ресурс временно недоступен"},
    {EINTR, "вызов прерван"},
};

// Qt's own words for failures it finds without an errno.
struct QtReason {
    const char* english;
    const char* text; // UTF-8
};
constexpr QtReason QtReasons[] = {
    {"Unknown error", "неизвестная ошибка"},
    {"Device not writable", "файл недоступен для записи"},
    {"Device is not set", "файл не задан"},
    {"Image is empty", "изображение пусто"},
    {"Unsupported image format", "формат изображения не поддерживается"},
    {"Cannot open device for writing", "файл не открывается для записи"},
};

QString KnownReason(const QString& text) {
    for (const Reason& r : Reasons)
        if (text.compare(QString::fromLocal8Bit(std::strerror(r.error)), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(r.text);
    for (const QtReason& r : QtReasons)
        if (text.compare(QLatin1String(r.english), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(r.text);
    return {};
}

} // namespace

QString SystemErrorText(int error) {
    if (error == 0) return {};
    for (const Reason& r : Reasons)
        if (r.error == error) return QString::fromUtf8(r.text);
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
    if (text.isEmpty()) return systemText;
    if (QString known = KnownReason(text); !known.isEmpty()) return known;
    // Qt chains a step and its cause: "Cannot open device for writing: No
    // such file or directory". Known only when every link is.
    QStringList parts = text.split(QStringLiteral(": "));
    if (parts.size() < 2) return systemText;
    for (QString& part : parts) {
        part = KnownReason(part.trimmed());
        if (part.isEmpty()) return systemText;
    }
    return parts.join(QStringLiteral(": "));
}

QString FileErrorText(const QFileDevice& file) {
    const QString own = file.errorString();
    const QString reason = ReasonText(own);
    if (reason != own) return reason;
    const char* kind = nullptr;
    switch (file.error()) {
    case QFileDevice::ReadError:
        kind = "ошибка чтения";
        break;
    case QFileDevice::WriteError:
        kind = "ошибка записи";
        break;
    case QFileDevice::OpenError:
        kind = "файл не открывается";
        break;
    case QFileDevice::ResizeError:
        kind = "размер файла не меняется";
        break;
    case QFileDevice::PermissionsError:
        kind = "права файла не меняются";
        break;
    case QFileDevice::RenameError:
        kind = "файл не переименовывается";
        break;
    case QFileDevice::RemoveError:
        kind = "файл не удаляется";
        break;
    case QFileDevice::CopyError:
        kind = "файл не копируется";
        break;
    case QFileDevice::PositionError:
        kind = "ошибка позиционирования в файле";
        break;
    case QFileDevice::AbortError:
        kind = "запись прервана";
        break;
    case QFileDevice::TimeOutError:
        kind = "истекло время ожидания";
        break;
    default:
        kind = "неизвестная ошибка";
        break;
    }
    const QString text = QString::fromUtf8(kind);
    return own.trimmed().isEmpty() ? text : text + QStringLiteral(" (") + own + QLatin1Char(')');
}

} // namespace korvalen
