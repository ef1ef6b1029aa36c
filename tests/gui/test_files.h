// Small file and font helpers shared by the window's tests.
#ifndef QDX_TEST_FILES_H
#define QDX_TEST_FILES_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "container_bytes.h"
#include "prompts.h"
#include "qdx_unit.h"

namespace qdx_test {

// The filter both file dialogs get at start-up.
inline const QString DialogFilter =
    QStringLiteral("QDX files|*.qdx;*.*_z|HTML files|*.htm|Text files|*.txt|All files|*.*");

// A small HTML page as a plain save writes it.
inline const QByteArray Page = "<html>\r\n<body>Hi</body>\r\n</html>\r\n";

inline QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Writes the container of plain at path, built without the codec; returns path.
inline QString MakeContainer(const QString &path, const QByteArray &plain) {
    const qdx_support::Bytes container =
        qdx_support::Container(qdx_support::Bytes(plain.begin(), plain.end()));
    WriteBytes(path,
               QByteArray(reinterpret_cast<const char *>(container.data()), qsizetype(container.size())));
    return path;
}

// Read permission for everyone, write permission for no one.
inline constexpr QFileDevice::Permissions ReadOnlyForAll =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The permission bits of the file at path itself (a link is not followed).
inline unsigned ModeOf(const QString &path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Limits the size of files this process may write, for as long as it lives:
// writes past the limit fail, also for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit saved_{};
};

// What a container holds, unpacked by the codec.
inline QByteArray Unpacked(const QString &container) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const int32_t result =
        DecompressFile(QFile::encodeName(container).constData(), QFile::encodeName(plain).constData());
    return result >= 0 ? ReadBytes(plain) : QByteArray("<unpack failed>");
}

inline QString Describe(const qdx::FontRecord &font) {
    return QStringLiteral("%1 %2pt colour %3%4%5%6%7")
        .arg(font.family)
        .arg(font.points)
        .arg(font.colour)
        .arg(font.bold ? " bold" : "", font.italic ? " italic" : "", font.underline ? " underline" : "",
             font.strikeOut ? " strikeout" : "");
}

}  // namespace qdx_test

#endif
