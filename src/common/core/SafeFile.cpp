#include "common/core/SafeFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalen {

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

int FolderObstacle(const QString& path) {
    const QByteArray folder = Native(FolderOf(path));
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (::access(folder.constData(), W_OK | X_OK) != 0) return errno;
    return 0;
}

QString RandomTag() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return tag;
}

} // namespace

QString SafeFile::Resolve(const QString& target) {
    char buf[PATH_MAX];
    if (::realpath(Native(target).constData(), buf)) return QFile::decodeName(buf);
    // There, but with no path of its own (a pipe behind /dev/stdout).
    struct stat st {};
    if (::stat(Native(target).constData(), &st) == 0) return target;
    // A link to a file that is not there yet: the file is created where the
    // link points, as a shell's > would, and the link stays a link.
    QString path = target;
    for (int hop = 0; hop < 40; ++hop) {
        char to[PATH_MAX];
        const ssize_t n = ::readlink(Native(path).constData(), to, sizeof to);
        if (n <= 0 || n >= ssize_t(sizeof to)) break;
        const QString next = QFile::decodeName(QByteArray(to, int(n)));
        path = next.startsWith(u'/') ? next : FolderOf(path) + u'/' + next;
    }
    return path;
}

SafeFile::SafeFile(const QString& target, Mode mode)
    : target_(target), resolved_(Resolve(target)), mode_(mode) {}

SafeFile::~SafeFile() {
    if (committed_) return;
    // A recording cut short keeps what it holds; an empty one is worth nothing.
    if (mode_ == Mode::Part && size_ > 0) {
        CloseFd();
        return;
    }
    Discard();
}

int SafeFile::Obstacle(const QString& target) {
    const QString resolved = Resolve(target);
    const QByteArray name = Native(resolved);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT) return errno;
        return FolderObstacle(resolved);
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // The rename would replace even a read-only file; its own permission
    // must stop us as it would stop a plain open.
    if (::access(name.constData(), W_OK) != 0) return errno;
    return S_ISREG(st.st_mode) ? FolderObstacle(resolved) : 0;
}

void SafeFile::Fail(int err) {
    if (error_ == 0) error_ = err;
}

void SafeFile::CloseFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SafeFile::Open() {
    if (IsOpen()) return true;
    error_ = 0;
    size_ = 0;
    committed_ = false;
    if (const int err = Obstacle(target_); err != 0) {
        Fail(err);
        return false;
    }
    const QByteArray name = Native(resolved_);
    struct stat st {};
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        direct_ = true;
        work_ = resolved_;
        fd_ = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) Fail(errno);
        return fd_ >= 0;
    }
    direct_ = false;

    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
    if (mode_ == Mode::Part) {
        work_ = resolved_ + QStringLiteral(".part");
        fd_ = ::open(Native(work_).constData(), flags, 0666);
    } else {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            work_ = resolved_ + u'.' + RandomTag() + QStringLiteral(".tmp");
            fd_ = ::open(Native(work_).constData(), flags, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        Fail(errno);
        work_.clear();
        return false;
    }
    if (exists) {
        // The replacement is the same file to everyone who could use the old
        // one; a change of owner is beyond an ordinary user and not needed
        // for that user's own files.
        ::fchmod(fd_, st.st_mode & 07777);
        [[maybe_unused]] const int r = ::fchown(fd_, st.st_uid, st.st_gid);
    }
    return true;
}

bool SafeFile::Write(const char* data, qsizetype n) {
    if (!IsOpen()) {
        Fail(EBADF);
        return false;
    }
    if (error_ != 0) return false;
    qsizetype done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, data + done, size_t(n - done));
        if (w < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            // Whole pieces only: a row cut in half would read as a wrong value.
            if (!direct_ && ::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
            return false;
        }
        done += w;
    }
    size_ += n;
    return true;
}

bool SafeFile::Commit() {
    if (committed_) return true;
    if (!IsOpen() && error_ == 0) Fail(EBADF);
    // Synced even after a failure: a .part that is kept should hold what it
    // shows.
    if (fd_ >= 0 && !direct_ && ::fsync(fd_) != 0) Fail(errno);
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) Fail(errno);
    fd_ = -1;
    if (error_ == 0 && !direct_ &&
        ::rename(Native(work_).constData(), Native(resolved_).constData()) != 0)
        Fail(errno);
    if (error_ != 0) {
        if (mode_ == Mode::Replace || size_ == 0) Discard();
        return false;
    }
    committed_ = true;
    if (!direct_) {
        // The rename itself reaches the disk with its folder.
        const int dir = ::open(Native(FolderOf(resolved_)).constData(), O_RDONLY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

void SafeFile::Discard() {
    CloseFd();
    if (!direct_ && !committed_ && !work_.isEmpty()) ::unlink(Native(work_).constData());
    work_.clear();
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* reason) {
    SafeFile file(path);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && reason) *reason = file.ErrorString();
    return ok;
}

} // namespace korvalen
