#pragma once
// Text files reach us from Windows installations in Windows-1251 and from
// newer tools in UTF-8. A byte stream that is valid UTF-8 is taken as UTF-8
// (plain ASCII is both), anything else as Windows-1251. Valid means complete:
// bytes ending inside a multi-byte sequence are not UTF-8.

#include <QByteArray>
#include <QString>

namespace korvalen {

enum class TextEncoding { Utf8, Cp1251 };

bool IsValidUtf8(const QByteArray& bytes);

// The encoding the bytes are read in: UTF-8 when they are valid UTF-8.
TextEncoding DetectEncoding(const QByteArray& bytes);

// Where the bytes stand in their file: a leading UTF-8 byte order mark is
// dropped at the start of a file and is a character (U+FEFF) elsewhere.
enum class TextPlace { FileStart, Inside };

// Decodes with the detected encoding.
QString DecodeText(const QByteArray& bytes, TextEncoding* detected = nullptr,
                   TextPlace place = TextPlace::FileStart);
QString DecodeText(const QByteArray& bytes, TextEncoding encoding,
                   TextPlace place = TextPlace::FileStart);

// True when every character has a Windows-1251 code.
bool FitsCp1251(const QString& text);

// Windows-1251 when preferCp1251, every character fits and the bytes cannot
// be taken for UTF-8 (plain ASCII is the same either way); else UTF-8. Either
// way DecodeText gives the text back.
QByteArray EncodeText(const QString& text, bool preferCp1251, TextEncoding* used = nullptr);
// Encodes in the given encoding; a character without a Windows-1251 code becomes '?'.
QByteArray EncodeText(const QString& text, TextEncoding encoding);

} // namespace korvalen
