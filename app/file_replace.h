// Writing a file so that a failure never costs the old one: the new content
// goes to a temporary beside it, and only a complete file takes its place.
#ifndef QDX_FILE_REPLACE_H
#define QDX_FILE_REPLACE_H

#include <QByteArray>
#include <QString>

namespace qdx {

// Writes bytes as the whole content of path (created or truncated). True
// only when every byte was written and the file closed without error.
bool WriteWholeFile(const QString &path, const QByteArray &bytes);

// The file a write to target really changes: a link's final target, so that
// writing through a link updates the linked file and keeps the link.
QString ResolvedTarget(const QString &target);

// Puts the finished file in the place of target in one step (rename), giving
// it the permissions target had. A link at target is replaced, not followed.
bool ReplaceFileWith(const QString &finished, const QString &target);

// Puts bytes into a file called path, replacing whatever bore that name. The
// bytes go to a new file of a unique name in the same folder, which is then
// renamed over path: a link someone planted at path is replaced, never
// followed, and path never shows a partial file. The file is readable by its
// owner only, since the folder may be shared. On failure returns false, and
// path and the folder are as they were.
bool ReplaceFileAt(const QString &path, const QByteArray &bytes);

// Writes bytes to a free temporary beside target's resolved file, then puts
// it in place. On failure target is untouched and no temporary is left.
bool SaveFileAtomically(const QString &target, const QByteArray &bytes);

}  // namespace qdx

#endif
