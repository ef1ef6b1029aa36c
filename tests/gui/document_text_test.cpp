// Document bytes <-> editor text, and free temporary names: no window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "document_text.h"
#include "qt_files.h"
#include "gui_test_registry.h"
#include "test_files.h"

using qdx::LineBreak;
using qdx::TextEncoding;

Q_DECLARE_METATYPE(qdx::TextEncoding)
Q_DECLARE_METATYPE(qdx::LineBreak)

class DocumentTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs raw bytes with the text DecodeDocument should return and the encoding it
    // should report. CR LF and a lone CR both become '\n', and a byte order mark stays as a
    // character. Any invalid UTF-8, such as an overlong form, a surrogate, a value above U+10FFFF
    // or a cut-short sequence, makes the whole input decode one byte per character as Latin-1.
    void decodesUtf8WhenValidElseLatin1_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextEncoding>("encoding");
        // Keeps each row on one line. The bytes argument is built from a char pointer, so input
        // holding a zero byte has to be passed with an explicit length.
        auto row = [](const char *name, QByteArray bytes, QString text, TextEncoding encoding) {
            QTest::newRow(name) << bytes << text << encoding;
        };
        row("CR LF", "a\r\nb\r\n", "a\nb\n", TextEncoding::Utf8);
        row("lone CR", "a\rb", "a\nb", TextEncoding::Utf8);
        row("lone LF", "a\nb", "a\nb", TextEncoding::Utf8);
        // A CR followed by CR LF is a lone CR and then a pair. So "a\r\r\nb" has two breaks and
        // becomes "a\n\nb", not one break.
        row("CR then CR LF is two breaks", "a\r\r\nb", "a\n\nb", TextEncoding::Utf8);
        row("two-byte UTF-8", "gr\xC3\xBC\xC3\x9F", u"gr\u00FC\u00DF"_qs, TextEncoding::Utf8);
        row("four-byte UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"_qs, TextEncoding::Utf8);
        row("byte order mark kept", "\xEF\xBB\xBFx", u"\uFEFFx"_qs, TextEncoding::Utf8);
        row("Latin-1", "gr\xFC\xDF", u"gr\u00FC\u00DF"_qs, TextEncoding::Latin1);
        row("overlong form is Latin-1", "\xC0\xAF", u"\u00C0\u00AF"_qs, TextEncoding::Latin1);
        row("surrogate is Latin-1", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"_qs, TextEncoding::Latin1);
        row("above U+10FFFF is Latin-1", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"_qs,
            TextEncoding::Latin1);
        row("sequence cut short is Latin-1", "a\xE2\x82", u"a\u00E2\u0082"_qs, TextEncoding::Latin1);
        // The length 3 is given on both sides because the char-pointer constructors would stop at
        // the zero byte and leave only "a".
        row("zero byte kept", QByteArray("a\0b", 3), QString::fromUtf16(u"a\0b", 3), TextEncoding::Utf8);
    }
    void decodesUtf8WhenValidElseLatin1() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TextEncoding, encoding);
        // The out-parameter starts as the opposite of the expected encoding. The check after the
        // call therefore fails unless DecodeDocument actually writes it.
        TextEncoding used = encoding == TextEncoding::Utf8 ? TextEncoding::Latin1 : TextEncoding::Utf8;
        QCOMPARE(qdx::DecodeDocument(bytes, &used), text);
        QCOMPARE(used, encoding);
    }

    // A large document is read a mebibyte at a time: a character, a CR LF or a
    // bad byte across that boundary reads as it does anywhere else.
    void largeDocumentsReadAsAWhole_data() {
        // Each row gives only the tail. The test body puts a run of 'a' bytes in front of it so
        // that the tail straddles the one-mebibyte mark.
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("CR LF across") << QByteArray("\r\nb") << u"\nb"_qs << TextEncoding::Utf8;
        QTest::newRow("lone CR at the end") << QByteArray("\r") << u"\n"_qs << TextEncoding::Utf8;
        QTest::newRow("two-byte UTF-8 across")
            << QByteArray("\xC3\xBC") << u"\u00FC"_qs << TextEncoding::Utf8;
        QTest::newRow("four-byte UTF-8 across")
            << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_qs << TextEncoding::Utf8;
        QTest::newRow("sequence cut short across")
            << QByteArray("\xE2\x82x") << u"\u00E2\u0082x"_qs << TextEncoding::Latin1;
        // 3 << 20 is 3,145,728 'b' bytes, and the single 0xFF comes after them. The expected text
        // is still Latin-1 throughout, so a bad byte found mebibytes into the input decides the
        // encoding of everything before it too.
        QTest::newRow("bad byte far beyond") << QByteArray(3 << 20, 'b') + "\xFF"
                                             << QString(3 << 20, u'b') + u"\u00FF"_qs << TextEncoding::Latin1;
    }
    void largeDocumentsReadAsAWhole() {
        QFETCH(QByteArray, tail);
        QFETCH(QString, text);
        QFETCH(TextEncoding, encoding);
        // Leads of 2^20−2, 2^20−1 and 2^20 bytes place the tail's first byte two bytes before, one
        // byte before and exactly at offset 1,048,576. For example, with a lead of 2^20−1 a
        // four-byte character has one byte in the first mebibyte and three in the next.
        for (const qsizetype lead :
             {(qsizetype(1) << 20) - 2, (qsizetype(1) << 20) - 1, qsizetype(1) << 20}) {
            TextEncoding used;
            const QString decoded = qdx::DecodeDocument(QByteArray(lead, 'a') + tail, &used);
            QCOMPARE(used, encoding);
            QCOMPARE(decoded, QString(lead, u'a') + text);
        }
    }

    // Whatever a CR LF document holds, decoding and encoding gives it back.
    void crLfDocumentsComeBackByteForByte_data() {
        // The rows cover a Latin-1 no-break space, zero bytes, a BOM, U+2028, runs of empty lines,
        // a missing final break and empty input. U+2028 comes back as its three UTF-8 bytes rather
        // than as a line break.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 page") << QByteArray("<p>gr\xC3\xBC\xC3\x9F</p>\r\n<p>x</p>\r\n");
        QTest::newRow("Latin-1, no-break space, no final break") << QByteArray("caf\xE9\xA0ok\r\nend");
        QTest::newRow("zero bytes") << QByteArray("\0a\0\r\n\0", 6);
        QTest::newRow("BOM and U+2028") << QByteArray("\xEF\xBB\xBFx\xE2\x80\xA8y\r\n");
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r\n");
        QTest::newRow("empty") << QByteArray();
    }
    void crLfDocumentsComeBackByteForByte() {
        QFETCH(QByteArray, bytes);
        TextEncoding encoding;
        const QString text = qdx::DecodeDocument(bytes, &encoding);
        // The flag starts true, so the check after the call proves EncodeDocument clears it when
        // no fallback happened. This overload writes CR LF, which is why only CR LF documents come
        // back byte for byte here.
        bool switched = true;
        QCOMPARE(qdx::EncodeDocument(text, encoding, &switched), bytes);
        QVERIFY(!switched);
    }

    // Only a document with line breaks, every one a lone LF, keeps LF.
    void lineBreakToWriteBack_data() {
        // A single CR LF or lone CR among many LFs is enough for CrLf. A document with no break at
        // all, including an empty one, also gets CrLf.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<LineBreak>("lineBreak");
        QTest::newRow("LF only") << QByteArray("a\nb\n") << LineBreak::Lf;
        QTest::newRow("one LF, Latin-1") << QByteArray("caf\xE9\nx") << LineBreak::Lf;
        QTest::newRow("empty lines of LF") << QByteArray("\n\n") << LineBreak::Lf;
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << LineBreak::CrLf;
        QTest::newRow("lone CR") << QByteArray("a\rb") << LineBreak::CrLf;
        QTest::newRow("LF and one CR LF") << QByteArray("a\nb\nc\r\n") << LineBreak::CrLf;
        QTest::newRow("LF and one lone CR") << QByteArray("a\nb\rc\n") << LineBreak::CrLf;
        QTest::newRow("no line break") << QByteArray("abc") << LineBreak::CrLf;
        QTest::newRow("empty") << QByteArray() << LineBreak::CrLf;
    }
    void lineBreakToWriteBack() {
        QFETCH(QByteArray, bytes);
        QFETCH(LineBreak, lineBreak);
        // The start value is the opposite of the expected one, so the comparison proves the line
        // break is written. The nullptr shows the encoding out-parameter may be omitted.
        LineBreak found = lineBreak == LineBreak::Lf ? LineBreak::CrLf : LineBreak::Lf;
        qdx::DecodeDocument(bytes, nullptr, &found);
        QCOMPARE(found, lineBreak);
    }

    // The overload taking a LineBreak writes '\n' for Lf. Decoding an LF document and encoding it
    // with the reported break therefore reproduces the bytes.
    void lfDocumentsComeBackByteForByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 page") << QByteArray("<p>gr\xC3\xBC\xC3\x9F</p>\n<p>x</p>\n");
        QTest::newRow("Latin-1, no final break") << QByteArray("caf\xE9\nend");
        QTest::newRow("zero bytes and empty lines") << QByteArray("\0\n\n\0", 4);
    }
    void lfDocumentsComeBackByteForByte() {
        QFETCH(QByteArray, bytes);
        TextEncoding encoding;
        LineBreak lineBreak;
        const QString text = qdx::DecodeDocument(bytes, &encoding, &lineBreak);
        QCOMPARE(lineBreak, LineBreak::Lf);
        QCOMPARE(qdx::EncodeDocument(text, encoding, lineBreak), bytes);
    }

    // The text holds a '\n' and a U+2029 paragraph separator, and both come out as the requested
    // break. Under Latin-1 é is the single byte 0xE9, and under UTF-8 it is two bytes.
    void encodingWritesTheLineBreakAskedFor() {
        const QString text = u"\u00E9\n\u2029x"_qs;
        QCOMPARE(qdx::EncodeDocument(text, TextEncoding::Latin1, LineBreak::Lf), QByteArray("\xE9\n\nx"));
        QCOMPARE(qdx::EncodeDocument(text, TextEncoding::Utf8, LineBreak::CrLf),
                 QByteArray("\xC3\xA9\r\n\r\nx"));
    }

    void encodingWritesCrLfAndFallsBackToUtf8() {
        bool switched = false;
        // Every character here fits Latin-1, so the text is written in Latin-1 with CR LF and no
        // switch is reported.
        QCOMPARE(qdx::EncodeDocument(u"\u00E9\n\u2029x"_qs, TextEncoding::Latin1, &switched),
                 QByteArray("\xE9\r\n\r\nx"));
        QVERIFY(!switched);
        // U+20AC has no Latin-1 byte, so the whole text is written as UTF-8, é included, and
        // switched becomes true.
        QCOMPARE(qdx::EncodeDocument(u"\u00E9\u20AC"_qs, TextEncoding::Latin1, &switched),
                 QByteArray("\xC3\xA9\xE2\x82\xAC"));
        QVERIFY(switched);
        // UTF-8 output never sets the flag, whatever characters the text holds.
        QCOMPARE(qdx::EncodeDocument(u"\u20AC"_qs, TextEncoding::Utf8, &switched),
                 QByteArray("\xE2\x82\xAC"));
        QVERIFY(!switched);
    }

    // A text counts as HTML only when it holds both an opening and a closing tag. Case is ignored,
    // the order does not matter and the names need not match. A tag with attributes, or one split
    // by a line break, does not count.
    void htmlNeedsAnOpeningAndAClosingTag_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::newRow("page") << "<html><body>x</body></html>" << true;
        QTest::newRow("lower and upper case mixed") << "<Title>x</tItLe>" << true;
        QTest::newRow("closing before opening") << "</HEAD>\n<BODY>" << true;
        QTest::newRow("opening tags only") << "<html><body>" << false;
        QTest::newRow("start tag with attributes") << "<html lang=\"en\"></html>" << false;
        QTest::newRow("closing tags only") << "</html></body>" << false;
        QTest::newRow("tag split by a line break") << "<HT\nML></HTML>" << false;
        QTest::newRow("empty") << "" << false;
    }
    void htmlNeedsAnOpeningAndAClosingTag() {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QCOMPARE(qdx::TextLooksLikeHtml(text), html);
    }

    // Names by their bytes: what isn't UTF-8 is held so that it goes back to
    // the same bytes and is never taken for another file's name.
    void pathsKeepTheirBytes_data() {
        // Each row gives the path bytes, the QString that PathText makes of them, whether that
        // string holds foreign bytes, and what ReadablePath shows. A byte outside valid UTF-8
        // becomes the unit 0xDC00 plus the byte, so 0xE9 becomes 0xDCE9. ReadablePath shows such a
        // byte as the Latin-1 character with the same value.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QString>("readable");
        // Builds strings from raw UTF-16 units, because lone low surrogates cannot be written in a
        // string literal.
        const auto escaped = [](std::initializer_list<char16_t> units) {
            QString text;
            for (char16_t unit : units) text += QChar(unit);
            return text;
        };
        QTest::newRow("ASCII") << QByteArray("/w/a b.htm") << QString("/w/a b.htm") << false
                               << QString("/w/a b.htm");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QString("caf\u00e9") << false
                               << QString("caf\u00e9");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.htm") << "caf" + escaped({0xDCE9}) + ".htm" << true
                                 << QString("caf\u00e9.htm");
        QTest::newRow("cut short at the end")
            << QByteArray("a\xc3") << "a" + escaped({0xDCC3}) << true << QString("a\u00c3");
        // Overlong and surrogate encodings are rejected byte by byte, so each of their bytes is
        // escaped separately.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << escaped({0xDCC0, 0xDCAF}) << true
                                  << QString("\u00c0\u00af");
        QTest::newRow("a surrogate's bytes")
            << QByteArray("\xed\xa0\x80") << escaped({0xDCED, 0xDCA0, 0xDC80}) << true
            << QString("\u00ed\u00a0\u0080");
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << escaped({0xDCF4, 0xDC90, 0xDC80, 0xDC80}) << true
            << QString("\u00f4\u0090\u0080\u0080");
        // These four bytes are valid UTF-8 and decode to a surrogate pair whose low half lies in
        // the escape range. Because it is paired, the string is not foreign and must go back to
        // the original four bytes.
        QTest::newRow("a pair whose low half looks escaped")
            << QByteArray("\xf0\x90\x82\x80") << escaped({0xD800, 0xDC80}) << false
            << escaped({0xD800, 0xDC80});
        // The three bytes of U+FFFD are valid and kept as that character, so a genuine replacement
        // character is never mistaken for a foreign byte.
        QTest::newRow("the replacement character itself")
            << QByteArray("\xef\xbf\xbd") << QString("\ufffd") << false << QString("\ufffd");
        const QString byteOrderMark(QChar(0xFEFF));
        QTest::newRow("a byte order mark first") << QByteArray(
                                                        "\xef\xbb\xbf"
                                                        "a")
                                                 << byteOrderMark + "a" << false << byteOrderMark + "a";
        // Escaping the foreign first byte does not disturb the valid BOM bytes that follow; they
        // still decode as U+FEFF.
        QTest::newRow("a byte order mark after a foreign byte")
            << QByteArray("\xff\xef\xbb\xbf") << escaped({0xDCFF}) + byteOrderMark << true
            << QString(QChar(0xFF)) + byteOrderMark;
    }
    void pathsKeepTheirBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, foreign);
        QFETCH(QString, readable);
        QCOMPARE(qdx::PathText(bytes.toStdString()), text);
        // PathBytes must undo PathText exactly, escaped units included.
        QCOMPARE(QByteArray::fromStdString(qdx::PathBytes(text)), bytes);
        QCOMPARE(qdx::HoldsForeignBytes(text), foreign);
        QCOMPARE(qdx::ReadablePath(text), readable);
    }

    void freeNamesNeverTouchExistingFiles() {
        QTemporaryDir dir;
        const QString stem = dir.filePath(QStringLiteral("page"));
        const QString taken = stem + QStringLiteral(".tmp");
        qdx_test::WriteBytes(taken, "keep");
        // A dangling symbolic link at page~1.tmp points at a file that does not exist.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), stem + QStringLiteral("~1.tmp")));

        // page.tmp and the dangling link both count as taken, so the first free name is
        // page~2.tmp. A second call gives ~3 because the first call created ~2.
        QCOMPARE(qdx::CreateFreeFile(stem, QStringLiteral(".tmp")), stem + QStringLiteral("~2.tmp"));
        QCOMPARE(qdx::CreateFreeFile(stem, QStringLiteral(".tmp")), stem + QStringLiteral("~3.tmp"));
        QCOMPARE(qdx_test::ReadBytes(taken), QByteArray("keep"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nowhere"))));  // the link isn't followed
    }

    // The stem's folder does not exist, so CreateFreeFile returns an empty string.
    // CreateFreeFileNearby then creates the file in the system temporary folder, with a name
    // starting from the stem's file name.
    void freeNameFallsBackToTheTempFolder() {
        QTemporaryDir dir;
        const QString stem = dir.filePath(QStringLiteral("no-such-folder/qdx-free-name-test"));
        QCOMPARE(qdx::CreateFreeFile(stem, QStringLiteral(".tmp")), QString());
        const QString made = qdx::CreateFreeFileNearby(stem, QStringLiteral(".tmp"));
        QVERIFY2(made.startsWith(QDir(QDir::tempPath()).filePath(QStringLiteral("qdx-free-name-test"))),
                 qPrintable(made));
        QVERIFY(QFile::exists(made));
        // Removed by hand because the file lies outside the QTemporaryDir.
        QFile::remove(made);
    }
};

QDX_GUI_TEST(DocumentTextTest);

#include "document_text_test.moc"
