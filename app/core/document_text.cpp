#include "document_text.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <vector>

namespace qdx {

namespace {

// A large document is read this many bytes at a time, so that no step holds a
// second copy of the whole text.
constexpr qsizetype PieceBytes = qsizetype(1) << 20;

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where the piece that starts at `start` ends: PieceBytes on, moved past the
// rest of a character and past the LF of a CR LF, so that every piece is read
// exactly as it would be inside the whole.
qsizetype PieceEnd(const QByteArray &bytes, qsizetype start) {
    qsizetype end = std::min(bytes.size(), start + PieceBytes);
    while (end < bytes.size() && (IsContinuationByte(bytes[end]) || bytes[end - 1] == '\r')) ++end;
    return end;
}

// Calls visit(piece) for each piece in order while it returns true.
template <typename Visit>
void ForEachPiece(const QByteArray &bytes, Visit &&visit) {
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = PieceEnd(bytes, start);
        if (!visit(QByteArrayView(bytes).sliced(start, end - start))) return;
        start = end;
    }
}

// Reports any ill-formed sequence (overlong, surrogate, above U+10FFFF, cut
// short). A byte order mark stays in the text as U+FEFF, so it is written
// back too. Stateless: pieces never split a character.
QStringDecoder Utf8Decoder() {
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

// '\n' for CR LF, a lone CR and a lone LF, in place.
void UnifyLineBreaks(QString &text) {
    if (!text.contains(u'\r')) return;
    QChar *const begin = text.data();
    const QChar *const end = begin + text.size();
    QChar *out = begin;
    for (const QChar *in = begin; in < end; ++in) {
        if (*in != u'\r') {
            *out++ = *in;
            continue;
        }
        *out++ = u'\n';
        if (in + 1 < end && in[1] == u'\n') ++in;
    }
    text.truncate(out - begin);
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

// Whether one of the upper-case tags starts at text[at], comparing ASCII
// letters without regard to case.
bool AnyTagAt(QStringView text, qsizetype at, const std::array<const char *, 4> &tags) {
    for (const char *tag : tags) {
        qsizetype i = 0;
        while (tag[i] && at + i < text.size() && AsciiUpper(text[at + i]) == tag[i]) ++i;
        if (!tag[i]) return true;
    }
    return false;
}

}  // namespace

TextEncoding EncodingOf(const QByteArray &bytes) {
    QStringDecoder utf8 = Utf8Decoder();
    std::vector<QChar> scratch;
    ForEachPiece(bytes, [&](QByteArrayView piece) {
        scratch.resize(size_t(utf8.requiredSpace(piece.size())));
        utf8.appendToBuffer(scratch.data(), piece);
        return !utf8.hasError();
    });
    return utf8.hasError() ? TextEncoding::Latin1 : TextEncoding::Utf8;
}

// CR and LF are the same byte in UTF-8 and Latin-1, so the bytes tell.
LineBreak LineBreakOf(const QByteArray &bytes) {
    return bytes.contains('\n') && !bytes.contains('\r') ? LineBreak::Lf : LineBreak::CrLf;
}

void DecodeDocumentInPieces(const QByteArray &bytes, TextEncoding encoding,
                            const std::function<void(const QString &)> &piece) {
    QStringDecoder utf8 = Utf8Decoder();
    ForEachPiece(bytes, [&](QByteArrayView bytesOfPiece) {
        QString text = encoding == TextEncoding::Utf8 ? QString(utf8.decode(bytesOfPiece))
                                                      : QString::fromLatin1(bytesOfPiece);
        UnifyLineBreaks(text);
        piece(text);
        return true;
    });
}

QString DecodeDocument(const QByteArray &bytes, TextEncoding *encoding, LineBreak *lineBreak) {
    const TextEncoding detected = EncodingOf(bytes);
    QString text;
    text.reserve(bytes.size());
    DecodeDocumentInPieces(bytes, detected, [&text](const QString &piece) { text += piece; });
    if (encoding) *encoding = detected;
    if (lineBreak) *lineBreak = LineBreakOf(bytes);
    return text;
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
    HtmlTagScan scan;
    scan.Add(text);
    return scan.LooksLikeHtml();
}

void HtmlTagScan::Add(QStringView line) {
    static const std::array<const char *, 4> opening = {"<HTML>", "<TITLE>", "<BODY>", "<HEAD>"};
    static const std::array<const char *, 4> closing = {"</HTML>", "</TITLE>", "</BODY>", "</HEAD>"};
    for (qsizetype at = line.indexOf(u'<'); at >= 0 && !LooksLikeHtml(); at = line.indexOf(u'<', at + 1)) {
        opening_ = opening_ || AnyTagAt(line, at, opening);
        closing_ = closing_ || AnyTagAt(line, at, closing);
    }
}

}  // namespace qdx
