// The editing tools as a user meets them: the Edit menu and its keys, the
// find dialog with its initial text and Find Next, the hyperlink command, the
// link button and the editor font. Every dialog is answered by ScriptedPrompts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTextBlock>
#include <QTest>
#include <QToolButton>

#include "find_dialog.h"
#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "text_search.h"
#include "window_fixture.h"

namespace {

using namespace qdx_test;

// The initial answer in the hyperlink prompt. Submitting it unchanged inserts no link.
const QString LinkDefault = QStringLiteral("http://www.");

}  // namespace

// Tests drive form_ through its actions, buttons and keys. prompts_ records each question in asked
// and each message in messages, and answers with whatever was queued before the action runs.
class EditingTest : public qdx_test::WindowFixture {
    Q_OBJECT

    // The clipboard outlives the test that copied to it.
    void TearDownTest() override { QApplication::clipboard()->clear(); }

    QPlainTextEdit *Editor() const { return form_->RichEdit1; }

    // Opens a plain document holding text ('\n' line breaks), as the user would.
    void Load(const QString &text) {
        // Each test reuses the same file name in the fixture's folder.
        const QString path = Path(QStringLiteral("doc.txt"));
        // The text is written as UTF-8 with CR LF breaks, which the editor then shows as '\n'. The
        // comparison that follows checks the editor holds exactly the given text.
        WriteBytes(path, text.toUtf8().replace("\n", "\r\n"));
        form_->OpenDocument(path);
        QCOMPARE(EditorText(), text);
    }

    // toRawText keeps QTextDocument's U+2029 block separators. Going by Load's check,
    // WithNewlineBreaks turns them into '\n' so the result can be compared with the test strings.
    QString EditorText() const { return qdx::WithNewlineBreaks(Editor()->document()->toRawText()); }

    // The anchor goes at start and the caret at start + length. A length of 0 only moves the
    // caret.
    void Select(int start, int length) {
        QTextCursor cursor = Editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        Editor()->setTextCursor(cursor);
    }

    // The selection as "anchor..caret".
    QString Selection() const {
        const QTextCursor cursor = Editor()->textCursor();
        // For example, Select(3, 4) gives "3..7", and a reversed selection would show the larger
        // number first.
        return QStringLiteral("%1..%2").arg(cursor.anchor()).arg(cursor.position());
    }

    // Needed wherever key clicks or focus changes must reach the real widgets, since those go to
    // the active window only.
    void ShowAndActivate() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    TFindDialog *Dialog() const { return form_->FindDialog1; }

    void ClickFindNext() {
        // Find Next is disabled while the find text is empty, so clicking it then would do nothing
        // silently.
        QVERIFY(Dialog() && Dialog()->FindNextButton->isEnabled());
        QTest::mouseClick(Dialog()->FindNextButton, Qt::LeftButton);
    }

    // The Edit menu's five commands as "UXCPD", a letter when enabled.
    QString EditEnabling() const {
        // For example, "U----" means only Undo is enabled.
        QString flags;
        flags += form_->Undo1->isEnabled() ? 'U' : '-';
        flags += form_->Cut1->isEnabled() ? 'X' : '-';
        flags += form_->Copy1->isEnabled() ? 'C' : '-';
        flags += form_->Paste1->isEnabled() ? 'P' : '-';
        flags += form_->Delete1->isEnabled() ? 'D' : '-';
        return flags;
    }

private slots:
    // --- The initial find text -------------------------------------------------

