#include "settings_file.h"

#include "document_text.h"
#include "environment.h"
#include "files.h"
#include "names.h"
#include "output_files.h"
#include "qt_files.h"
#include "system_calls.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>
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

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t';
}

QByteArray WithoutBlanks(const QByteArray &text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankByte(text.at(first))) ++first;
    while (last > first && IsBlankByte(text.at(last - 1))) --last;
    return text.mid(first, last - first);
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// One pair of matching quotes around the whole value goes, as the profile
// functions drop it; quotes inside or unmatched stay.
QByteArray WithoutEnclosingQuotes(const QByteArray &value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The bytes as a value line holds them so that they read back unchanged:
// quoted when reading would take blanks or a pair of quotes off them.
QByteArray StoredForm(const QByteArray &bytes) {
    const bool loses = !bytes.isEmpty() && (IsBlankByte(bytes.front()) || IsBlankByte(bytes.back()) ||
                                            WithoutEnclosingQuotes(bytes).size() != bytes.size());
    return loses ? '"' + bytes + '"' : bytes;
}

QString CutToReadLimit(QString value) {
    if (value.size() <= MaxIniStringLength) return value;
    int length = MaxIniStringLength;
    if (value.at(length - 1).isHighSurrogate()) --length;  // never deliver half a character
    value.truncate(length);
    return value;
}

// Values are text in the encoding a document would be read in: UTF-8 when
// they are valid UTF-8, otherwise Latin-1, so no byte is ever replaced.
QString ValueText(const QByteArray &bytes) {
    return CutToReadLimit(DecodeDocument(bytes));
}

bool SameName(const QByteArray &a, const QByteArray &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const QByteArray ByteOrderMark = "\xEF\xBB\xBF";

// A folder new files can be made in: one write-protected as a file would be
// (no write permission bit counts for root too) takes none.
bool TakesNewFiles(const QString &folder) {
    return QFileInfo(folder).isDir() && !IsWriteProtected(PathBytes(folder));
}

// The install puts a data folder beside the program's folder; a copy that has
// one is managed by the package system and must not write beside itself.
bool IsInstalledCopy(const QFileInfo &program) {
    return QFileInfo(program.absolutePath() + QStringLiteral("/../share/qdx")).isDir();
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
    const QFileInfo program(programFile);
    const QString beside = PathText(ReplaceExtension(PathBytes(program.absoluteFilePath()), ".ini"));
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (userFolder.isEmpty()) return beside;  // nowhere better: the close will fail to write, silently
    const QString userFile = userFolder + QStringLiteral("/qdx/qdx.ini");
    if (IsInstalledCopy(program)) return userFile;
    // An existing file is read even when it can't be written; the close then
    // leaves it as it is.
    const QFileInfo existing(beside);
    if (existing.exists()) return existing.isFile() ? beside : userFile;
    return TakesNewFiles(program.absolutePath()) ? beside : userFile;
}

// The file as lines, so that whatever the program doesn't write (comments,
// lines without "=", blank lines, line breaks, bytes in any encoding) is
// written back as it was.
struct SettingsFile::Store {
    struct Line {
        QByteArray text;    // without its line break
        QByteArray ending;  // "\r\n", "\n", or "" for a last line without one
    };
    struct Section {
        QByteArray name;  // between the brackets, without blanks
        bool hasHeader = true;
        std::vector<Line> lines;  // the header, when there is one, first
    };
    struct Entry {
        QByteArray key;
        QByteArray value;  // without blanks and enclosing quotes
    };

    QByteArray byteOrderMark;
    QByteArray lineBreak = "\n";                            // for lines the program adds: the file's own
    std::vector<Section> sections{Section{{}, false, {}}};  // lines before any header first

    void Parse(const QByteArray &bytes);
    QByteArray Text() const;

    // A key=value line; lines starting with ';' or '#' are comments.
    static std::optional<Entry> EntryOf(const Line &line);

    // The entries of the sections called section, in file order.
    template <typename Visit>
    void ForEachEntry(const QByteArray &section, Visit visit) const;

    std::optional<Entry> Find(const QByteArray &section, const QByteArray &key) const;
    void Write(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void Erase(const QByteArray &section);
    Section *AddSection(const QByteArray &name);

    static bool IsHeader(const Line &line) { return WithoutBlanks(line.text).startsWith('['); }
};

void SettingsFile::Store::Parse(const QByteArray &bytes) {
    QByteArray text = bytes;
    if (text.startsWith(ByteOrderMark)) {
        byteOrderMark = ByteOrderMark;
        text.remove(0, ByteOrderMark.size());
    }
    bool lineBreakSeen = false;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype newline = text.indexOf('\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline;
        const bool crlf = end > start && text.at(end - 1) == '\r';
        Line line{text.mid(start, end - start - (crlf ? 1 : 0)),
                  newline < 0 ? QByteArray() : QByteArray(crlf ? "\r\n" : "\n")};
        if (!lineBreakSeen && !line.ending.isEmpty()) {
            lineBreak = line.ending;
            lineBreakSeen = true;
        }
        if (IsHeader(line)) {
            const QByteArray trimmed = WithoutBlanks(line.text);
            const qsizetype close = trimmed.indexOf(']');
            sections.push_back(Section{WithoutBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1)), true, {}});
        }
        sections.back().lines.push_back(std::move(line));
        start = end + 1;
    }
}

QByteArray SettingsFile::Store::Text() const {
    QByteArray text = byteOrderMark;
    for (const Section &section : sections)
        for (const Line &line : section.lines)
            text += line.text + (line.ending.isEmpty() ? lineBreak : line.ending);
    // The last line ends as it did in the file.
    const Line *last = nullptr;
    for (const Section &section : sections)
        if (!section.lines.empty()) last = &section.lines.back();
    if (last && last->ending.isEmpty()) text.chop(lineBreak.size());
    return text;
}

std::optional<SettingsFile::Store::Entry> SettingsFile::Store::EntryOf(const Line &line) {
    const QByteArray trimmed = WithoutBlanks(line.text);
    if (trimmed.startsWith(';') || trimmed.startsWith('#') || IsHeader(line)) return std::nullopt;
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0) return std::nullopt;
    return Entry{WithoutBlanks(trimmed.left(equals)),
                 WithoutEnclosingQuotes(WithoutBlanks(trimmed.mid(equals + 1)))};
}

