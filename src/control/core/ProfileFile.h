#pragma once
// A Windows-style profile (INI) file, read whole at construction and kept as
// its raw bytes, so that a write changes one line and leaves every other byte
// alone: comments, blank lines, order, line ends and encoding survive.
//
// Section and key names match regardless of letter case (Cyrillic too). A
// section header that appears more than once adds its keys to the first one.
// Lines before the first section header belong to no section and are ignored.
// A line without '=' is no key. Lines end at CR LF, LF or a lone CR.

#include "common/core/TextCodec.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvalen {

// A profile integer: decimal with an optional sign, or hexadecimal behind a
// leading "0x"/"0X" (no sign; up to 32 bits, taken as a signed pattern, so
// 0xFFFFFFFF is -1). Surrounding blanks are ignored; anything else, and any
// decimal outside the signed 32-bit range, is not an integer.
std::optional<int32_t> ParseProfileInteger(QStringView text);

class ProfileFile {
public:
    // A profile is a small text file. Anything else is refused before it is
    // read whole: it then reads as empty and is never written.
    static constexpr qint64 MaxBytes = qint64(1) << 20;
    enum class Refusal {
        None,
        NotRegularFile, // a folder, device or pipe (or a link to one)
        TooLarge,       // more than MaxBytes
        NotText,        // control bytes no text file holds
        Unreadable,     // the system would not let us read it (ReadErrno())
    };

    // Reads the file when it exists; a missing file reads as empty and is
    // created by the first write.
    explicit ProfileFile(const QString& fileName);

    Refusal ReadRefusal() const { return refusal_; }
    int ReadErrno() const { return readErrno_; }

    const QString& FileName() const { return fileName_; }

    // Key names of the section in file order (a repeated key is listed each time).
    QStringList ReadSection(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The text after the first '=', trimmed, without one pair of enclosing quotes.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // defaultValue when the key is missing or its value is not a profile integer.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;

    // Sets the value of the key (its first occurrence) in place; a missing key
    // goes after the last key of its section, a missing section to the end of
    // the file, each line ended as the file ends its lines. No other byte of
    // the file changes: the text is encoded as the file is, a character the
    // file's encoding cannot hold becoming '?' (see Holds). The file is
    // replaced only after the new content is written in full, so a failed
    // write leaves it as it was. Content that stays byte for byte as it was
    // is not written again. Returns false on failure; ErrorString() then
    // tells the operator which file could not be written and why.
    bool WriteString(const QString& section, const QString& key, const QString& value);

    // True when WriteString can store every character of the text as it is.
    bool Holds(const QString& text) const;

    // "Unable to write to <full path>: <reason>" after a failed write, empty
    // otherwise.
    const QString& ErrorString() const { return error_; }

    // How the file's text is encoded. A file of plain ASCII (or none yet) takes
    // Windows-1251 for new text when every character fits, else UTF-8.
    enum class Encoding { Ascii, Utf8, Cp1251 };
    Encoding FileEncoding() const { return parsed_.encoding; }

private:
    enum class LineKind { Blank, Comment, Section, Key, Orphan };
    struct Line {
        qsizetype start = 0;      // first byte of the line
        qsizetype contentEnd = 0; // end of the text, before its line end
        qsizetype end = 0;        // after the line end
        LineKind kind = LineKind::Blank;
        QString name;              // key name
        QString value;             // key value, unquoted
        qsizetype valueStart = -1; // first byte of the value
    };
    struct Section {
        QString name;          // first spelling of the name
        int header = -1;       // line of its first header
        std::vector<int> keys; // key lines in file order, over every header of the name
    };
    struct Parsed {
        Encoding encoding = Encoding::Ascii;
        std::vector<Line> lines;
        std::vector<Section> sections;
        QHash<QString, int> sectionIndex; // case-folded name -> index into sections
        QByteArray eol = "\r\n";          // the file's line end, for new lines
    };

    static Parsed parse(const QByteArray& bytes);
    static const Section* findSection(const Parsed& parsed, const QString& section);
    static const Line* findKey(const Parsed& parsed, const QString& section, const QString& key);
    void read();

    QString fileName_;
    QByteArray data_;
    bool unreadable_ = false;
    Refusal refusal_ = Refusal::None;
    int readErrno_ = 0;
    Parsed parsed_;
    QString error_;
};

} // namespace korvalen
