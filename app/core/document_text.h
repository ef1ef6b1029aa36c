// A plain document's bytes as editor text and back. No widgets: the window
// and the tests share these.
//
// Bytes are read as UTF-8 when they are valid UTF-8, otherwise as Latin-1,
// so every byte maps to exactly one character and nothing is ever replaced.
// CR LF, a lone CR and a lone LF each become one line break ('\n'); writing
// turns every line break into CR LF, or into LF for a document that came
// with lone LFs only. An unchanged CR LF or LF document therefore comes back
// byte for byte.
#ifndef QDX_DOCUMENT_TEXT_H
#define QDX_DOCUMENT_TEXT_H

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

namespace qdx {

enum class TextEncoding { Utf8, Latin1 };
enum class LineBreak { CrLf, Lf };

// The document's bytes as text with '\n' line breaks; *encoding, when given,
// receives the encoding used, and *lineBreak the line break to write it
// back with: Lf when the bytes hold at least one line break and every one is
// a lone LF, otherwise CrLf.
QString DecodeDocument(const QByteArray &bytes, TextEncoding *encoding = nullptr,
                       LineBreak *lineBreak = nullptr);

// The encoding DecodeDocument reads the bytes with.
TextEncoding EncodingOf(const QByteArray &bytes);

// The line break DecodeDocument gives for the bytes.
LineBreak LineBreakOf(const QByteArray &bytes);

// The text DecodeDocument gives, handed to `piece` in order, a piece for
// about every mebibyte of bytes: a large document is never a second whole
// copy beside its bytes. No piece ends inside a character or between CR and LF.
void DecodeDocumentInPieces(const QByteArray &bytes, TextEncoding encoding,
                            const std::function<void(const QString &)> &piece);

// The text as document bytes with lineBreak for its line breaks. '\n' and
// the editor's paragraph separator U+2029 are line breaks. Text that Latin-1
// can't hold is written as UTF-8; *usedUtf8Instead then says so.
QByteArray EncodeDocument(const QString &text, TextEncoding encoding, LineBreak lineBreak,
                          bool *usedUtf8Instead = nullptr);

// The same with CR LF line breaks.
QByteArray EncodeDocument(const QString &text, TextEncoding encoding, bool *usedUtf8Instead = nullptr);

// Whether text looks like an HTML page: it holds one of <HTML>, <TITLE>,
// <BODY>, <HEAD> and one of </HTML>, </TITLE>, </BODY>, </HEAD>, comparing
// the ASCII letters without regard to case.
bool TextLooksLikeHtml(const QString &text);

// TextLooksLikeHtml over a text given a line at a time (no tag holds a line
// break): Add each line, then ask.
class HtmlTagScan {
public:
    void Add(QStringView line);
    bool LooksLikeHtml() const { return opening_ && closing_; }

private:
    bool opening_ = false;
    bool closing_ = false;
};

}  // namespace qdx

#endif
