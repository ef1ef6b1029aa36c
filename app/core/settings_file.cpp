#include "settings_file.h"

#include "environment.h"
#include "files.h"
#include "names.h"
#include "output_files.h"
#include "qt_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <SimpleIni.h>

#include <algorithm>
#include <string>
#include <utility>

namespace qdx {

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit < base ? digit : -1;
}

// One pair of matching quotes around the whole value goes, as the profile
// functions drop it; quotes inside or unmatched stay.
QString WithoutEnclosingQuotes(QString value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString CutToReadLimit(QString value) {
    if (value.size() <= MaxIniStringLength) return value;
    int length = MaxIniStringLength;
    if (value.at(length - 1).isHighSurrogate()) --length;  // never deliver half a character
    value.truncate(length);
    return value;
}

QString ValueAsRead(const char *stored) {
    return CutToReadLimit(WithoutEnclosingQuotes(QString::fromUtf8(stored)));
}

bool CanWriteFileThere(const QString &file) {
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    // Replacing the file means creating a new one beside it, so the folder
    // must be writable even when the file already is.
    if (!folder.isDir() || !folder.isWritable()) return false;
    return !info.exists() || (info.isFile() && info.isWritable());
}

}  // namespace

int32_t ParseIniInteger(const QString &text, int32_t defaultValue) {
    const int n = int(text.size());
    int i = 0;
    while (i < n && IsBlank(text.at(i))) ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n) return defaultValue;

    const int64_t limit = negative ? -int64_t(INT32_MIN) : int64_t(INT32_MAX);
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text.at(i), base);
        if (digit < 0) return defaultValue;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return defaultValue;
    }
    return int32_t(negative ? -magnitude : magnitude);
}

QString IniIntegerText(int32_t value) {
    return QString::number(value);
}

bool ParseIniBool(const QString &text, bool defaultValue) {
    return ParseIniInteger(text, defaultValue ? 1 : 0) != 0;
}

QString IniBoolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString DefaultSettingsPath(const QString &programFile) {
    const QString beside = PathText(ReplaceExtension(PathBytes(programFile), ".ini"));
    if (CanWriteFileThere(beside)) return beside;
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (userFolder.isEmpty()) return beside;  // nowhere better: the close will fail to write, silently
    return userFolder + QStringLiteral("/qdx/qdx.ini");
}

// SimpleIni's case-insensitive store, multi-key so that duplicate keys are
// kept in file order and the first one answers.
struct SettingsFile::Store {
    CSimpleIniA ini{/*utf8=*/true, /*multiKey=*/true, /*multiLine=*/false};

    Store() { ini.SetSpaces(false); }
};

SettingsFile::SettingsFile(QString path) : path_(std::move(path)), store_(std::make_unique<Store>()) {}

SettingsFile::~SettingsFile() = default;

bool SettingsFile::Load() {
    store_ = std::make_unique<Store>();
    loadFailed_ = false;
    QFile file(path_);
    if (!file.exists()) return true;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError &&
            store_->ini.LoadData(bytes.constData(), size_t(bytes.size())) >= 0)
            return true;
    }
    store_ = std::make_unique<Store>();
    loadFailed_ = true;
    return false;
}

QString SettingsFile::ReadString(const QString &section, const QString &key,
                                 const QString &defaultValue) const {
    const char *stored = store_->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData());
    return stored ? ValueAsRead(stored) : defaultValue;
}

// A missing key reads as "", which no number parses: the default then.
int32_t SettingsFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const {
    return ParseIniInteger(ReadString(section, key, QString()), defaultValue);
}

bool SettingsFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    return ParseIniBool(ReadString(section, key, QString()), defaultValue);
}

QVector<IniEntry> SettingsFile::ReadSection(const QString &section) const {
    const CSimpleIniA::TKeyVal *entries = store_->ini.GetSection(section.toUtf8().constData());
    if (!entries) return {};
    // The store orders keys by name; the load order puts them back in file order.
    std::vector<std::pair<int, IniEntry>> ordered;
    for (const auto &[key, value] : *entries)
        ordered.push_back({key.nOrder, IniEntry{QString::fromUtf8(key.pItem), ValueAsRead(value)}});
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<IniEntry> result;
    result.reserve(int(ordered.size()));
    for (auto &entry : ordered) result.push_back(std::move(entry.second));
    return result;
}

void SettingsFile::WriteString(const QString &section, const QString &key, const QString &value) {
    // Replaces every value of a duplicated key in the place of the first one.
    store_->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData(),
                         nullptr, /*forceReplace=*/true);
}

void SettingsFile::WriteInteger(const QString &section, const QString &key, int32_t value) {
    WriteString(section, key, IniIntegerText(value));
}

void SettingsFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, IniBoolText(value));
}

void SettingsFile::EraseSection(const QString &section) {
    store_->ini.Delete(section.toUtf8().constData(), nullptr);
}

bool SettingsFile::Save() {
    if (loadFailed_) return false;
    std::string text;
    if (store_->ini.Save(text, /*addSignature=*/false) < 0) return false;
    if (CreateFolders(PathBytes(QFileInfo(path_).absolutePath())).has_value()) return false;
    return SaveFileAtomically(PathBytes(path_), text, PathBytes(GetTempFolder()));
}

}  // namespace qdx
