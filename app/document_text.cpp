/*
 * Turns file bytes into editor text and back: DecodeDocument picks UTF-8 when every byte sequence
 * is well-formed and Latin-1 otherwise, then makes every line break '\n'; EncodeDocument turns
 * '\n' and paragraph separators into CR LF and writes Latin-1 only when asked and every character
 * fits, otherwise UTF-8. TextLooksLikeHtml works on an ASCII upper-cased byte copy of the text.
 */
#include "document_text.h"

#include <QStringDecoder>

#include <array>

namespace qdx {

namespace {

// Length of the UTF-8 sequence starting at bytes[i], or 0 when it is not a
// well-formed sequence.
int Utf8SequenceLength(const unsigned char *bytes, qsizetype i, qsizetype size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) return 1;
    int length;
    // For lead E0 the second byte must be A0..BF, so E0 80 80 returns 0; leads without a special
    // case keep 80..BF.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end of the data
    // returns 0 instead of reading past it.
    if (size - i < length) return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
    for (int k = 2; k < length; ++k)
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

// '\n' for CR LF, a lone CR and a lone LF.
QString UnifyLineBreaks(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            result.append(u'\n');
            // Skipping the LF after a CR makes CR LF a single '\n', while CR CR gives two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            result.append(c);
        }
    }
    return result;
}

QString WithCrLf(const QString &text) {
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator)
            result.append(QStringLiteral("\r\n"));
        else
            result.append(c);
    }
    return result;
}

bool FitsLatin1(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return false;
    return true;
}

char AsciiUpper(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') return static_cast<char>(u - u'a' + 'A');
    // Every non-ASCII character becomes 0x80, which no tag contains, so it can never complete a
    // match; one byte per character keeps the copy as long as the text.
    return u < 0x80 ? static_cast<char>(u) : '\x80';
}

bool ContainsAnyTag(const QByteArray &upperText, const std::array<const char *, 4> &tags) {
    for (const char *tag : tags)
        if (upperText.contains(tag)) return true;
    return false;
}

}  // namespace

bool IsValidUtf8(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8SequenceLength(data, i, size);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

TextEncoding DetectEncoding(const QByteArray &bytes) {
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Latin1;
}

QString DecodeDocument(const QByteArray &bytes, TextEncoding *encoding) {
    const TextEncoding detected = DetectEncoding(bytes);
    if (encoding) *encoding = detected;
    // A byte order mark stays in the text as U+FEFF, so it is written back too.
    const QString text =
        detected == TextEncoding::Utf8
            ? QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)(bytes)
            : QString::fromLatin1(bytes);
    return UnifyLineBreaks(text);
}

QByteArray EncodeDocument(const QString &text, TextEncoding encoding, bool *usedUtf8Instead) {
    const QString document = WithCrLf(text);
    // Latin-1 is kept only when every character is at most U+00FF; otherwise the text goes out as
    // UTF-8 and usedUtf8Instead reports it.
    const bool latin1 = encoding == TextEncoding::Latin1 && FitsLatin1(document);
    if (usedUtf8Instead) *usedUtf8Instead = encoding == TextEncoding::Latin1 && !latin1;
    return latin1 ? document.toLatin1() : document.toUtf8();
}

bool TextLooksLikeHtml(const QString &text) {
    QByteArray upper;
    upper.reserve(text.size());
    for (const QChar c : text) upper.append(AsciiUpper(c));
    static const std::array<const char *, 4> opening = {"<HTML>", "<TITLE>", "<BODY>", "<HEAD>"};
    static const std::array<const char *, 4> closing = {"</HTML>", "</TITLE>", "</BODY>",
                                                        "</HEAD>"};
    // An opening and a closing tag must both appear, in any order, so a text holding only "<HTML>"
    // does not count.
    return ContainsAnyTag(upper, opening) && ContainsAnyTag(upper, closing);
}

}  // namespace qdx
