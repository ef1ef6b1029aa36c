/*
 * Maps between Qt strings and the raw bytes of paths. Each byte that is no part of valid UTF-8 is
 * escaped as a lone low surrogate, so names in other encodings round-trip exactly. PathText scans
 * bytes with Utf8SequenceLength and escapes the rejects; PathBytes reverses it. HoldsForeignBytes
 * and ReadablePath only inspect those escapes. CreateFreeFile hands the byte forms to the shared
 * byte-level creator.
 */
#include "qt_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "output_files.h"
#include "utf8.h"

namespace qdx {

namespace {

// Byte 0xE9 becomes U+DCE9; only 0xDC80 to 0xDCFF are used.
constexpr char16_t EscapeBase = 0xDC00;  // + the byte, 0x80 to 0xFF

bool IsEscapedByte(const QString &path, qsizetype i) {
    const char16_t c = path.at(i).unicode();
    // A low surrogate right after a high surrogate is half of a real character, not an escape, so
    // it goes out through toUtf8 unchanged.
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF && !(i > 0 && path.at(i - 1).isHighSurrogate());
}

// Well-formed UTF-8 as text, a byte order mark included.
QString Utf8Text(const char *bytes, std::size_t count) {
    // ConvertInitialBom keeps a leading EF BB BF as U+FEFF instead of dropping it, so PathBytes
    // writes those bytes back.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(bytes, qsizetype(count)));
}

}  // namespace

std::string PathBytes(const QString &path) {
    std::string bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscapedByte(path, i)) continue;
        // The plain run before the escape is written as UTF-8, then the escape as its byte.
        // Example: "a", U+DCE9, "b" gives 61 E9 62.
        bytes += QStringView(path).mid(start, i - start).toUtf8().toStdString();
        bytes += static_cast<char>(path.at(i).unicode() - EscapeBase);
        start = i + 1;
    }
    return bytes + QStringView(path).mid(start).toUtf8().toStdString();
}

QString PathText(const std::string &path) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(path.data());
    QString text;
    std::size_t start = 0;  // of the run of valid UTF-8 not yet taken
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = Utf8SequenceLength(bytes + i, path.size() - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // Flush the valid run, escape just this byte and resume at the next one. Example: C3 28
        // gives U+DCC3 then "(".
        text += Utf8Text(path.data() + start, i - start);
        text += QChar(char16_t(EscapeBase + bytes[i]));
        start = ++i;
    }
    return text + Utf8Text(path.data() + start, path.size() - start);
}

QStringList PathTexts(int count, const char *const arguments[]) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths.append(PathText(arguments[i]));
    return paths;
}

bool HoldsForeignBytes(const QString &path) {
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsEscapedByte(path, i)) return true;
    return false;
}

QString ReadablePath(const QString &path) {
    QString readable = path;
    for (qsizetype i = 0; i < readable.size(); ++i)
        if (IsEscapedByte(path, i)) readable[i] = QChar(char16_t(path.at(i).unicode() - EscapeBase));
    return readable;
}

QString CreateFreeFile(const QString &stem, const QString &suffix) {
    const auto made =
        CreateFreeFile(PathBytes(stem), PathBytes(suffix), FreeName::Numbered, FileAccess::AsUmaskAllows);
    // A failed creation comes back empty, never as a partial name.
    return made ? PathText(*made) : QString();
}

QString CreateFreeFileNearby(const QString &stem, const QString &suffix) {
    const QString beside = CreateFreeFile(stem, suffix);
    if (!beside.isEmpty()) return beside;
    // The fallback uses QDir::tempPath, not the TEMP or TMP lookup, and keeps only stem's last
    // component.
    return CreateFreeFile(QDir(QDir::tempPath()).filePath(QFileInfo(stem).fileName()), suffix);
}

}  // namespace qdx
