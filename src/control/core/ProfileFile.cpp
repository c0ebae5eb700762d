#include "control/core/ProfileFile.h"

#include "common/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalen {

namespace {

bool SameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsAsciiBytes(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Windows drops one pair of enclosing quotes, single or double.
QStringView Unquote(QStringView value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<int32_t> ParseProfileInteger(QStringView text) {
    text = text.trimmed();
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        uint64_t v = 0;
        for (QChar c : text.mid(2)) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + d;
            if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        v = v * 10 + (u - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

namespace {

// Bytes no profile holds: controls other than tab, line ends, form feed and
// the old end-of-file mark. Random bytes hit one within a few dozen.
bool IsTextBytes(QByteArrayView bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
    });
}

} // namespace

ProfileFile::ProfileFile(const QString& fileName) : fileName_(fileName) {
    read();
    // A file we did not read must never be replaced by one holding only what
    // a later write adds, so it stays unwritable for this object.
    if (refusal_ != Refusal::None) {
        unreadable_ = true;
        data_.clear();
    }
    parsed_ = parse(data_);
}

void ProfileFile::read() {
    const QByteArray name = QFile::encodeName(fileName_);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // Missing, or a path that cannot hold it: the first write says which.
        if (errno == ENOENT || errno == ENOTDIR) return;
        readErrno_ = errno;
        refusal_ = Refusal::Unreadable;
        return;
    }
    // Known before the open: a pipe would block it, a device feed it forever.
    if (!S_ISREG(st.st_mode)) {
        refusal_ = Refusal::NotRegularFile;
        return;
    }
    if (st.st_size > MaxBytes) {
        refusal_ = Refusal::TooLarge;
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        readErrno_ = errno;
        refusal_ = Refusal::Unreadable;
        return;
    }
    // Whatever took the file's place since, no more than the limit is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refusal_ = Refusal::NotRegularFile;
        return;
    }
    data_.resize(MaxBytes + 1);
    qsizetype got = 0;
    while (got < data_.size()) {
        const ssize_t r = ::read(fd, data_.data() + got, size_t(data_.size() - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            readErrno_ = errno;
            refusal_ = Refusal::Unreadable;
            break;
        }
        if (r == 0) break;
        got += r;
    }
    ::close(fd);
    data_.resize(got);
    if (refusal_ != Refusal::None) return;
    if (got > MaxBytes)
        refusal_ = Refusal::TooLarge;
    else if (!IsTextBytes(data_))
        refusal_ = Refusal::NotText;
}

ProfileFile::Parsed ProfileFile::parse(const QByteArray& data) {
    Parsed p;
    if (!IsAsciiBytes(data)) p.encoding = IsValidUtf8(data) ? Encoding::Utf8 : Encoding::Cp1251;
    const TextEncoding textEncoding =
        p.encoding == Encoding::Cp1251 ? TextEncoding::Cp1251 : TextEncoding::Utf8;

    const char* d = data.constData();
    const qsizetype size = data.size();
    p.lines.reserve(size_t(data.count('\n') + data.count('\r') + 1));
    bool eolSeen = false;
    int current = -1;
    qsizetype pos = 0;
    while (pos < size) {
        Line line;
        line.start = pos;
        qsizetype e = pos;
        while (e < size && d[e] != '\n' && d[e] != '\r')
            ++e;
        line.contentEnd = e;
        if (e < size) e += d[e] == '\r' && e + 1 < size && d[e + 1] == '\n' ? 2 : 1;
        line.end = pos = e;
        if (!eolSeen && line.end > line.contentEnd) {
            eolSeen = true;
            p.eol = data.mid(line.contentEnd, line.end - line.contentEnd);
        }

        const QByteArrayView bytes(d + line.start, line.contentEnd - line.start);
        // Most lines are plain ASCII; only the others need the decoder.
        const QString text = IsAsciiBytes(bytes) ? QString::fromLatin1(bytes)
                                                 : DecodeText(bytes.toByteArray(), textEncoding);
        const QStringView trimmed = QStringView(text).trimmed();
        const int index = int(p.lines.size());
        if (trimmed.isEmpty()) {
            line.kind = LineKind::Blank;
        } else if (trimmed.startsWith(u';')) {
            line.kind = LineKind::Comment;
        } else if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            const QString name =
                (close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1)).trimmed().toString();
            line.kind = LineKind::Section;
            // A hash of the folded names keeps a file of many sections linear.
            const QString folded = name.toCaseFolded();
            const auto it = p.sectionIndex.constFind(folded);
            if (it != p.sectionIndex.constEnd()) {
                current = *it;
            } else {
                current = int(p.sections.size());
                p.sectionIndex.insert(folded, current);
                p.sections.push_back({name, index, {}});
            }
        } else if (const qsizetype eqChar = text.indexOf(u'='); current >= 0 && eqChar >= 0) {
            const QStringView name = QStringView(text).left(eqChar).trimmed();
            if (!name.isEmpty()) {
                // '=' is one byte in both encodings and never part of a longer
                // UTF-8 sequence, so the first '=' byte is the first '=' of the text.
                line.kind = LineKind::Key;
                line.name = name.toString();
                line.value = Unquote(QStringView(text).sliced(eqChar + 1).trimmed()).toString();
                qsizetype v = data.indexOf('=', line.start) + 1;
                while (v < line.contentEnd && IsBlank(d[v]))
                    ++v;
                line.valueStart = v;
                p.sections[size_t(current)].keys.push_back(index);
            } else {
                line.kind = LineKind::Orphan;
            }
        } else {
            // Outside a section, or a name without '=': no key.
            line.kind = LineKind::Orphan;
        }
        p.lines.push_back(std::move(line));
    }
    return p;
}

