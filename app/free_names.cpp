/*
 * Exclusive creation under numbered names: CreateFreeFile tries stem plus suffix, then stem~1,
 * stem~2 and so on up to 999, and CreateFreeFileNearby falls back to the platform temporary
 * folder.
 */
#include "free_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qdx {

namespace {

constexpr int MaxAttempts = 1000;

}  // namespace

QString CreateFreeFile(const QString &stem, const QString &suffix) {
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString name =
            attempt == 0 ? stem + suffix : stem + QLatin1Char('~') + QString::number(attempt) + suffix;
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
        // A failed open with no file and no dangling link at the name is no clash, so further
        // numbers would fail too.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return QString();  // not a clash
    }
    return QString();
}

QString CreateFreeFileNearby(const QString &stem, const QString &suffix) {
    const QString beside = CreateFreeFile(stem, suffix);
    if (!beside.isEmpty()) return beside;
    return CreateFreeFile(QDir(QDir::tempPath()).filePath(QFileInfo(stem).fileName()), suffix);
}

}  // namespace qdx
