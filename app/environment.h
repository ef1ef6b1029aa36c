// What the window takes from its surroundings: environment variables, the
// temporary folder, and a safe way to put a file into a folder others share.
// No widgets: tests call these without a window.
#ifndef QDX_ENVIRONMENT_H
#define QDX_ENVIRONMENT_H

#include <QByteArray>
#include <QString>

// The value of the environment variable with exactly this name (TEMP never
// matches TEMPLATE); "" when it is absent or set to nothing.
QString GetEnvValue(const QString &name);

// The folder for temporary files: TEMP, else TMP, else the platform's own
// temporary folder. Never empty. A folder named by TEMP or TMP is taken as it
// stands, without a test that it exists.
QString GetTempFolder();

namespace qdx {

// Puts bytes into a file called path, replacing whatever bore that name. The
// bytes go to a new file of a unique name in the same folder, which is then
// renamed over path: a link someone planted at path is replaced, never
// followed, and path never shows a partial file. The file is readable by its
// owner only, since the folder may be shared. On failure returns false, and
// path and the folder are as they were.
bool ReplaceFileAt(const QString &path, const QByteArray &bytes);

}  // namespace qdx

#endif