    void searchSeed_data() {
        // The seed is the text after the caret, with leading blanks and line breaks skipped, up to
        // the first delimiter and at most 25 characters long. A delimiter right at the start is
        // kept, as with ".htm", and only blanks after the caret give an empty seed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("seed");
        QTest::newRow("cut at the full stop") << "index.htm\nnext line" << 0 << "index";
        QTest::newRow("a delimiter first stays, the line break cuts") << "a\n.htm\nnext" << 2 << ".htm";
        QTest::newRow("leading blanks trimmed, cut at =") << "<font  size=3>" << 5 << "size";
        QTest::newRow("a tab is no delimiter") << "one\ttwo three" << 0 << "one\ttwo";
        QTest::newRow("caret at the end") << "abc" << 3 << "";
        QTest::newRow("25 characters at most") << QString(30, 'x') << 0 << QString(25, 'x');
        QTest::newRow("fewer at the end of the text") << "abc def" << 4 << "def";
        QTest::newRow("line breaks trimmed too") << "x\n\n\n  word=1" << 1 << "word";
        QTest::newRow("only blanks after the caret") << "abc   \n  " << 3 << "";
    }

    // Through the Find command: the dialog shows the seed, and the editor's
    // caret and selection are as before.
    void searchSeed() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, seed);
        Load(text);
        // A bare caret with nothing selected, so the seed comes from the text after it.
        Select(caret, 0);

        form_->FindButton->click();

        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Dialog()->FindText(), seed);
        // Opening Find neither moves the caret nor selects the seed.
        QCOMPARE(Selection(), QStringLiteral("%1..%1").arg(caret));
        // Find Next is enabled exactly when there is a seed to search for.
        QCOMPARE(Dialog()->FindNextButton->isEnabled(), !seed.isEmpty());
    }

    // Each ASCII code from 1 to 127 is placed between 'a' and 'b'. Only LF, CR, space, '+', ',',
    // '.', ':', ';' and '=' cut the span to "a"; every other character, tab included, leaves all
    // three characters.
    void seedDelimitersAreExactlyNine() {
        const QString delimiters = QStringLiteral("\n\r +,.:;=");
        for (ushort code = 1; code < 128; ++code) {
            const QChar c(code);
            const QString inner = QStringLiteral("a") + c + QStringLiteral("b");
            const QString expected = delimiters.contains(c) ? QStringLiteral("a") : inner;
            QCOMPARE(qdx::SearchSeedFromSpan(inner), expected);
        }
    }

    // A selection becomes the find text whole, with no cut at delimiters or line breaks. For
    // example, "a b\nc" at 0..5 next matches at 10..15 after " and ".
    void selectionBecomesTheFindTextWhole() {
        Load(QStringLiteral("a b\nc and a b\nc"));
        Select(0, 5);
        form_->Find1Click();
        QCOMPARE(Dialog()->FindText(), QStringLiteral("a b\nc"));
        QCOMPARE(Selection(), QStringLiteral("0..5"));

        ClickFindNext();  // starts after the selection
        QCOMPARE(Selection(), QStringLiteral("10..15"));
        ClickFindNext();
        QCOMPARE(prompts_->messages, QStringList{QStringLiteral("No (or no more) matches for \"a b\nc\"")});

        // 300 selected characters are truncated to MaxFindTextLength. The dialog is cancelled
        // first because only a closed dialog is seeded afresh.
        Load(QString(300, 'q'));
        Select(0, 300);
        Dialog()->CancelButton->click();
        form_->Find1Click();
        QCOMPARE(Dialog()->FindText(), QString(TFindDialog::MaxFindTextLength, 'q'));
    }

    // --- The find dialog ------------------------------------------------------------

    void findCommandResetsAClosedDialogAndRaisesAnOpenOne() {
        Load(QStringLiteral("alpha beta"));
        ShowAndActivate();
        // Ctrl+F opens the dialog searching down, with the direction choice hidden, and seeds it
        // from the caret at 0.
        QTest::keyClick(Editor(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Dialog() && Dialog()->isVisible());
        QCOMPARE(Dialog()->Options(), TFindDialog::frDown | TFindDialog::frHideUpDown);
        QVERIFY(Dialog()->DirectionBox->isHidden());
        QCOMPARE(Dialog()->FindText(), QStringLiteral("alpha"));

        Dialog()->WholeWordBox->click();
        Dialog()->MatchCaseBox->click();
        Dialog()->FindTextEdit->setText(QStringLiteral("typed"));
        Select(6, 0);
        // The caret has moved to "beta", but an open dialog keeps both the typed text and the
        // options.
        form_->Find1Click();  // open: brought to the front only
        QCOMPARE(Dialog()->FindText(), QStringLiteral("typed"));
        QCOMPARE(Dialog()->Options(), TFindDialog::frDown | TFindDialog::frHideUpDown |
                                          TFindDialog::frWholeWord | TFindDialog::frMatchCase);

        Dialog()->CancelButton->click();
        QVERIFY(!Dialog()->isVisible());
        // After Cancel, the dialog is reset: both options are cleared and the seed comes from the
        // caret at 6.
        form_->Find1Click();
        QCOMPARE(Dialog()->FindText(), QStringLiteral("beta"));
        QCOMPARE(Dialog()->Options(), TFindDialog::frDown | TFindDialog::frHideUpDown);

        // The keyboard: Return is Find Next, Escape closes.
        QTest::keyClick(Dialog()->FindTextEdit, Qt::Key_Return);
        // With nothing selected the search runs from the top, so "beta" is found at 6..10.
        QCOMPARE(Selection(), QStringLiteral("6..10"));
        QTest::keyClick(Dialog()->FindTextEdit, Qt::Key_Escape);
        QVERIFY(!Dialog()->isVisible());

        form_->Find1Click();
        Dialog()->FindTextEdit->clear();
        QVERIFY(!Dialog()->FindNextButton->isEnabled());
        // An empty find text makes Return do nothing, and no message is shown.
        QTest::keyClick(Dialog()->FindTextEdit, Qt::Key_Return);
        QVERIFY(prompts_->asked.isEmpty());
    }

    // With nothing selected the search starts at the top, wherever the caret
    // is; each match is selected with the caret at its end and the status line
    // follows; after the last one the message, and the last match stays.
    void findNextWalksDownFromTheTopThenReports() {
        // "one" starts at 0 and 18, and "One" at 8, which matches because case is ignored by
        // default.
        Load(QStringLiteral("one two\nOne three one"));
        ShowAndActivate();
        // The caret at 12 is ignored, since with no selection the search starts at the top.
        Select(12, 0);
        form_->Find1Click();
        Dialog()->FindTextEdit->setText(QStringLiteral("one"));

        const QString file = form_->CurrentFileName;
        const struct {
            const char *selection;
            QString status;
        } walk[] = {
            {"0..3", "2 lines, 1 : 1  (" + file + ")"},
            {"8..11", "2 lines, 2 : 1  (" + file + ")"},
            {"18..21", "2 lines, 2 : 11  (" + file + ")"},
        };
        for (const auto &step : walk) {
            // The dialog is activated before each click, so the later checks show that Find Next
            // hands activation and focus back to the editor.
            Dialog()->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), Dialog());
            ClickFindNext();
            QCOMPARE(Selection(), QString::fromLatin1(step.selection));
            QCOMPARE(form_->StatusText(), step.status);
            QTRY_COMPARE(QApplication::activeWindow(), form_.get());
            QCOMPARE(QApplication::focusWidget(), Editor());
            QVERIFY(Dialog()->isVisible());
        }
        QVERIFY(prompts_->messages.isEmpty());

        ClickFindNext();
        QCOMPARE(prompts_->messages, QStringList{QStringLiteral("No (or no more) matches for \"one\"")});
        QCOMPARE(Selection(), QStringLiteral("18..21"));
        // The no-match message is owned by the dialog, not the main window.
        QCOMPARE(prompts_->asked.last().owner, Dialog());
    }

    void wholeWordAndMatchCase_data() {
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("matches");
        // In "size Size sizes SIZE xsize" the starts are 0, 5, 10, 16 and 22. Whole words drop
        // "sizes" and "xsize", and match case keeps only the lower-case forms.
        QTest::newRow("anywhere, any case") << false << false << "0 5 10 16 22";
        QTest::newRow("whole words") << true << false << "0 5 16";
        QTest::newRow("match case") << false << true << "0 10 22";
        QTest::newRow("whole words, match case") << true << true << "0";
    }

    void wholeWordAndMatchCase() {
        QFETCH(bool, wholeWord);
        QFETCH(bool, matchCase);
        QFETCH(QString, matches);
        Load(QStringLiteral("size Size sizes SIZE xsize"));
        form_->Find1Click();
        QCOMPARE(Dialog()->FindText(), QStringLiteral("size"));
        if (wholeWord) Dialog()->WholeWordBox->click();
        if (matchCase) Dialog()->MatchCaseBox->click();

        QStringList found;
        // The loop stops at the no-match message; the cap of 10 ends it if no message ever
        // appears.
        while (prompts_->messages.isEmpty() && found.size() < 10) {
            ClickFindNext();
            if (prompts_->messages.isEmpty())
                found << QString::number(Editor()->textCursor().selectionStart());
        }
        QCOMPARE(found.join(' '), matches);
    }

    void findForward_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("found");
        // FindForward returns the start of the first match at or after start, or -1. An empty find
        // text, a start at or past the end, and a match only before start all give -1, and the
        // search never wraps.
        QTest::newRow("empty find text") << "abc"
                                         << "" << 0 << false << false << -1;
        QTest::newRow("match must lie after the start") << "abc"
                                                        << "abc" << 1 << false << false << -1;
        QTest::newRow("start at the end") << "abc"
                                          << "c" << 3 << false << false << -1;
        QTest::newRow("start past the end") << "abc"
                                            << "c" << 9 << false << false << -1;
        QTest::newRow("no wrap") << "ab ab"
                                 << "ab" << 4 << false << false << -1;
        QTest::newRow("whole word at both text ends") << "a-b"
                                                      << "a-b" << 0 << true << false << 0;
        // At 0 "ab" is part of "abab" and at 2 it follows 'b', so the first whole-word match is at
        // 5.
        QTest::newRow("whole word after a part-word candidate") << "abab ab"
                                                                << "ab" << 0 << true << false << 5;
        // é counts as a word character, so "ab" right after it is no whole word.
        QTest::newRow("non-ASCII letters are word characters") << "éab"
                                                               << "ab" << 0 << true << false << -1;
        // Case folding reaches non-ASCII letters, so "äö" matches "ÄÖ" at 0. With match case on,
        // the first match is the lower-case one at 3.
        QTest::newRow("case folding beyond ASCII") << "ÄÖ äö"
                                                   << "äö" << 0 << false << false << 0;
        QTest::newRow("case kept beyond ASCII") << "ÄÖ äö"
                                                << "äö" << 0 << false << true << 3;
        QTest::newRow("across a line break") << "a\nb\nc"
                                             << "b\nc" << 0 << false << false << 2;
    }

    void findForward() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, start);
        QFETCH(bool, wholeWord);
        QFETCH(bool, matchCase);
        QFETCH(int, found);
        qdx::FindFlags flags;
        flags.wholeWord = wholeWord;
        flags.matchCase = matchCase;
        QCOMPARE(qdx::FindForward(text, what, start, flags), found);
    }

    // The match and the caret at its end are both in view, far down and far
    // to the right.
    void matchIsScrolledIntoView() {
        QString text;
        for (int line = 0; line < 300; ++line) text += QStringLiteral("line %1\n").arg(line);
        // target is the start of "target": the length before the 300 spaces are appended, plus
        // 300.
        const int target = text.size() + 300;
        text += QString(300, ' ') + QStringLiteral("target\nend");
        Load(text);
        ShowAndActivate();
        form_->Find1Click();
        Dialog()->FindTextEdit->setText(QStringLiteral("target"));

        ClickFindNext();

        QCOMPARE(Selection(), QStringLiteral("%1..%2").arg(target).arg(target + 6));
        QTextCursor start = Editor()->textCursor();
        start.setPosition(target);
        const QRect view = Editor()->viewport()->rect();
        QVERIFY(view.contains(Editor()->cursorRect(start)));
        QVERIFY(view.contains(Editor()->cursorRect()));
        QVERIFY(Editor()->verticalScrollBar()->value() > 0);
        QVERIFY(Editor()->horizontalScrollBar()->value() > 0);
    }

    // --- The Edit menu and its keys ------------------------------------------------

    void editMenuFollowsSelectionClipboardAndUndo() {
        Load(QStringLiteral("abc"));
        ShowAndActivate();
        // Emitting aboutToShow runs the menu's enabling update without opening the menu. A freshly
        // loaded document has no undo step and nothing selected.
        emit form_->Edit1->aboutToShow();
        QCOMPARE(EditEnabling(), QStringLiteral("-----"));

        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QTest::keyClick(Editor(), Qt::Key_End);
        QTest::keyClicks(Editor(), QStringLiteral("d"));
        Select(1, 1);
        emit form_->Edit1->aboutToShow();
        // After typing there is an undo step, one character is selected and the clipboard holds
        // text, so all five commands are enabled.
        QCOMPARE(EditEnabling(), QStringLiteral("UXCPD"));

        QApplication::clipboard()->clear();
        Select(2, 0);
        // Edit1Click refreshes the enabling too. With the clipboard cleared and nothing selected,
        // only Undo stays enabled.
        form_->Edit1Click();
        QCOMPARE(EditEnabling(), QStringLiteral("U----"));
    }

    void editKeys_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        const QKeySequence ctrlX(Qt::CTRL | Qt::Key_X), ctrlC(Qt::CTRL | Qt::Key_C);
        const QKeySequence ctrlV(Qt::CTRL | Qt::Key_V), ctrlZ(Qt::CTRL | Qt::Key_Z);
        const QKeySequence del(Qt::Key_Delete);
        // Del, Ctrl+X and Ctrl+C do nothing without a selection, and leave the clipboard as it
        // was.
        QTest::newRow("Del, nothing selected") << del << 2 << 0 << "clip"
                                               << "abc def"
                                               << "clip";
        QTest::newRow("Ctrl+X, nothing selected") << ctrlX << 2 << 0 << "clip"
                                                  << "abc def"
                                                  << "clip";
        QTest::newRow("Ctrl+C, nothing selected") << ctrlC << 2 << 0 << "clip"
                                                  << "abc def"
                                                  << "clip";
        QTest::newRow("Del removes the selection only") << del << 0 << 4 << "clip"
                                                        << "def"
                                                        << "clip";
        QTest::newRow("Ctrl+X cuts") << ctrlX << 0 << 4 << "clip"
                                     << "def"
                                     << "abc ";
        QTest::newRow("Ctrl+C copies") << ctrlC << 0 << 4 << "clip"
                                       << "abc def"
                                       << "abc ";
        QTest::newRow("Ctrl+V replaces the selection") << ctrlV << 0 << 3 << "clip"
                                                       << "clip def"
                                                       << "clip";
        // With an empty clipboard Ctrl+V does not replace the selection.
        QTest::newRow("Ctrl+V, clipboard empty") << ctrlV << 0 << 3 << ""
                                                 << "abc def"
                                                 << "";
        // The loaded text has no undo step, so Ctrl+Z changes nothing.
        QTest::newRow("Ctrl+Z keeps the loaded text") << ctrlZ << 7 << 0 << ""
                                                      << "abc def"
                                                      << "";
    }

    // Each key runs the menu's update first (the items start out disabled
    // here), then its command if enabled; the editor never sees the key.
    void editKeys() {
        QFETCH(QKeySequence, key);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        Load(QStringLiteral("abc def"));
        ShowAndActivate();
        QApplication::clipboard()->setText(clipboardBefore);
        Select(selectionStart, selectionLength);
        // Every item is disabled first, so a key only acts if it refreshes the enabling before
        // running its command.
        for (QAction *item : {form_->Undo1, form_->Cut1, form_->Copy1, form_->Paste1, form_->Delete1})
            item->setEnabled(false);

        // Only the first chord of the sequence is sent, with its modifiers.
        QTest::keyClick(Editor(), key[0].key(), key[0].keyboardModifiers());

        QCOMPARE(EditorText(), text);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    void undoKeyUndoesTyping() {
        Load(QStringLiteral("abc"));
        ShowAndActivate();
        QTest::keyClick(Editor(), Qt::Key_End);
        QTest::keyClicks(Editor(), QStringLiteral("X"));
        // Undo is disabled, yet Ctrl+Z still undoes the typed X because the key refreshes the
        // enabling first.
        form_->Undo1->setEnabled(false);
        QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(EditorText(), QStringLiteral("abc"));
    }

    void ctrlAIsAboutEvenWithASelection() {
        Load(QStringLiteral("abc def"));
        ShowAndActivate();
        Select(0, 3);
        QSignalSpy about(form_->About1, &QAction::triggered);
        // Ctrl+A triggers About once instead of Select All, and leaves the selection and the text
        // as they were.
        QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(about.count(), 1);
        QCOMPARE(Selection(), QStringLiteral("0..3"));
        QCOMPARE(EditorText(), QStringLiteral("abc def"));
    }

    // --- Hyperlink and the link button -----------------------------------------------

    void hyperlink_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        const QString plain = QStringLiteral("Go Home now!");
        QTest::newRow("an address") << false << "index.htm"
                                    << "Go <a href=\"index.htm\">Home</a> now!";
        // The answer goes into href exactly as typed: surrounding blanks and a quote mark are
        // neither trimmed nor escaped.
        QTest::newRow("taken as typed") << false << " a\"b "
                                        << "Go <a href=\" a\"b \">Home</a> now!";
        // Only the exact default counts as unchanged, so the same text in capitals still inserts a
        // link.
        QTest::newRow("default in capitals") << false << "HTTP://WWW."
                                             << "Go <a href=\"HTTP://WWW.\">Home</a> now!";
        QTest::newRow("Cancel") << true << "" << plain;
        QTest::newRow("default unchanged") << false << LinkDefault << plain;
        QTest::newRow("empty") << false << "" << plain;
    }

    // The insertion can't be undone, nor anything typed before it.
    void hyperlink() {
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(QString, text);
        Load(QStringLiteral("Go Home now"));
        ShowAndActivate();
        QTest::keyClick(Editor(), Qt::Key_End);
        QTest::keyClicks(Editor(), QStringLiteral("!"));
        // Selects "Home", at 3..7. The "!" typed before gives the undo history a step.
        Select(3, 4);
        // The answer is queued before the click, because the prompt is answered as soon as it is
        // asked.
        cancel ? prompts_->CancelInput() : prompts_->AnswerInput(answer);

        QVERIFY(form_->LinkButton->isEnabled());
        form_->LinkButton->click();

        QCOMPARE(prompts_->AskedKinds(), QStringList{QStringLiteral("input")});
        QCOMPARE(prompts_->asked.first().caption, QStringLiteral("Create Hyperlink for \"Home\""));
        QCOMPARE(prompts_->asked.first().text, QStringLiteral("URL for \"Home\""));
        QCOMPARE(EditorText(), text);
        // Rows that leave the text plain have nothing more to check.
        if (text == QStringLiteral("Go Home now!")) return;
        // The caret ends just after "</a>", so the selection is gone and the link button turns
        // disabled.
        QCOMPARE(Editor()->textCursor().position(), text.indexOf(QStringLiteral("</a>")) + 4);
        QVERIFY(!form_->LinkButton->isEnabled());
        QVERIFY(form_->IsModified());
        // Ctrl+Z leaves the text unchanged, keeping both the link and the earlier "!".
        QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(EditorText(), text);
    }

    void hyperlinkWithALineBreakAndWithoutSelection() {
        Load(QStringLiteral("a\nb"));
        // The slot is called directly, without the button, so the no-selection rule is checked
        // inside it.
        form_->LinkButtonClick();  // nothing selected: nothing asked
        QVERIFY(prompts_->asked.isEmpty());

        Select(0, 3);
        prompts_->AnswerInput(QStringLiteral("x.htm"));
        form_->LinkButtonClick();
        // A selection spanning a line break is quoted with the break in the prompt and wrapped
        // whole in the link.
        QCOMPARE(prompts_->asked.first().text, QStringLiteral("URL for \"a\nb\""));
        QCOMPARE(EditorText(), QStringLiteral("<a href=\"x.htm\">a\nb</a>"));
    }

    void linkButtonFollowsTheSelection() {
        Load(QStringLiteral("abc"));
        ShowAndActivate();
        Select(0, 2);
        // The button is enabled only while some text is selected.
        QVERIFY(form_->LinkButton->isEnabled());
        Select(1, 0);
        QVERIFY(!form_->LinkButton->isEnabled());

        // Gaining the focus applies the rule afresh.
        form_->LinkButton->setEnabled(true);
        Editor()->clearFocus();
        Editor()->setFocus();
        QTRY_VERIFY(!form_->LinkButton->isEnabled());
    }

    // --- Font -------------------------------------------------------------------------

    // Each blink of the caret repaints its whole line, which on a line of
    // megabytes keeps the idle window busy: on a long line the caret stays lit,
    // and blinks again once it leaves the line or the window goes.
    void caretStaysLitOnALongLine() {
        QStyleHints *hints = QGuiApplication::styleHints();
        const int platformFlashTime = hints->cursorFlashTime();
        // A known value of 1000 is set so the restored time can be told apart from 0 and from the
        // platform's own setting.
        hints->setCursorFlashTime(1000);
        Load(QStringLiteral("short\n") + QString(100000, u'x') + QStringLiteral("\nend"));
        const auto flashTimeOnLine = [&](int line) {
            // The caret is moved to the start of the given line, and the lambda returns the
            // application-wide flash time read back.
            Editor()->setTextCursor(QTextCursor(Editor()->document()->findBlockByNumber(line)));
            return hints->cursorFlashTime();
        };
        QCOMPARE(flashTimeOnLine(1), 0);
        QCOMPARE(flashTimeOnLine(2), 1000);
        QCOMPARE(flashTimeOnLine(0), 1000);
        QCOMPARE(flashTimeOnLine(1), 0);
        // Destroying the window restores blinking even though the caret was last on the long line.
        form_.reset();
        QCOMPARE(hints->cursorFlashTime(), 1000);
        // The platform's own flash time is put back so later tests are not affected.
        hints->setCursorFlashTime(platformFlashTime);
    }

    void fontIsAppliedWholeAndKeptByTheDialog() {
        qdx::FontRecord chosen;
        chosen.family = QStringLiteral("DejaVu Serif");
        chosen.points = 14;
        // The chosen font is applied whole: family, size, colour and all four styles.
        chosen.colour = 0x000000FF;  // red
        chosen.bold = chosen.italic = chosen.underline = chosen.strikeOut = true;
        prompts_->AnswerFont(chosen);
        form_->FontButton->click();

        const QFont font = Editor()->font();
        QCOMPARE(font.pointSize(), 14);
        QVERIFY(font.bold() && font.italic() && font.underline() && font.strikeOut());
        QCOMPARE(Editor()->palette().color(QPalette::Text), QColor(255, 0, 0));
        // Both the editor's font record and the font dialog keep the choice.
        QCOMPARE(Describe(form_->EditorFont()), Describe(chosen));
        QCOMPARE(Describe(form_->FontDialog1), Describe(chosen));

        // Cancelling the font dialog changes nothing. The recorded caption and text show that the
        // dialog opened with the current family and size.
        prompts_->CancelFont();
        form_->Font1->trigger();
        QCOMPARE(prompts_->asked.last().caption, QStringLiteral("DejaVu Serif"));  // opened with it
        QCOMPARE(prompts_->asked.last().text, QStringLiteral("14"));
        QCOMPARE(Describe(form_->EditorFont()), Describe(chosen));
        QCOMPARE(Editor()->font().pointSize(), 14);
    }
};

QDX_GUI_TEST(EditingTest);

#include "editing_test.moc"
