#include "qt_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "output_files.h"

namespace qdx {

std::string PathBytes(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string &path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString CreateFreeFile(const QString &stem, const QString &suffix) {
    const auto made =
        CreateFreeFile(PathBytes(stem), PathBytes(suffix), FreeName::Numbered, FileAccess::AsUmaskAllows);
    return made ? PathText(*made) : QString();
}

QString CreateFreeFileNearby(const QString &stem, const QString &suffix) {
    const QString beside = CreateFreeFile(stem, suffix);
    if (!beside.isEmpty()) return beside;
    return CreateFreeFile(QDir(QDir::tempPath()).filePath(QFileInfo(stem).fileName()), suffix);
}

}  // namespace qdx
