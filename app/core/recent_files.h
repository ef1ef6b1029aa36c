// The list of remembered files behind the Reopen submenu: kept in the user's
// alphabetical order, not by time. Qt Core only.
#ifndef QDX_RECENT_FILES_H
#define QDX_RECENT_FILES_H

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace qdx {

// Sorted with the locale's collation, ignoring letter case. A name that
// compares equal to an entry (the same path in other letter case, say) is not
// added again, and the entry keeps the spelling it was first added with.
// No size limit: the settings file stores only the first entries. A name
// holding a line break is never added: the settings file keeps one name a
// line, and such a name would write lines of its own there.
class RecentFiles {
public:
    RecentFiles();  // the user's locale
    explicit RecentFiles(const QLocale &locale);

    // True when the name was added; false when an equal entry was there, or
    // the name holds a CR or LF.
    bool Add(const QString &name);

    const QStringList &Names() const { return names_; }
    int Count() const { return int(names_.size()); }
    bool IsEmpty() const { return names_.isEmpty(); }
    const QString &At(int index) const { return names_.at(index); }

private:
    QCollator collator_;
    QStringList names_;
};

}  // namespace qdx

#endif
