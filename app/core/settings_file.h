// The settings file: an INI file read and written with the rules of the
// Windows profile functions, so a file written by hand or by another copy of
// the program reads the same here. Qt Core only; no window.
#ifndef QDX_SETTINGS_FILE_H
#define QDX_SETTINGS_FILE_H

#include <QByteArray>
#include <QString>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qdx {

// ---- Value encodings (the same for every key) ----

// An integer value: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "0x" or "0X". Anything else, or a number
// outside the signed 32-bit range, gives defaultValue.
int32_t ParseIniInteger(const QString &text, int32_t defaultValue);

// An integer written: decimal, negative numbers with a minus sign.
QString IniIntegerText(int32_t value);

// A boolean read as an integer whose default is 1 or 0; any number but 0 is
// true, so "2" is true and "yes" (no number) gives defaultValue.
bool ParseIniBool(const QString &text, bool defaultValue);

// A boolean written: "1" or "0".
QString IniBoolText(bool value);

// ---- Where the file lives ----

// An installed copy (one with <program folder>/../share/qdx/) always uses
// qdx/qdx.ini in the user's configuration folder ($XDG_CONFIG_HOME, normally
// ~/.config). Any other copy uses <program>.ini beside itself (its extension
// replaced by ".ini") when that file exists, even read-only (it is then read
// and left unwritten), or when the folder takes new files; otherwise the
// user's file.
QString DefaultSettingsPath(const QString &programFile);

// ---- The file ----

struct IniEntry {
    QString key;
    QString value;
    QByteArray bytes;  // the value as the file holds it, not cut; for names, which are bytes
};

// Longest string a read delivers, in UTF-16 units; longer values are cut.
constexpr int MaxIniStringLength = 2047;

// Section and key names compare without regard to (ASCII) case. A value is the
// text after the first "=" on its line, without surrounding blanks and without
// one pair of enclosing quotes ("..." or '...'), read as UTF-8 when it is
// valid UTF-8 and as Latin-1 otherwise; of duplicate keys the first counts.
// Lines starting with ';' or '#' are comments.
//
// The object keeps what Load() read until the next Load(); the writes change
// that copy, and Save() writes it out whole, replacing the file at once, so a
// crash or a full disk never leaves a half-written file. Every line the
// writes don't change is written back byte for byte: comments, lines without
// "=", blank lines, line breaks and values in any encoding.
class SettingsFile {
public:
    // Touches nothing on disk.
    explicit SettingsFile(QString path);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const QString &Path() const { return path_; }

    // Reads the file afresh. A missing file reads as empty (true). A file that
    // exists but can't be read also reads as empty, returns false, and makes
    // Save() fail until a later Load() succeeds, so it is never overwritten
    // with a partial copy.
    bool Load();

    // Missing section or key: defaultValue.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int32_t ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Every key=value line of the section in file order, duplicates included;
    // empty for a missing section.
    QVector<IniEntry> ReadSection(const QString &section) const;

    // Sets the first line of the key (removing any later ones), or adds the
    // key after the section's last entry, or the section at the end. A value
    // that reads as it is written keeps its line unchanged. Written as UTF-8,
    // quoted where reading would otherwise change it.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // The same with the value's bytes as they are.
    void WriteBytes(const QString &section, const QString &key, const QByteArray &value);
    void WriteInteger(const QString &section, const QString &key, int32_t value);
    void WriteBool(const QString &section, const QString &key, bool value);

    // Removes the section with all its keys.
    void EraseSection(const QString &section);

    // Writes the whole file to a new file beside it and renames that over the
    // old one; creates the folder when it is missing. False when anything
    // fails; the old file is then untouched.
    bool Save();

private:
    struct Store;
    QString path_;
    std::unique_ptr<Store> store_;
    bool loadFailed_ = false;
};

// Holds the lock file <settings file>.lock while it lives, so that the read,
// merge and write of two copies closing at once happen one after the other.
// Another holder is waited for at most `patience`; after that, or when no
// lock file can be made (a read-only folder), it goes on without the lock
// (Held() false): settings written unmerged are better than none, and a copy
// that hangs must not hang the others. A holder that dies loses the lock.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const QString &settingsPath,
                              std::chrono::milliseconds patience = std::chrono::seconds(3));
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    bool Held() const { return descriptor_ >= 0; }

private:
    std::string path_;
    int descriptor_ = -1;
};

}  // namespace qdx

#endif
