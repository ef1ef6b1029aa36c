#include "document_text.h"

#include <QStringDecoder>

#include <array>

namespace qdx {

namespace {

// '\n' for CR LF, a lone CR and a lone LF.
QString UnifyLineBreaks(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            result.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            result.append(c);
        }
    }
    return result;
}

// CR and LF are the same byte in UTF-8 and Latin-1, so the bytes tell.
LineBreak LineBreakOf(const QByteArray &bytes) {
    return bytes.contains('\n') && !bytes.contains('\r') ? LineBreak::Lf : LineBreak::CrLf;
}

QString WithLineBreak(const QString &text, LineBreak lineBreak) {
    const QString lineBreakText = lineBreak == LineBreak::Lf ? QStringLiteral("\n") : QStringLiteral("\r\n");
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator)
            result.append(lineBreakText);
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
    return u < 0x80 ? static_cast<char>(u) : '\x80';
}

bool ContainsAnyTag(const QByteArray &upperText, const std::array<const char *, 4> &tags) {
    for (const char *tag : tags)
        if (upperText.contains(tag)) return true;
    return false;
}

}  // namespace

QString DecodeDocument(const QByteArray &bytes, TextEncoding *encoding, LineBreak *lineBreak) {
    // One pass: the UTF-8 decoder reports any ill-formed sequence (overlong,
    // surrogate, above U+10FFFF, cut short), and such bytes are read as Latin-1
    // instead. A byte order mark stays in the text as U+FEFF, so it is written
    // back too.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    const TextEncoding detected = utf8.hasError() ? TextEncoding::Latin1 : TextEncoding::Utf8;
    if (detected == TextEncoding::Latin1) text = QString::fromLatin1(bytes);
    if (encoding) *encoding = detected;
    if (lineBreak) *lineBreak = LineBreakOf(bytes);
    return UnifyLineBreaks(text);
}

QByteArray EncodeDocument(const QString &text, TextEncoding encoding, LineBreak lineBreak,
                          bool *usedUtf8Instead) {
    const QString document = WithLineBreak(text, lineBreak);
    const bool latin1 = encoding == TextEncoding::Latin1 && FitsLatin1(document);
    if (usedUtf8Instead) *usedUtf8Instead = encoding == TextEncoding::Latin1 && !latin1;
    return latin1 ? document.toLatin1() : document.toUtf8();
}

QByteArray EncodeDocument(const QString &text, TextEncoding encoding, bool *usedUtf8Instead) {
    return EncodeDocument(text, encoding, LineBreak::CrLf, usedUtf8Instead);
}

bool TextLooksLikeHtml(const QString &text) {
    QByteArray upper;
    upper.reserve(text.size());
    for (const QChar c : text) upper.append(AsciiUpper(c));
    static const std::array<const char *, 4> opening = {"<HTML>", "<TITLE>", "<BODY>", "<HEAD>"};
    static const std::array<const char *, 4> closing = {"</HTML>", "</TITLE>", "</BODY>", "</HEAD>"};
    return ContainsAnyTag(upper, opening) && ContainsAnyTag(upper, closing);
}

}  // namespace qdx
