/*
 * Pure string helpers behind the find command: SearchSeedFromSpan trims the span after the caret
 * and cuts it into a seed, and FindForward repeats QString::indexOf, skipping hits that fail the
 * whole-word test, until one passes or none is left.
 */
#include "text_search.h"

namespace qdx {

namespace {

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber();
}

bool IsWholeWordAt(const QString &text, int position, int length) {
    const int end = position + length;
    return (position == 0 || !IsWordCharacter(text.at(position - 1))) &&
           (end == text.size() || !IsWordCharacter(text.at(end)));
}

}  // namespace

bool IsSearchSeedDelimiter(QChar c) {
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case ' ':
    case '+':
    case ',':
    case '.':
    case ':':
    case ';':
    case '=': return true;
    default: return false;
    }
}

QString SearchSeedFromSpan(const QString &span) {
    int first = 0;
    int end = span.size();
    while (first < end && IsBlankOrControl(span.at(first))) ++first;
    while (end > first && IsBlankOrControl(span.at(end - 1))) --end;
    QString seed = span.mid(first, end - first);
    // Starting at 1 keeps a delimiter in first place, so the span " .x" yields ".x".
    for (int i = 1; i < seed.size(); ++i) {
        if (IsSearchSeedDelimiter(seed.at(i))) {
            seed.truncate(i);
            break;
        }
    }
    return seed;
}

int FindForward(const QString &text, const QString &what, int start, FindFlags flags) {
    if (what.isEmpty() || start < 0) return -1;
    const Qt::CaseSensitivity sensitivity = flags.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // After a rejected hit the loop resumes one past it; e.g. "cat" in "concat cat" is found at 3,
    // rejected because 'n' precedes it, then found at 7 and accepted because a space precedes it
    // and the text ends after it.
    for (int from = start; from <= text.size() - what.size(); ++from) {
        const int found = text.indexOf(what, from, sensitivity);
        if (found < 0) return -1;
        if (!flags.wholeWord || IsWholeWordAt(text, found, what.size())) return found;
        from = found;
    }
    return -1;
}

QString WithNewlineBreaks(QString text) {
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

}  // namespace qdx
