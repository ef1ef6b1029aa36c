// The window's side of the shared file rules (rules/files.h,
// rules/output_files.h): paths as Qt holds them turned into the bytes the
// file system takes and back, and the free temporaries the window names.
// Qt Core only.
#ifndef QDX_QT_FILES_H
#define QDX_QT_FILES_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace qdx {

// A path as the bytes the file system takes, and back, exactly. Valid UTF-8
// reads as its text (as QFile::decodeName reads it). A byte that is no part
// of valid UTF-8 (a name written in another encoding) becomes the lone
// surrogate U+DC80 + (byte - 0x80), which no text Qt gives out holds, and
// PathBytes turns it back into that byte: such a name is never taken for the
// name of another file.
std::string PathBytes(const QString &path);
QString PathText(const std::string &path);

// The arguments of main() as paths, each by its own bytes: Qt's list of them
// replaces bytes that aren't UTF-8.
QStringList PathTexts(int count, const char *const arguments[]);

// Whether the path holds bytes that aren't UTF-8 (see PathText). Qt's file
// classes would open another file by such a name.
bool HoldsForeignBytes(const QString &path);

// The path for people: bytes that aren't UTF-8 shown as Latin-1 characters.
QString ReadablePath(const QString &path);

// Bytes as the shared writers take them, without a copy.
inline std::string_view ByteView(const QByteArray &bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Creates a new, empty file named stem + suffix, or, when that name is taken,
// stem + "~1" + suffix, stem + "~2" + suffix, ... Creation is exclusive, so
// an existing file is never touched. Returns the name created, or "" when no
// file can be created there (a read-only folder, say).
QString CreateFreeFile(const QString &stem, const QString &suffix);

// As CreateFreeFile, in stem's own folder when possible, otherwise in the
// platform's temporary folder under stem's file name.
QString CreateFreeFileNearby(const QString &stem, const QString &suffix);

}  // namespace qdx

#endif
