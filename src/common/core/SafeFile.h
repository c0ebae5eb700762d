#pragma once
// Writing a file so that the one it replaces survives any failure: the new
// content goes to a file of its own in the same folder and is renamed over the
// target only once every byte was written and synced. A full disk, a file size
// limit, a kill or a power cut leave either the old file or the new one, never
// a piece of either.
//
// Every write is checked where it happens: nothing is buffered here (the
// callers gather their rows themselves and hand over big pieces), so no error
// can hide in a last flush that nobody looks at.
//
// Targets that are no regular file but can be written (a terminal, a pipe,
// /dev/null) cannot be replaced by a rename; they are written directly.

#include "common/core/ErrorText.h"

#include <QByteArray>
#include <QString>

namespace korvalen {

class SafeFile {
public:
    enum class Mode {
        // A temporary beside the target ("<name>.XXXXXX.tmp"), removed unless
        // committed; only a kill leaves one behind.
        Replace,
        // "<target>.part", valid as far as it was written, kept when the
        // writing stops short, so that a long recording is never lost whole.
        // An existing .part is never overwritten.
        Part,
    };

    explicit SafeFile(const QString& target, Mode mode = Mode::Replace);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The file a write to `target` lands in: its symbolic links followed, so
    // that a link keeps pointing at the file it named; the path as given
    // when there is no link to follow.
    static QString Resolve(const QString& target);

    // What would stop a write to `target` before anything is created: the
    // target a folder or not writable, the folder missing or not writable.
    // 0 when nothing is in the way.
    static int Obstacle(const QString& target);

    // Creates the file the content goes to; false with Error() set.
    bool Open();
    // Writes all n bytes or, on a failure, cuts the file back to where it
    // stood before this call, so it holds whole pieces only. After a failure
    // nothing more is written.
    bool Write(const char* data, qsizetype n);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Syncs, closes and renames over the target. On any failure the target
    // stays as it was (a Part file stays too) and Error() says why.
    bool Commit();
    // Removes what was written; the target stays as it was.
    void Discard();

    bool IsOpen() const { return fd_ >= 0; }
    // Bytes written so far.
    qint64 Size() const { return size_; }
    // errno of the first failure, 0 while all went well.
    int Error() const { return error_; }
    QString ErrorString() const { return SystemErrorText(error_); }
    // The target as given, and where the bytes go until the commit.
    const QString& Target() const { return target_; }
    const QString& WorkPath() const { return work_; }

private:
    void Fail(int err);
    void CloseFd();

    QString target_;
    QString resolved_; // the target with symbolic links followed
    QString work_;
    Mode mode_;
    int fd_ = -1;
    bool direct_ = false; // a device or pipe, written in place
    qint64 size_ = 0;
    int error_ = 0;
    bool committed_ = false;
};

// The whole content in one call. False with `reason` (words) when the old file
// had to be kept.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

} // namespace korvalen
