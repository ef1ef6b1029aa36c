#include "environment.h"

#include <QDir>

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