template <typename Visit>
void SettingsFile::Store::ForEachEntry(const QByteArray &section, Visit visit) const {
    for (const Section &each : sections)
        if (each.hasHeader && SameName(each.name, section))
            for (const Line &line : each.lines)
                if (const auto entry = EntryOf(line)) visit(*entry);
}

// Of duplicate keys the first counts, in whichever section of that name.
std::optional<SettingsFile::Store::Entry> SettingsFile::Store::Find(const QByteArray &section,
                                                                    const QByteArray &key) const {
    std::optional<Entry> found;
    ForEachEntry(section, [&](const Entry &entry) {
        if (!found && SameName(entry.key, key)) found = entry;
    });
    return found;
}

// The first line of the key takes the new value and any later ones go; a new
// key follows the last entry of the section's last copy; a new section comes
// at the end, after two blank lines.
void SettingsFile::Store::Write(const QByteArray &section, const QByteArray &key, const QByteArray &value) {
    const Line written{key + '=' + StoredForm(value), lineBreak};
    bool replaced = false;
    Section *last = nullptr;
    for (Section &each : sections) {
        if (!each.hasHeader || !SameName(each.name, section)) continue;
        last = &each;
        auto &lines = each.lines;
        for (auto line = lines.begin(); line != lines.end();) {
            const auto entry = EntryOf(*line);
            if (!entry || !SameName(entry->key, key)) {
                ++line;
            } else if (replaced) {
                line = lines.erase(line);
            } else {
                line->text = written.text;
                replaced = true;
                ++line;
            }
        }
    }
    if (replaced) return;
    if (!last) last = AddSection(section);
    auto &lines = last->lines;
    auto place =
        std::find_if(lines.begin(), lines.end(), [](const Line &line) { return IsHeader(line); }) + 1;
    for (auto line = place; line != lines.end(); ++line)
        if (EntryOf(*line)) place = line + 1;
    lines.insert(place, written);
}

// Two blank lines before the header, counting those the file ends with.
SettingsFile::Store::Section *SettingsFile::Store::AddSection(const QByteArray &name) {
    int blankLines = 0;
    bool empty = true;
    for (auto section = sections.rbegin(); section != sections.rend() && empty; ++section)
        for (auto line = section->lines.rbegin(); line != section->lines.rend() && empty; ++line) {
            if (WithoutBlanks(line->text).isEmpty())
                ++blankLines;
            else
                empty = false;
        }
    Section added{name, true, {}};
    if (!empty) added.lines.assign(std::max(0, 2 - blankLines), Line{{}, lineBreak});
    added.lines.push_back(Line{'[' + name + ']', lineBreak});
    sections.push_back(std::move(added));
    return &sections.back();
}

