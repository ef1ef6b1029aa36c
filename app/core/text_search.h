// The find command's text rules, without widgets: the initial find text taken
// from the characters after the caret, and the forward search with its
// whole-word and match-case choices. Line breaks are '\n' throughout.
#ifndef QDX_TEXT_SEARCH_H
#define QDX_TEXT_SEARCH_H

#include <QChar>
#include <QString>

namespace qdx {

// How many characters after the caret the initial find text is taken from.
constexpr int SearchSeedSpan = 25;

// Whether c ends an initial find text: line feed, carriage return, space,
// '+', ',', '.', ':', ';' or '='. A tab does not.
bool IsSearchSeedDelimiter(QChar c);

// The initial find text from the characters after the caret: every character
// up to the blank (code 32 or less) is trimmed from both ends, then the text
// is cut at the first delimiter after its first character. A delimiter in
// the first place stays.
QString SearchSeedFromSpan(const QString &span);

struct FindFlags {
    bool wholeWord = false;  // the characters either side are no letters or digits
    bool matchCase = false;  // otherwise upper and lower case are the same
};

// Where the first match of `what` in `text` at or after `start` begins, or -1.
// The search runs forward to the end of the text and never wraps; an empty
// `what` matches nothing.
int FindForward(const QString &text, const QString &what, int start, FindFlags flags);

// Editor text with its paragraph separators (U+2029) as '\n'.
QString WithNewlineBreaks(QString text);

}  // namespace qdx

#endif
