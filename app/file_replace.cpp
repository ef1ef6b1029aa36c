#include "file_replace.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include "free_names.h"

namespace qdx {

bool WriteWholeFile(const QString &path, const QByteArray &bytes) {
    // Unbuffered, so a short write (a full disk, a size limit) shows in the
    // count instead of vanishing in a later flush.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QString ResolvedTarget(const QString &target) {
    const QFileInfo info(target);
    if (!info.isSymLink()) return target;
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? target : resolved;
}

bool ReplaceFileWith(const QString &finished, const QString &target) {
    const QFileInfo old(target);
    if (old.exists() && !old.isSymLink()) QFile::setPermissions(finished, old.permissions());
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(finished).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), error);
    return !error;
}

bool SaveFileAtomically(const QString &target, const QByteArray &bytes) {
    const QString destination = ResolvedTarget(target);
    const QString temporary = CreateFreeFile(destination, QStringLiteral(".new"));
    if (temporary.isEmpty()) return false;
    if (WriteWholeFile(temporary, bytes) && ReplaceFileWith(temporary, destination)) return true;
    QFile::remove(temporary);
    return false;
}

}  // namespace qdx
