#include "environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

QString GetEnvValue(const QString &name) {
    // The lookup of a name holding "=" would compare against part of a value.
    if (name.isEmpty() || name.contains(QLatin1Char('='))) return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString GetTempFolder() {
    for (const char *variable : {"TEMP", "TMP"}) {
        const QString folder = GetEnvValue(QString::fromLatin1(variable));
        if (!folder.isEmpty()) return folder;
    }
    return QDir::toNativeSeparators(QDir::tempPath());
}

namespace qdx {

namespace {

std::filesystem::path FileSystemPath(const QString &name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

}  // namespace

bool ReplaceFileAt(const QString &path, const QByteArray &bytes) {
    // Created exclusively under a fresh name, so nothing planted in the folder
    // can stand in for it; removed again unless the rename succeeds.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) return false;
    if (temporary.write(bytes) != bytes.size() || !temporary.flush()) return false;
    temporary.close();
    if (temporary.error() != QFileDevice::NoError) return false;

    // A rename replaces the name itself: a link there is swapped out, and the
    // file it pointed to stays untouched.
    std::error_code error;
    std::filesystem::rename(FileSystemPath(temporary.fileName()), FileSystemPath(path), error);
    if (error) return false;
    temporary.setAutoRemove(false);
    return true;
}

}  // namespace qdx
