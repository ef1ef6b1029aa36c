#include "file_replace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

#include "free_names.h"

namespace qdx {

namespace {

// Renames over `to` in one step: a link at `to` is replaced, not followed.
bool RenameOver(const QString &from, const QString &to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    return !error;
}

}  // namespace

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
    return RenameOver(finished, target);
}

bool ReplaceFileAt(const QString &path, const QByteArray &bytes) {
    // Created exclusively under a fresh name, so nothing planted in the folder
    // can stand in for it; removed again unless the rename succeeds.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) return false;
    if (temporary.write(bytes) != bytes.size() || !temporary.flush()) return false;
    temporary.close();
    if (temporary.error() != QFileDevice::NoError) return false;
    if (!RenameOver(temporary.fileName(), path)) return false;
    temporary.setAutoRemove(false);
    return true;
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
