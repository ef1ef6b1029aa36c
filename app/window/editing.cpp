// TForm1: the Edit menu, find, hyperlink and font commands.
#include "qdx_gui_unit.h"

#include <QAction>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

#include "find_dialog.h"
#include "text_search.h"

namespace {

const QString MessageCaption = QStringLiteral("qdx");

// From this length on a line is laid out slowly enough to matter at every key
// press and repaint.
constexpr int LongLineLength = 100000;

// The address the hyperlink prompt offers; given back unchanged, it adds nothing.
const QString DefaultLinkAddress = QStringLiteral("http://www.");

QString Quoted(const QString &text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

// --- Selection -----------------------------------------------------------------

void TForm1::RichEdit1SelectionChange() {
    EnableLinkButtonForSelection();
}

void TForm1::RichEdit1Enter() {
    EnableLinkButtonForSelection();
}

// The editor lays out a whole line whenever it changes or is repainted, which
// on a line of megabytes takes seconds: the caret's long line keeps its shaped
// glyphs between repaints, and the caret there stays lit instead of blinking,
// since each blink repaints the line.
void TForm1::FitEditorToCaretLine() {
    const QTextBlock line = RichEdit1->textCursor().block();
    const bool longLine = line.length() >= LongLineLength;
    if (longLine) line.layout()->setCacheEnabled(true);
    HoldCaretLit(longLine);
}

// The flash time is the application's: it is put back as soon as the caret
// leaves the long line, and when the window goes.
void TForm1::HoldCaretLit(bool lit) {
    QStyleHints *hints = QGuiApplication::styleHints();
    if (lit && savedFlashTime_ < 0) {
        savedFlashTime_ = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);
    } else if (!lit && savedFlashTime_ >= 0) {
        hints->setCursorFlashTime(savedFlashTime_);
        savedFlashTime_ = -1;
    }
}

QString TForm1::SelectedEditorText() const {
    return qdx::WithNewlineBreaks(RichEdit1->textCursor().selectedText());
}

// --- The Edit menu ---------------------------------------------------------------

// Runs when the menu opens and before any of its items' keys acts, so a key
// does only what the menu would offer.
void TForm1::Edit1Click() {
    const bool selected = !SelectedEditorText().isEmpty();
    Copy1->setEnabled(selected);
    Cut1->setEnabled(selected);
    Delete1->setEnabled(selected);
    Paste1->setEnabled(RichEdit1->canPaste());
    Undo1->setEnabled(RichEdit1->document()->isUndoAvailable());
}

void TForm1::Undo1Click() {
    RichEdit1->undo();
}

void TForm1::Cut1Click() {
    RichEdit1->cut();
}

void TForm1::Copy1Click() {
    RichEdit1->copy();
}

void TForm1::Paste1Click() {
    RichEdit1->paste();
}

// Removes the selection without touching the clipboard.
void TForm1::Delete1Click() {
    RichEdit1->textCursor().removeSelectedText();
}

// --- Find -------------------------------------------------------------------------

// Opens the find dialog with a fresh text and cleared boxes; an open dialog is
// only brought to the front, as the user left it.
void TForm1::Find1Click() {
    if (!FindDialog1) {
        FindDialog1 = new TFindDialog(this);
        connect(FindDialog1, &TFindDialog::Find, this, &TForm1::FindDialog1Find);
    }
    if (!FindDialog1->isVisible()) {
        FindDialog1->SetFindText(QString());
        const QString seed = GetSearchSeed();
        if (!seed.isEmpty()) FindDialog1->SetFindText(seed);
        FindDialog1->SetOptions(TFindDialog::frDown | TFindDialog::frHideUpDown);
    }
    FindDialog1->Execute();
}

// The selection whole, or else the word that starts at the caret: taken from
// the next SearchSeedSpan characters. The editor's selection stays as it is.
QString TForm1::GetSearchSeed() {
    const QString selected = SelectedEditorText();
    if (!selected.isEmpty()) return selected;
    QTextCursor span = RichEdit1->textCursor();
    const int textEnd = RichEdit1->document()->characterCount() - 1;
    span.setPosition(std::min(span.position() + qdx::SearchSeedSpan, textEnd), QTextCursor::KeepAnchor);
    return qdx::SearchSeedFromSpan(qdx::WithNewlineBreaks(span.selectedText()));
}

// Searches from the end of the selection, or from the top when nothing is
// selected, down to the end of the text; a match is selected with the caret at
// its end.
void TForm1::FindDialog1Find() {
    if (!FindDialog1) return;  // the dialog is made by the first Find command
    const TFindDialog::TFindOptions options = FindDialog1->Options();
    qdx::FindFlags flags;
    flags.wholeWord = options.testFlag(TFindDialog::frWholeWord);
    flags.matchCase = options.testFlag(TFindDialog::frMatchCase);

    const QTextCursor selection = RichEdit1->textCursor();
    const int start = selection.hasSelection() ? selection.selectionEnd() : 0;
    const QString findText = FindDialog1->FindText();
    const int match =
        qdx::FindForward(qdx::WithNewlineBreaks(RichEdit1->document()->toRawText()), findText, start, flags);
    if (match < 0) {
        QWidget *owner = FindDialog1->isVisible() ? static_cast<QWidget *>(FindDialog1) : this;
        prompts_->ShowMessage(owner, MessageCaption,
                              QStringLiteral("No (or no more) matches for ") + Quoted(findText));
        return;
    }

    activateWindow();
    RichEdit1->setFocus();
    QTextCursor cursor = RichEdit1->textCursor();
    cursor.setPosition(match);
    cursor.setPosition(match + findText.size(), QTextCursor::KeepAnchor);
    RichEdit1->setTextCursor(cursor);  // the editor scrolls the caret into view
    UpdateStatusLine();
}

// --- Hyperlink ----------------------------------------------------------------------

// Wraps the selection in an anchor tag whose address the user types. The
// insertion can't be undone, and no earlier edit can be undone past it.
void TForm1::LinkButtonClick() {
    const QString selected = SelectedEditorText();
    if (selected.isEmpty()) return;
    const QString address =
        prompts_->InputBox(this, QStringLiteral("Create Hyperlink for ") + Quoted(selected),
                           QStringLiteral("URL for ") + Quoted(selected), DefaultLinkAddress);
    if (address.isEmpty() || address == DefaultLinkAddress) return;

    QTextDocument *document = RichEdit1->document();
    document->setUndoRedoEnabled(false);  // also forgets the history
    QTextCursor cursor = RichEdit1->textCursor();
    cursor.insertText(QStringLiteral("<a href=") + Quoted(address) + QLatin1Char('>') + selected +
                      QStringLiteral("</a>"));
    RichEdit1->setTextCursor(cursor);
    document->setUndoRedoEnabled(true);
    SetModified(true);
}

// --- Font -------------------------------------------------------------------------

// The dialog keeps the chosen font, so it opens with the editor's font the
// next time.
void TForm1::Font1Click() {
    qdx::FontRecord chosen = FontDialog1;
    if (!prompts_->ChooseFont(this, &chosen)) return;
    FontDialog1 = chosen;
    SetEditorFont(chosen);
}