void SettingsFile::Store::Erase(const QByteArray &section) {
    sections.erase(
        std::remove_if(sections.begin(), sections.end(),
                       [&](const Section &each) { return each.hasHeader && SameName(each.name, section); }),
        sections.end());
}

SettingsFile::SettingsFile(QString path) : path_(std::move(path)), store_(std::make_unique<Store>()) {}

SettingsFile::~SettingsFile() = default;

bool SettingsFile::Load() {
    store_ = std::make_unique<Store>();
    loadFailed_ = false;
    QFile file(path_);
    if (!file.exists()) return true;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            store_->Parse(bytes);
            return true;
        }
    }
    loadFailed_ = true;
    return false;
}

QString SettingsFile::ReadString(const QString &section, const QString &key,
                                 const QString &defaultValue) const {
    const auto entry = store_->Find(section.toUtf8(), key.toUtf8());
    return entry ? ValueText(entry->value) : defaultValue;
}

// A missing key reads as "", which no number parses: the default then.
int32_t SettingsFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const {
    return ParseIniInteger(ReadString(section, key, QString()), defaultValue);
}

bool SettingsFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    return ParseIniBool(ReadString(section, key, QString()), defaultValue);
}

QVector<IniEntry> SettingsFile::ReadSection(const QString &section) const {
    QVector<IniEntry> result;
    store_->ForEachEntry(section.toUtf8(), [&result](const Store::Entry &entry) {
        result.push_back(IniEntry{DecodeDocument(entry.key), ValueText(entry.value), entry.value});
    });
    return result;
}

// A value that reads as it would be written keeps its line, and so its bytes
// and its spelling.
void SettingsFile::WriteString(const QString &section, const QString &key, const QString &value) {
    const auto entry = store_->Find(section.toUtf8(), key.toUtf8());
    if (entry && ValueText(entry->value) == value) return;
    WriteBytes(section, key, value.toUtf8());
}

void SettingsFile::WriteBytes(const QString &section, const QString &key, const QByteArray &value) {
    store_->Write(section.toUtf8(), key.toUtf8(), value);
}

void SettingsFile::WriteInteger(const QString &section, const QString &key, int32_t value) {
    WriteString(section, key, IniIntegerText(value));
}

void SettingsFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, IniBoolText(value));
}

void SettingsFile::EraseSection(const QString &section) {
    store_->Erase(section.toUtf8());
}

bool SettingsFile::Save() {
    if (loadFailed_) return false;
    if (CreateFolders(PathBytes(QFileInfo(path_).absolutePath())).has_value()) return false;
    return SaveFileAtomically(PathBytes(path_), ByteView(store_->Text()), PathBytes(GetTempFolder()));
}

namespace {

// The lock file may have been removed by the holder before this one got its
// lock: then this one locks a file nobody else will see, and tries again.
bool IsStillNamed(int descriptor, const std::string &path) {
    const auto held = qdx_sys::NumberOfOpen(descriptor);
    const auto named = qdx_sys::NumberOf(path.c_str());
    return held && named && *held == *named;
}

}  // namespace

SettingsFileLock::SettingsFileLock(const QString &settingsPath, std::chrono::milliseconds patience)
    : path_(PathBytes(settingsPath) + ".lock") {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    CreateFolders(PathBytes(QFileInfo(settingsPath).absolutePath()));
    for (;;) {
        const int descriptor =
            qdx_sys::Open(path_.c_str(), O_RDWR | O_CREAT | qdx_sys::NoFollow | qdx_sys::CloseOnExec, 0600);
        if (descriptor < 0) return;
        if (qdx_sys::TryLockExclusively(descriptor) && IsStillNamed(descriptor, path_)) {
            descriptor_ = descriptor;
            return;
        }
        qdx_sys::Close(descriptor);
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Removed while still locked, so no one locks the file on its way out.
SettingsFileLock::~SettingsFileLock() {
    if (!Held()) return;
    qdx_sys::Remove(path_.c_str());
    qdx_sys::Close(descriptor_);
}

}  // namespace qdx
