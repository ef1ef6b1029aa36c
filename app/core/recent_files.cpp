/*
 * Keeps names_ sorted by a case-insensitive locale collator, so Add finds the place by binary
 * search.
 */
#include "recent_files.h"

#include <algorithm>

namespace qdx {

RecentFiles::RecentFiles() : RecentFiles(QLocale()) {}

RecentFiles::RecentFiles(const QLocale &locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

bool RecentFiles::Add(const QString &name) {
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))) return false;
    const auto place = std::lower_bound(
        names_.begin(), names_.end(), name,
        [this](const QString &entry, const QString &added) { return collator_.compare(entry, added) < 0; });
    // An entry the collator finds equal stops the insert, so that entry keeps its first spelling.
    if (place != names_.end() && collator_.compare(*place, name) == 0) return false;
    names_.insert(place, name);
    return true;
}

}  // namespace qdx
