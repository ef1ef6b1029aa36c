// The window's side of the shared file rules (rules/files.h,
// rules/output_files.h): paths as Qt holds them turned into the bytes the
// file system takes and back, and the free temporaries the window names.
// Qt Core only.
#ifndef QDX_QT_FILES_H
#define QDX_QT_FILES_H

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace qdx {

// A path as the bytes the file system takes (QFile::encodeName), and back.
std::string PathBytes(const QString &path);
QString PathText(const std::string &path);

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
