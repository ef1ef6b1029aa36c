// Temporary files that never take the name of an existing file.
#ifndef QDX_FREE_NAMES_H
#define QDX_FREE_NAMES_H

#include <QString>

namespace qdx {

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