const ProfileFile::Section* ProfileFile::findSection(const Parsed& parsed, const QString& section) {
    const auto it = parsed.sectionIndex.constFind(section.toCaseFolded());
    return it == parsed.sectionIndex.constEnd() ? nullptr : &parsed.sections[size_t(*it)];
}

const ProfileFile::Line* ProfileFile::findKey(const Parsed& parsed, const QString& section,
                                              const QString& key) {
    const Section* s = findSection(parsed, section);
    if (!s) return nullptr;
    for (int i : s->keys)
        if (SameName(parsed.lines[size_t(i)].name, key)) return &parsed.lines[size_t(i)];
    return nullptr;
}

QStringList ProfileFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = findSection(parsed_, section)) {
        keys.reserve(qsizetype(s->keys.size()));
        for (int i : s->keys)
            keys.append(parsed_.lines[size_t(i)].name);
    }
    return keys;
}

bool ProfileFile::SectionExists(const QString& section) const {
    return findSection(parsed_, section) != nullptr;
}

bool ProfileFile::ValueExists(const QString& section, const QString& key) const {
    return findKey(parsed_, section, key) != nullptr;
}

QString ProfileFile::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const Line* line = findKey(parsed_, section, key);
    return line ? line->value : defaultValue;
}

int32_t ProfileFile::ReadInteger(const QString& section, const QString& key,
                                 int32_t defaultValue) const {
    const Line* line = findKey(parsed_, section, key);
    if (!line) return defaultValue;
    return ParseProfileInteger(line->value).value_or(defaultValue);
}

bool ProfileFile::Holds(const QString& text) const {
    return parsed_.encoding != Encoding::Cp1251 || FitsCp1251(text);
}

bool ProfileFile::WriteString(const QString& section, const QString& key,
                              const QString& valueText) {
    error_.clear();
    auto fail = [this](const QString& reason) {
        error_ =
            QStringLiteral("Unable to write to %1: %2")
                .arg(QDir::toNativeSeparators(QFileInfo(fileName_).absoluteFilePath()), reason);
        return false;
    };
    if (unreadable_) {
        switch (refusal_) {
        case Refusal::NotRegularFile:
            return fail(QFileInfo(fileName_).isDir() ? SystemErrorText(EISDIR)
                                                     : QStringLiteral("not a regular file"));
        case Refusal::TooLarge:
            return fail(QStringLiteral("larger than %1 MiB").arg(MaxBytes >> 20));
        case Refusal::NotText:
            return fail(QStringLiteral("not a text file"));
        default:
            return fail(SystemErrorText(readErrno_));
        }
    }

    // A line break in the value would open a line of its own.
    QString value = valueText;
    value.replace(u'\r', u' ').replace(u'\n', u' ');

    // The file keeps its encoding: re-encoding it would change every byte
    // of text outside the value. A file of plain ASCII has none yet, so the
    // new text chooses.
    Encoding encoding = parsed_.encoding;
    if (const QString added = section + key + value; encoding == Encoding::Ascii && !IsAscii(added))
        encoding = FitsCp1251(added) ? Encoding::Cp1251 : Encoding::Utf8;
    auto encode = [encoding](const QString& text) {
        return EncodeText(text,
                          encoding == Encoding::Cp1251 ? TextEncoding::Cp1251 : TextEncoding::Utf8);
    };

    const QByteArray& base = data_;
    const QByteArray& eol = parsed_.eol;
    QByteArray out;
    if (const Line* line = findKey(parsed_, section, key)) {
        out = base.left(line->valueStart) + encode(value) + base.mid(line->contentEnd);
    } else if (const Section* s = findSection(parsed_, section)) {
        // After the section's last key, so that blank lines and comments that
        // lead into the next section stay in front of it.
        const Line& anchor = parsed_.lines[size_t(s->keys.empty() ? s->header : s->keys.back())];
        const QByteArray entry = encode(key) + '=' + encode(value);
        const QByteArray insert = anchor.end == anchor.contentEnd ? eol + entry : entry + eol;
        out = base.left(anchor.end) + insert + base.mid(anchor.end);
    } else {
        out = base;
        if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) out += eol;
        out += '[' + encode(section) + ']' + eol + encode(key) + '=' + encode(value) + eol;
    }

    // A Windows-1251 file is known by its bytes alone. Should the new content
    // happen to be valid UTF-8 ("Её" is C5 B8, "Ÿ" in UTF-8) it would read back
    // as other text, so it becomes UTF-8 as a whole, text unchanged.
    if (encoding == Encoding::Cp1251 && IsValidUtf8(out))
        out = DecodeText(out, TextEncoding::Cp1251).toUtf8();

    // Rewriting the same bytes would only risk them.
    if (out == data_) return true;
    if (QString reason; !WriteFileSafely(fileName_, out, &reason)) return fail(reason);
    data_ = out;
    parsed_ = parse(data_);
    return true;
}

} // namespace korvalen
