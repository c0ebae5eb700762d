#include "common/core/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace korvalen {

namespace {
const char* const Cp1251Name = "windows-1251";
}

namespace {

// Stateless: a sequence cut off at the end of the bytes is an error (and
// decodes to U+FFFD) instead of being held back for input that never comes.
// Held back, the cut tail would pass as valid and then be dropped.
QStringDecoder Utf8Decoder(TextPlace place = TextPlace::FileStart) {
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (place == TextPlace::Inside) flags |= QStringConverter::Flag::ConvertInitialBom;
    return QStringDecoder(QStringConverter::Utf8, flags);
}

} // namespace

bool IsValidUtf8(const QByteArray& bytes) {
    // decode() is lazy: only the conversion to QString runs the decoder.
    QStringDecoder decoder = Utf8Decoder();
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

TextEncoding DetectEncoding(const QByteArray& bytes) {
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

QString DecodeText(const QByteArray& bytes, TextEncoding encoding, TextPlace place) {
    if (encoding == TextEncoding::Utf8) {
        QStringDecoder decoder = Utf8Decoder(place);
        return decoder.decode(bytes);
    }
    QStringDecoder decoder(Cp1251Name);
    return decoder.decode(bytes);
}

QString DecodeText(const QByteArray& bytes, TextEncoding* detected, TextPlace place) {
    const TextEncoding encoding = DetectEncoding(bytes);
    if (detected) *detected = encoding;
    return DecodeText(bytes, encoding, place);
}

bool FitsCp1251(const QString& text) {
    QStringEncoder encoder(Cp1251Name);
    const QByteArray bytes = encoder.encode(text);
    return encoder.isValid() && !encoder.hasError();
}

QByteArray EncodeText(const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return text.toUtf8();
    QStringEncoder encoder(Cp1251Name);
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError()) return out;
    // Again a character at a time, so that a character without a code becomes
    // a plain '?' rather than the converter's substitute control byte.
    out.clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder one(Cp1251Name);
        const QByteArray piece = one.encode(QStringView(text).mid(i, n));
        out += one.hasError() ? QByteArray("?") : piece;
        i += n;
    }
    return out;
}

QByteArray EncodeText(const QString& text, bool preferCp1251, TextEncoding* used) {
    if (preferCp1251 && FitsCp1251(text)) {
        QStringEncoder encoder(Cp1251Name);
        QByteArray bytes = encoder.encode(text);
        // The file carries no encoding mark: the reader takes valid UTF-8 as
        // UTF-8. Windows-1251 bytes that happen to be valid UTF-8 ("Её" is
        // C5 B8, "Ÿ" in UTF-8) would come back as other text, so such text is
        // written in UTF-8, which always reads back as written.
        if (DecodeText(bytes) == text) {
            if (used) *used = TextEncoding::Cp1251;
            return bytes;
        }
    }
    if (used) *used = TextEncoding::Utf8;
    return text.toUtf8();
}

} // namespace korvalen
