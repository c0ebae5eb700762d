#include "control/core/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <limits>

namespace korvalen {

namespace {

bool SameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Windows drops one pair of enclosing quotes, single or double.
QString Unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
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

ProfileFile::ProfileFile(const QString& fileName) : fileName_(fileName) {
    const QFileInfo info(fileName);
    if (info.exists()) {
        // A file we cannot read must never be replaced by one holding only
        // what a later write adds, so it stays unwritable for this object.
        QFile file(fileName);
        if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
            unreadable_ = true;
        } else {
            data_ = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                unreadable_ = true;
                data_.clear();
            }
        }
    }
    parsed_ = parse(data_);
}

ProfileFile::Parsed ProfileFile::parse(const QByteArray& data) {
    Parsed p;
    if (!IsAscii(data)) p.encoding = IsValidUtf8(data) ? Encoding::Utf8 : Encoding::Cp1251;
    const TextEncoding textEncoding =
        p.encoding == Encoding::Cp1251 ? TextEncoding::Cp1251 : TextEncoding::Utf8;

    int current = -1;
    qsizetype pos = 0;
    while (pos < data.size()) {
        Line line;
        line.start = pos;
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0) {
            line.end = line.contentEnd = data.size();
        } else {
            line.end = nl + 1;
            line.contentEnd = nl > pos && data[nl - 1] == '\r' ? nl - 1 : nl;
        }
        pos = line.end;

        // '=' is one byte in both encodings and never part of a longer UTF-8
        // sequence, so the first '=' byte is the first '=' of the decoded text.
        const QString text =
            DecodeText(data.mid(line.start, line.contentEnd - line.start), textEncoding);
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            line.kind = LineKind::Blank;
        } else if (trimmed.startsWith(u';')) {
            line.kind = LineKind::Comment;
        } else if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            line.kind = LineKind::Section;
            line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
            current = -1;
            for (int i = 0; i < p.sections.size(); ++i)
                if (SameName(p.sections[i], line.name)) current = i;
            if (current < 0) {
                current = int(p.sections.size());
                p.sections.append(line.name);
            }
            line.section = current;
        } else if (current >= 0) {
            const qsizetype eqChar = text.indexOf(u'=');
            if (eqChar >= 0) {
                line.name = text.left(eqChar).trimmed();
                line.value = Unquote(text.mid(eqChar + 1).trimmed());
                qsizetype v = data.indexOf('=', line.start) + 1;
                while (v < line.contentEnd && IsBlank(data[v]))
                    ++v;
                line.valueStart = v;
            } else {
                line.name = trimmed;
            }
            line.kind = line.name.isEmpty() ? LineKind::Orphan : LineKind::Key;
            line.section = current;
        } else {
            line.kind = LineKind::Orphan;
        }
        p.lines.push_back(std::move(line));
    }
    return p;
}

int ProfileFile::findSection(const Parsed& parsed, const QString& section) {
    for (int i = 0; i < parsed.sections.size(); ++i)
        if (SameName(parsed.sections[i], section)) return i;
    return -1;
}

const ProfileFile::Line* ProfileFile::findKey(const Parsed& parsed, const QString& section,
                                              const QString& key) {
    const int s = findSection(parsed, section);
    if (s < 0) return nullptr;
    for (const Line& line : parsed.lines)
        if (line.kind == LineKind::Key && line.section == s && SameName(line.name, key))
            return &line;
    return nullptr;
}

QStringList ProfileFile::ReadSection(const QString& section) const {
    QStringList keys;
    const int s = findSection(parsed_, section);
    if (s < 0) return keys;
    for (const Line& line : parsed_.lines)
        if (line.kind == LineKind::Key && line.section == s) keys.append(line.name);
    return keys;
}

bool ProfileFile::SectionExists(const QString& section) const {
    return findSection(parsed_, section) >= 0;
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

bool ProfileFile::WriteString(const QString& section, const QString& key,
                              const QString& valueText) {
    error_.clear();
    auto fail = [this] {
        error_ = QStringLiteral("Unable to write to %1")
                     .arg(QDir::toNativeSeparators(QFileInfo(fileName_).absoluteFilePath()));
        return false;
    };
    if (unreadable_) return fail();

    // A line break in the value would open a line of its own.
    QString value = valueText;
    value.replace(u'\r', u' ').replace(u'\n', u' ');

    // One encoding per file: text that the file's encoding cannot hold turns a
    // Windows-1251 file into UTF-8 as a whole rather than mixing the two.
    QByteArray base = data_;
    Parsed parsed = parsed_;
    Encoding encoding = parsed.encoding;
    const QString added = section + key + value;
    if (!IsAscii(added)) {
        if (encoding == Encoding::Ascii) {
            encoding = FitsCp1251(added) ? Encoding::Cp1251 : Encoding::Utf8;
        } else if (encoding == Encoding::Cp1251 && !FitsCp1251(added)) {
            base = DecodeText(base, TextEncoding::Cp1251).toUtf8();
            parsed = parse(base);
            encoding = Encoding::Utf8;
        }
    }
    auto encode = [encoding](const QString& text) {
        return EncodeText(text,
                          encoding == Encoding::Cp1251 ? TextEncoding::Cp1251 : TextEncoding::Utf8);
    };

    QByteArray eol = "\r\n";
    const qsizetype firstNl = base.indexOf('\n');
    if (firstNl >= 0 && (firstNl == 0 || base[firstNl - 1] != '\r')) eol = "\n";

    QByteArray out;
    if (const Line* line = findKey(parsed, section, key)) {
        if (line->valueStart >= 0) {
            out = base.left(line->valueStart) + encode(value) + base.mid(line->contentEnd);
        } else {
            qsizetype e = line->contentEnd;
            while (e > line->start && IsBlank(base[e - 1]))
                --e;
            out = base.left(e) + '=' + encode(value) + base.mid(line->contentEnd);
        }
    } else if (const int s = findSection(parsed, section); s >= 0) {
        // After the section's last key, so that blank lines and comments that
        // lead into the next section stay in front of it.
        const Line* anchor = nullptr;
        for (const Line& line : parsed.lines) {
            if (line.section != s) continue;
            if (line.kind == LineKind::Key || (line.kind == LineKind::Section && !anchor))
                anchor = &line;
        }
        const QByteArray entry = encode(key) + '=' + encode(value);
        const QByteArray insert = anchor->end == anchor->contentEnd ? eol + entry : entry + eol;
        out = base.left(anchor->end) + insert + base.mid(anchor->end);
    } else {
        out = base;
        if (!out.isEmpty()) {
            if (!out.endsWith('\n')) out += eol;
            if (parsed.lines.back().kind != LineKind::Blank) out += eol;
        }
        out += '[' + encode(section) + ']' + eol + encode(key) + '=' + encode(value) + eol;
    }

    // A Windows-1251 file is known by its bytes alone. Should the new content
    // happen to be valid UTF-8 ("Её" is C5 B8, "Ÿ" in UTF-8) it would read back
    // as other text, so it becomes UTF-8 as a whole, text unchanged.
    if (encoding == Encoding::Cp1251 && IsValidUtf8(out))
        out = DecodeText(out, TextEncoding::Cp1251).toUtf8();

    if (!save(out)) return fail();
    data_ = out;
    parsed_ = parse(data_);
    return true;
}

bool ProfileFile::save(const QByteArray& bytes) const {
    // QSaveFile renames a new file over the old one, which a read-only file
    // in a writable directory would not stop; the file's own permission must.
    const QFileInfo info(fileName_);
    if (info.exists() && (info.isDir() || !info.isWritable())) return false;
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace korvalen
