// The window as a user meets it: documents opened, saved and closed, the
// status line, the enabling of the commands, the menu keys, start and close.
// Every dialog is answered by ScriptedPrompts.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <utility>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "text_search.h"
#include "window_fixture.h"

namespace {

using namespace qdx_test;

// The commands that ask "Do you want to save the file?" before they go on.
enum class Asking { Open, Reopen, FromQdx, ToQdx, Exit, CloseTheWindow };
// Each Asking value is paired with the name that the data rows of
// yesWithoutASaveKeepsTheTextAndStopsTheCommand put into their tags. The switch there is on the
// same values, so a command added to the enum needs a row here and a case there.
const std::pair<Asking, const char *> SavePromptCommands[] = {
    {Asking::Open, "Open"},    {Asking::Reopen, "Reopen"}, {Asking::FromQdx, "From QDX"},
    {Asking::ToQdx, "To QDX"}, {Asking::Exit, "Exit"},     {Asking::CloseTheWindow, "closing the window"},
};

}  // namespace

// Uses the fixture's default, so each slot starts with form_ already built on a fresh folder and
// fresh prompts. Tests of command-line arguments replace that window through NewWindow.
class WindowTest : public qdx_test::WindowFixture {
    Q_OBJECT

    // A window started with `arguments`, on fresh prompts, in place of the test's first.
    void NewWindow(const QStringList &arguments) {
        // The old window goes first, because it was built on a raw pointer to the old prompts;
        // replacing prompts_ first would leave it briefly pointing at freed prompts.
        form_.reset();
        prompts_ = std::make_unique<qdx_test::ScriptedPrompts>();
        // The new window gets the new prompts and the same settings file, so answers scripted
        // before the call would be lost.
        form_ = MakeWindow(prompts_.get(), arguments);
    }

    // The file names in the test folder, settings file aside.
    QStringList Files() const {
        // Hidden and System are included, so a leftover dot-file temporary or a FIFO shows up in
        // the comparisons that check nothing was left behind.
        QStringList names = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // The settings file is dropped because the window may write it at any time; the lists
        // compared against leave it out.
        names.removeAll(QStringLiteral("qdx.ini"));
        return names;
    }

    // Hides the test-files helper of the same name so tests pass a bare name; the container is
    // written into this test's folder.
    QString MakeContainer(const QString &name, const QByteArray &plain) {
        return qdx_test::MakeContainer(Path(name), plain);
    }

    QString MakeFile(const QString &name, const QByteArray &bytes) {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }

    // toRawText keeps the document's own paragraph separators. The result passes through
    // qdx::WithNewlineBreaks so tests can compare it with plain strings that use "\n", as in
    // openContainerShowsItsTextExactly.
    QString EditorText() const { return qdx::WithNewlineBreaks(form_->RichEdit1->document()->toRawText()); }

    // Save, Close, Find and Preview as buttons and menu items show them.
    QString Enabling() const {
        // Four groups separated by spaces: Save button and item, Close button and item, Find
        // button and item, then the Preview button alone. For example, "11 11 11 0" is an open
        // text file with Preview off.
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        return flag(form_->SaveButton->isEnabled()) + flag(form_->Save1->isEnabled()) + ' ' +
               flag(form_->CloseButton->isEnabled()) + flag(form_->Close1->isEnabled()) + ' ' +
               flag(form_->FindButton->isEnabled()) + flag(form_->Find1->isEnabled()) + ' ' +
               flag(form_->PreviewButton->isEnabled());
    }

    // Typed by the user: the window shown and active, the editor focused.
    void TypeIntoEditor(const QString &text) {
        // Key clicks only reach the editor once the window is active and the editor has focus, so
        // the window is shown first when needed.
        if (!form_->isActiveWindow()) ShowAndActivate();
        QTest::keyClicks(form_->RichEdit1, text);
    }

    void ShowAndActivate() {
        form_->show();
        // Waits until the window system reports the window active. Tests that read geometry or
        // focus depend on this.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    QAction *ReopenItem(const QString &name) const {
        // Items in the Reopen submenu carry their file name in data(). Their visible text is not
        // used, so the lookup is by exact path.
        for (QAction *item : form_->Reopen1->actions())
            if (item->data().toString() == name) return item;
        // A null result makes the trigger in yesWithoutASaveKeepsTheTextAndStopsTheCommand crash.
        // That test opens the file first so that it is listed.
        return nullptr;
    }

private slots:
    // --- The window as created ---------------------------------------------

    void toolButtonsInOrderWithCaptionsAndHints() {
        struct Button {
            QToolButton *button;
            const char *caption, *hint;
        };
        // Listed left to right as they must appear on the toolbar, each with its caption and
        // tooltip.
        const Button expected[] = {
            {form_->OpenButton, "Open", "Open file"},
            {form_->CloseButton, "Close", "Close file"},
            {form_->SaveButton, "Save ...", "Save file"},
            {form_->FindButton, "Find ...", "Search for words in the text"},
            {form_->LinkButton, "Link ...", "Create a hyperlink for highlighted text"},
            {form_->FontButton, "Font", "Change editor font"},
            {form_->PreviewButton, "Preview", "Load web browser to preview this document"},
            {form_->ExitButton, "Exit", "Exit"},
        };
        // Buttons have no final x positions until the window is shown and laid out.
        ShowAndActivate();
        int lastX = -1;
        for (const Button &b : expected) {
            QCOMPARE(b.button->text(), QString::fromLatin1(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromLatin1(b.hint));
            // Each x must be strictly greater than the previous one, so the table order is the
            // toolbar order. The caption names the failing button.
            QVERIFY2(b.button->x() > lastX, b.caption);
            QCOMPARE(b.button->focusPolicy(), Qt::NoFocus);
            // Each icon must give a 16x16 normal pixmap, and its disabled pixmap must differ, so a
            // disabled button looks different.
            QVERIFY(!b.button->icon().pixmap(16, 16, QIcon::Normal).isNull());
            QVERIFY(b.button->icon().pixmap(16, 16, QIcon::Normal).toImage() !=
                    b.button->icon().pixmap(16, 16, QIcon::Disabled).toImage());
            lastX = b.button->x();
        }
    }

    void menuTreeWithCaptionsAndShortcuts() {
        QStringList tree;
        // A std::function is used instead of a plain lambda so the walk can call itself for
        // submenus such as Batch convert.
        std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &indent) {
            for (QAction *action : menu->actions()) {
                // Separators are written as "-" and shortcuts are appended in brackets, so one
                // string list captures captions, order, nesting and keys together.
                QString line = indent + (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (!action->shortcut().isEmpty())
                    line += QStringLiteral(" [") + action->shortcut().toString() + QLatin1Char(']');
                tree << line;
                if (action->menu()) walk(action->menu(), indent + QStringLiteral("  "));
            }
        };
        for (QAction *top : form_->MainMenu1->actions()) {
            tree << top->text();
            walk(top->menu(), QStringLiteral("  "));
        }
        // Captions are compared exactly, including the ampersands and the trailing space in
        // "Reopen ".
        const QStringList expected = {
            "&File",
            "  &Open ... [Ctrl+O]",
            "  Reopen ",
            "  &Close",
            "  &Save ... [Ctrl+S]",
            "  -",
            "  Batch convert",
            "    From QDX ...",
            "    To QDX ...",
            "  -",
            "  E&xit",
            "&Edit",
            "  Undo [Ctrl+Z]",
            "  -",
            "  Cut [Ctrl+X]",
            "  Copy [Ctrl+C]",
            "  Paste [Ctrl+V]",
            "  Delete [Del]",
            "  -",
            "  Find ... [Ctrl+F]",
            "View",
            "  Preview",
            "Forma&t",
            "  &Font ...",
            "&Help",
            "  &About ... [Ctrl+A]",
            "  -",
            "  Check for updates ...",
            "  -",
            "  &Oskel's web page",
        };
        QCOMPARE(tree, expected);
        // The two batch items must carry no status tip.
        QVERIFY(form_->FromQDX1->statusTip().isEmpty() && form_->ToQDX1->statusTip().isEmpty());
    }

    void startStateAfterFormCreate() {
        // The title is built from the three text functions, so this check follows them and fixes
        // only the format.
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("qdx %1 by %2 (%3)").arg(VersionText(), AuthorText(), ReleaseDateText()));
        QCOMPARE(form_->pos(), QPoint(1, 1));
        // Before anything is opened, Save, Close, Find and Preview are all disabled on both
        // buttons and menu items.
        QCOMPARE(Enabling(), QStringLiteral("00 00 00 0"));
        QVERIFY(!form_->Reopen1->isEnabled());
        QVERIFY(form_->OpenButton->isEnabled() && form_->FontButton->isEnabled());
        QCOMPARE(form_->Close1->text(), QStringLiteral("&Close"));
        // Both dialogs start with the same filter string. The save dialog starts on the first
        // filter, with htm as the default extension.
        QCOMPARE(form_->OpenDialog1.filter, DialogFilter);
        QCOMPARE(form_->SaveDialog1.filter, DialogFilter);
        QCOMPARE(form_->SaveDialog1.defaultExt, QStringLiteral("htm"));
        QCOMPARE(form_->SaveDialog1.filterIndex, 1);
        QVERIFY(form_->CurrentFileName.isEmpty() && form_->WorkFileName.isEmpty());
        // While the window lives, the global Form1 points to it. Destroying the window must set
        // Form1 back to null.
        QCOMPARE(Form1, form_.get());
        form_.reset();
        QCOMPARE(Form1, nullptr);
    }

    void windowKeepsItsMinimumSize() {
        ShowAndActivate();
        form_->resize(100, 100);
        // QTRY_VERIFY polls, because the window system applies the shrink after resize() returns.
        // The frame must stay at least 410 by 280.
        QTRY_VERIFY(form_->frameGeometry().width() >= 410);
        QVERIFY(form_->frameGeometry().height() >= 280);
    }

    // --- Opening -----------------------------------------------------------

    void openContainerShowsItsTextExactly() {
        const QString container = MakeContainer(QStringLiteral("page.qdx"), Page);
        // This file has the name a work file for page.qdx could take. The checks below require the
        // window to pick another name and leave this file's bytes alone.
        const QString neighbour = MakeFile(QStringLiteral("page.tmp"), "not ours");
        form_->OpenDocument(container);

        // Page's CR LF breaks must come back as plain "\n" breaks in the editor.
        QCOMPARE(EditorText(), QStringLiteral("<html>\n<body>Hi</body>\n</html>\n"));
        QCOMPARE(form_->CurrentFileName, container);
        QVERIFY(form_->WorkFileName.endsWith(QStringLiteral(".tmp")));
        QVERIFY(form_->WorkFileName != neighbour);
        QCOMPARE(Files(), QStringList({"page.qdx", "page.tmp"}));  // the temporary is gone
        QCOMPARE(ReadBytes(neighbour), QByteArray("not ours"));
        // An open container turns on all seven flags, Preview included.
        QCOMPARE(Enabling(), QStringLiteral("11 11 11 1"));
        QVERIFY(form_->Reopen1->isEnabled());
        // Page has three lines, each ending in CR LF. The empty line after the last break is not
        // counted, so the status shows 3 lines with the caret at 1 : 1.
        QCOMPARE(form_->StatusText(), QStringLiteral("3 lines, 1 : 1  (") + container + ")");
        // Filter 1 is "QDX files", the first filter in DialogFilter.
        QCOMPARE(form_->SaveDialog1.filterIndex, 1);
        QCOMPARE(form_->SaveDialog1.fileName, container);
        QCOMPARE(form_->OpenDialog1.fileName, container);
        // A freshly opened document is neither marked modified nor undoable, and its caret sits at
        // the start.
        QVERIFY(!form_->IsModified());
        QVERIFY(!form_->RichEdit1->document()->isUndoAvailable());
        QCOMPARE(form_->RichEdit1->textCursor().position(), 0);
        QVERIFY(prompts_->asked.isEmpty());
    }

    void cutOffContainerShowsWhatArrivedButCountsAsFailed() {
        QByteArray text;
        // i*7919 % 10007 makes neighbouring lines differ unevenly: i=1 gives 7919 and i=2 gives
        // 15838 % 10007 = 5831. Cutting the stream in half therefore falls inside varied text.
        for (int i = 0; i < 3000; ++i) text += "line " + QByteArray::number(i * 7919 % 10007) + "\r\n";
        const QString whole = MakeContainer(QStringLiteral("whole.qdx"), text);
        const QByteArray container = ReadBytes(whole);
        // Only the first half of the container's bytes is kept, so unpacking runs out of input
        // partway through.
        const QString cut = MakeFile(QStringLiteral("cut.qdx"), container.left(container.size() / 2));
        const QString previous = MakeFile(QStringLiteral("previous.txt"), "before\r\n");
        // A plain file is opened first so the test can check that the failed open leaves its names
        // and enabling in place.
        form_->OpenDocument(previous);
        const QString enablingBefore = Enabling();

        form_->OpenDocument(cut);

        const QString shown = EditorText();
        QVERIFY(!shown.isEmpty());
        // text holds 3000 CR LF pairs, and the decoded whole would be 3000 characters shorter
        // because each pair becomes one "\n". The shown text must be shorter still, so it is
        // really incomplete.
        QVERIFY(shown.size() < text.size() - 3000);
        // What is shown must be a prefix of the fully decoded text, with nothing invented at the
        // cut.
        QVERIFY(qdx::DecodeDocument(text).startsWith(shown));
        // After a failed open, the file names still refer to the previous document even though the
        // editor shows the partial text.
        QCOMPARE(form_->CurrentFileName, previous);
        QCOMPARE(form_->WorkFileName, previous);
        QCOMPARE(Enabling(), enablingBefore);
        QVERIFY(!form_->IsModified());
        QVERIFY(form_->StatusText().endsWith(QStringLiteral(" lines, 1 : 1  (") + previous + ")"));
        // No work file or partial output may remain in the folder.
        QCOMPARE(Files(), QStringList({"cut.qdx", "previous.txt", "whole.qdx"}));
        QCOMPARE(prompts_->AskedKinds(), QStringList{"message"});
        // The message names the container and the reason. Only its beginning is compared, because
        // the byte count that follows depends on where the cut fell.
        QVERIFY(prompts_->messages.first().startsWith(
            QStringLiteral("The container ") + cut +
            " could not be unpacked completely: stream cut short after "));
    }

    void emptyPageContainerLeavesTheEditorEmpty() {
        // A container of an empty page must leave no document open: no file name, all commands
        // disabled and an empty status line.
        const QString container = MakeContainer(QStringLiteral("empty.qdx"), QByteArray());
        form_->OpenDocument(container);
        QCOMPARE(EditorText(), QString());
        QCOMPARE(form_->CurrentFileName, QString());
        QCOMPARE(Enabling(), QStringLiteral("00 00 00 0"));
        QCOMPARE(form_->StatusText(), QString());
    }

    void plainFileLineBreaks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        // Each line-break style, including lone CR and a mix, must give three lines in the editor.
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc") << "3 lines, 1 : 1  (%1)";
        QTest::newRow("lone CR") << QByteArray("a\rb\rc\r") << "3 lines, 1 : 1  (%1)";
        QTest::newRow("lone LF") << QByteArray("a\nb\nc\n") << "3 lines, 1 : 1  (%1)";
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\r") << "3 lines, 1 : 1  (%1)";
    }
    void plainFileLineBreaks() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        const QString file = MakeFile(QStringLiteral("notes.txt"), bytes);
        form_->OpenDocument(file);
        QVERIFY(EditorText().startsWith(QStringLiteral("a\nb\nc")));
        QCOMPARE(form_->StatusText(), status.arg(file));
        QCOMPARE(form_->CurrentFileName, file);
        QCOMPARE(form_->WorkFileName, file);
        // A .txt name selects filter 3, "Text files", for the next save.
        QCOMPARE(form_->SaveDialog1.filterIndex, 3);
        // A text file enables everything but Preview.
        QCOMPARE(Enabling(), QStringLiteral("11 11 11 0"));
    }

    // A FIFO nobody writes to is no file to open: refused at once, not waited on.
    void fifoIsRefusedAtOnce() {
        const QString fifo = Path(QStringLiteral("pipe.htm"));
        // Mode 0600 lets the test user open the FIFO, but no writer is ever attached.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        // A blocking open would wait forever for a writer and hang the test run, so the open must
        // return at once with a message.
        form_->OpenDocument(fifo);

        QCOMPARE(prompts_->messages, QStringList{QStringLiteral("Cannot open file ") + fifo});
        QCOMPARE(EditorText(), QString());
        QCOMPARE(form_->CurrentFileName, QString());
    }

    void missingFileIsReportedAndOpensNothing() {
        const QString previous = MakeFile(QStringLiteral("previous.htm"), Page);
        form_->OpenDocument(previous);
        const QString missing = Path(QStringLiteral("gone.txt"));

        // The missing file still clears the editor, but the document's name and enabling stay
        // those of the previous file.
        form_->OpenDocument(missing);

        QCOMPARE(prompts_->messages, QStringList{QStringLiteral("Cannot open file ") + missing});
        QCOMPARE(EditorText(), QString());
        QCOMPARE(form_->CurrentFileName, previous);  // the unmodified text was only cleared
        QCOMPARE(Enabling(), QStringLiteral("11 11 11 1"));
        // The open dialog remembers the missing name, while the save dialog keeps the previous
        // file's name and filter.
        QCOMPARE(form_->OpenDialog1.fileName, missing);
        QCOMPARE(form_->SaveDialog1.filterIndex, 3);
        QCOMPARE(form_->SaveDialog1.fileName, previous);
        QCOMPARE(form_->StatusText(), QStringLiteral("3 lines, 1 : 1  (") + previous + ")");

        form_->OpenDocument(dir_->path());  // a folder is no document either
        // Opening the folder adds exactly one more message.
        QCOMPARE(prompts_->messages.size(), 2);
    }

    void blankNameOpensNothing() {
        form_->RichEdit1->setPlainText(QStringLiteral("kept"));
        // A name of only whitespace, and an empty name, are both ignored: the text stays and
        // nothing is asked.
        form_->OpenDocument(QStringLiteral(" \t\r\n"));
        form_->OpenDocument(QString());
        QCOMPARE(EditorText(), QStringLiteral("kept"));
        QVERIFY(prompts_->asked.isEmpty());
    }

    void openButtonUsesTheOpenDialog() {
        const QString file = MakeFile(QStringLiteral("a.htm"), Page);
        // The scripted open dialog answers with the file and filter index 2. The window must keep
        // that index in OpenDialog1.
        prompts_->AnswerOpen({file}, 2);
        form_->OpenButton->click();
        QCOMPARE(form_->CurrentFileName, file);
        QCOMPARE(form_->OpenDialog1.filterIndex, 2);
        // The open dialog is cancelled the second time, so the file stays open. The second dialog
        // must start from the last opened file.
        prompts_->CancelOpen();
        form_->Open1->trigger();
        QCOMPARE(form_->CurrentFileName, file);
        QCOMPARE(prompts_->openDialogs.size(), 2);
        QCOMPARE(prompts_->openDialogs.last().fileName, file);
    }

    void tooLargeDocumentsAreRefused() {
        // 256 MiB, which is 268435456 bytes. The plain file is made one byte longer than this.
        constexpr qint64 capacity = qint64(256) * 1024 * 1024;
        const QString previous = MakeFile(QStringLiteral("previous.txt"), "x");
        form_->OpenDocument(previous);

        const QString plain = Path(QStringLiteral("huge.txt"));
        {
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Extending with resize makes the file the right length without writing data.
            QVERIFY(file.resize(capacity + 1));  // sparse: takes no disk space
        }
        form_->OpenDocument(plain);
        // The first message is about the plain file and the second, checked below, about the
        // container.
        QCOMPARE(prompts_->messages.value(0), QStringLiteral("File too large to edit: ") + plain);

        // A small container that inflates past the capacity. Its stream is
        // one block of a mebibyte of zeros, repeated: after a full flush each
        // block stands alone. The open must stop before the stream would end.
        const qint64 inflated = capacity + 65535;
        // A 9-byte lead-in written by hand ahead of the zlib stream.
        QByteArray container("\x12\x34\x00\x00\xFF\xFF\x87\x65\x08", 9);
        z_stream stream{};
        // Z_BEST_SPEED keeps making the stream quick. Each call below compresses one mebibyte of
        // zeros.
        QCOMPARE(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
        QByteArray zeros(1 << 20, '\0');
        auto deflateZeros = [&] {
            QByteArray out(1 << 16, '\0');
            stream.next_in = reinterpret_cast<Bytef *>(zeros.data());
            stream.avail_in = static_cast<uInt>(zeros.size());
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            // Z_FULL_FLUSH ends each call on a byte boundary with a reset dictionary, so the bytes
            // of the second call can be repeated as often as needed.
            deflate(&stream, Z_FULL_FLUSH);
            out.resize(out.size() - stream.avail_out);
            return out;
        };
        // The first call also emits the zlib header, so it is appended once. Only the second
        // call's bytes form the repeatable block.
        container += deflateZeros();  // the zlib header and the first block
        const QByteArray block = deflateZeros();
        // No Z_FINISH is ever given, so the stream has no final block or trailer.
        deflateEnd(&stream);
        // made starts at 1 MiB for the first block. The loop appends a block while made <
        // 268500991 + 1048576, which is 257 times, for 258 MiB of zeros, past the 256 MiB
        // capacity.
        for (qint64 made = zeros.size(); made < inflated + zeros.size(); made += zeros.size())
            container += block;
        const QString packed = MakeFile(QStringLiteral("bomb.qdx"), container);

        form_->OpenDocument(packed);
        QCOMPARE(prompts_->messages.value(1), QStringLiteral("File too large to edit: ") + packed);
        // The refused container leaves the editor empty, but the document name stays that of the
        // previous file.
        QCOMPARE(EditorText(), QString());
        QCOMPARE(form_->CurrentFileName, previous);
        // Neither refusal may leave a work file behind.
        QCOMPARE(Files(), QStringList({"bomb.qdx", "huge.txt", "previous.txt"}));
    }

    // --- Saving ------------------------------------------------------------

    void saveUnderEachFilter_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // Each filter replaces the typed extension with its own: a.htm under QDX files becomes
        // a.qdx, and a bare a under Text files becomes a.txt. Only "All files" keeps the name as
        // typed.
        QTest::newRow("QDX files") << 1 << "a.htm"
                                   << "a.qdx";
        QTest::newRow("HTML files") << 2 << "a.txt"
                                    << "a.htm";
        QTest::newRow("Text files") << 3 << "a"
                                    << "a.txt";
        QTest::newRow("All files keeps the name") << 4 << "page.html"
                                                  << "page.html";
    }
    void saveUnderEachFilter() {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString source = MakeFile(QStringLiteral("doc.htm"), Page);
        form_->OpenDocument(source);
        // One typed character marks the document modified, and the saved bytes must start with it.
        TypeIntoEditor(QStringLiteral("!"));
        QVERIFY(form_->IsModified());
        const QString enabling = Enabling();

        prompts_->AnswerSave(Path(typed), filter);
        form_->SaveBitBtnClick();

        const QString target = Path(written);
        const QByteArray expected = "!" + Page;
        // Filter 1 writes a container, so its content is unpacked before comparing. The other
        // filters write the text as it is.
        QCOMPARE(filter == 1 ? Unpacked(target) : ReadBytes(target), expected);
        QStringList files{"doc.htm", written};
        files.sort();
        QCOMPARE(Files(), files);  // no temporary left behind
        // The save dialog is offered the opened file's name, and filter 2 because that file is a
        // .htm.
        QCOMPARE(prompts_->saveDialogs.value(0).fileName, source);
        QCOMPARE(prompts_->saveDialogs.value(0).filterIndex, 2);
        QCOMPARE(form_->SaveDialog1.fileName, target);
        // After the save, the dialog is back at filter 2 whichever filter was chosen, and the
        // default extension is unchanged.
        QCOMPARE(form_->SaveDialog1.filterIndex, 2);
        QCOMPARE(form_->SaveDialog1.defaultExt, QStringLiteral("htm"));
        // The work file becomes the saved target while CurrentFileName stays the opened source.
        // The status line then shows only the target's name, with no line count.
        QCOMPARE(form_->WorkFileName, target);
        QCOMPARE(form_->StatusText(), target);
        QCOMPARE(form_->CurrentFileName, source);
        QCOMPARE(Enabling(), enabling);
        QVERIFY(!form_->IsModified());
        QVERIFY(prompts_->messages.isEmpty());
    }

    void saveAsksNothingForAnEmptyEditorAndCancelKeepsTheEdits() {
        // With an empty editor the save is not even offered: no prompt is recorded.
        form_->SaveBitBtnClick();
        QVERIFY(prompts_->asked.isEmpty());

        TypeIntoEditor(QStringLiteral("abc"));
        prompts_->CancelSave();
        // The save dialog is cancelled, so nothing is written and the edits stay marked.
        form_->SaveBitBtnClick();
        QCOMPARE(prompts_->AskedKinds(), QStringList{"save"});
        QVERIFY(form_->IsModified());
        QVERIFY(Files().isEmpty());
    }

    void failedSaveKeepsTheOldFileAndTheEdits_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");  // otherwise no file may grow past 16 bytes
        QTest::addColumn<QString>("message");
        // The text file can't be written.
        QTest::newRow("plain") << 2 << "old.htm" << QString(4000, QLatin1Char('x')) << false
                               << "Cannot create file %1";
        // The text file is written, the container can't be.
        QTest::newRow("container") << 1 << "old.qdx"
                                   << "a" << false << "Error writing to %1";
        // A file marked read-only is never replaced, not even by root.
        QTest::newRow("read-only plain") << 2 << "old.htm"
                                         << "a" << true << "Cannot create file %1";
        QTest::newRow("read-only container") << 1 << "old.qdx"
                                             << "a" << true << "Cannot create file %1";
    }
    void failedSaveKeepsTheOldFileAndTheEdits() {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        const QString target = MakeFile(name, "the old file");
        // For the read-only rows the target gets mode 0444, and the save must fail without
        // replacing it.
        if (readOnly) QVERIFY(QFile::setPermissions(target, ReadOnlyForAll));
        form_->RichEdit1->setPlainText(text);
        // The flag, the status text and the filter index are set by hand so the test can check
        // that a failed save restores none of them.
        form_->SetModified(true);
        form_->SetStatusText(QStringLiteral("before"));
        form_->SaveDialog1.filterIndex = 3;
        prompts_->AnswerSave(target, filter);
        {
            // 16 bytes lets "a" through as plain text but not the 4000 x's, nor the container of
            // "a". The read-only rows get no limit, so only the permissions can make the save
            // fail. The block ends the limit before the checks read files.
            FileSizeLimit limit(readOnly ? RLIM_INFINITY : 16);
            form_->SaveBitBtnClick();
        }
        QCOMPARE(prompts_->messages, QStringList{message.arg(target)});
        // The old bytes must survive whichever step failed.
        QCOMPARE(ReadBytes(target), QByteArray("the old file"));
        // The mode must still be exactly 0444, the bits of ReadOnlyForAll.
        if (readOnly) QCOMPARE(ModeOf(target), 0444u);
        // Only the target may be left in the folder: no partial temporary.
        QCOMPARE(Files(), QStringList{name});
        QVERIFY(form_->IsModified());
        QCOMPARE(form_->StatusText(), QStringLiteral("before"));
        QCOMPARE(form_->SaveDialog1.filterIndex, 3);
    }

    void openAndSaveUnchangedGivesTheSameBytes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("container");
        QTest::newRow("UTF-8 page") << "page.htm"
                                    << QByteArray("<p>gr\xC3\xBC\xC3\x9F</p>\r\n\r\n<p>x</p>\r\n") << 2
                                    << false;
        QTest::newRow("Latin-1 text, no final break")
            << "notes.txt" << QByteArray("caf\xE9\xA0ok\r\nend") << 3 << false;
        // Zero bytes inside the text must be written back byte for byte under "All files".
        QTest::newRow("zero bytes, All files") << "data.bin" << QByteArray("a\0b\r\n\0", 6) << 4 << false;
        QTest::newRow("container") << "page.qdx" << Page << 1 << true;
        QTest::newRow("container of zero bytes and Latin-1")
            << "blob.qdx" << QByteArray("\0\xFF\r\nx\0", 6) << 1 << true;
    }
    void openAndSaveUnchangedGivesTheSameBytes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, filter);
        QFETCH(bool, container);
        const QString file = container ? MakeContainer(name, bytes) : MakeFile(name, bytes);
        const QByteArray original = ReadBytes(file);
        // Three rounds show that what one save writes opens and saves again to the same bytes, not
        // just the first time.
        for (int cycle = 0; cycle < 3; ++cycle) {
            form_->OpenDocument(file);
            prompts_->AnswerSave(file, filter);
            form_->SaveBitBtnClick();
            QCOMPARE(ReadBytes(file), original);
        }
        QCOMPARE(Files(), QStringList{name});
        QVERIFY(prompts_->messages.isEmpty());
    }

    // Each document saved back unchanged, plain and as a container, three
    // times over: LF and CR LF stay as they came, mixed breaks become CR LF.
    void lineBreaksSurviveOpenAndSave_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("container");
        QTest::addColumn<QByteArray>("saved");
        // Each entry pairs the bytes on disk with the bytes expected after a save. Only the mixed
        // document changes, with every break turned into CR LF.
        const std::pair<const char *, std::pair<QByteArray, QByteArray>> documents[] = {
            {"LF only", {"<p>a</p>\n\n<p>b</p>\n", "<p>a</p>\n\n<p>b</p>\n"}},
            {"CR LF", {"a\r\nb\r\nc", "a\r\nb\r\nc"}},
            {"mixed", {"a\nb\r\nc\rd\n", "a\r\nb\r\nc\r\nd\r\n"}},
            {"no line break", {"abc", "abc"}},
            {"empty", {"", ""}},
        };
        // Every document is tried both as a plain file and as a container, which makes ten rows.
        for (const auto &[name, document] : documents) {
            for (const bool container : {false, true})
                QTest::addRow("%s, %s", name, container ? "container save" : "plain save")
                    << document.first << container << document.second;
        }
    }
    void lineBreaksSurviveOpenAndSave() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, container);
        QFETCH(QByteArray, saved);
        const QString file = container ? MakeContainer(QStringLiteral("doc.qdx"), bytes)
                                       : MakeFile(QStringLiteral("doc.txt"), bytes);
        for (int cycle = 0; cycle < 3; ++cycle) {
            form_->OpenDocument(file);
            // Filter 1 saves a container, and filter 3 a text file under the same name.
            prompts_->AnswerSave(file, container ? 1 : 3);
            form_->SaveBitBtnClick();
            QCOMPARE(container ? Unpacked(file) : ReadBytes(file), saved);
        }
        QVERIFY(prompts_->messages.isEmpty());
    }

    // Lines added to an LF document get LF; once the editor is closed or
    // emptied, new text gets CR LF.
    void lfDocumentKeepsLfUntilTheEditorIsEmptied() {
        const QString file = MakeFile(QStringLiteral("doc.txt"), "a\nb");
        form_->OpenDocument(file);
        const auto typeTwoLines = [this](const QString &first, const QString &second) {
            TypeIntoEditor(first);
            QTest::keyClick(form_->RichEdit1, Qt::Key_Return);
            TypeIntoEditor(second);
        };
        form_->RichEdit1->moveCursor(QTextCursor::End);
        typeTwoLines(QString(), QStringLiteral("c"));
        // The added line takes the LF of the loaded document.
        QCOMPARE(form_->EncodedEditorText(), QByteArray("a\nb\nc"));

        // After Close the editor is empty, and new text takes CR LF.
        form_->CloseBitBtnClick();
        typeTwoLines(QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(form_->EncodedEditorText(), QByteArray("x\r\ny"));

        form_->SetModified(false);
        // The LF document is opened again, and then the editor is emptied by opening a missing
        // file. New text is again joined with CR LF.
        form_->OpenDocument(file);
        form_->OpenDocument(Path(QStringLiteral("gone.txt")));
        typeTwoLines(QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(form_->EncodedEditorText(), QByteArray("x\r\ny"));
    }

    void latin1DocumentGainingOtherCharactersIsSavedAsUtf8() {
        const QString file = MakeFile(QStringLiteral("old.txt"), "caf\xE9");
        form_->OpenDocument(file);
        form_->RichEdit1->moveCursor(QTextCursor::End);
        // The euro sign has no Latin-1 byte, so the whole document, é included, must be written as
        // UTF-8.
        form_->RichEdit1->insertPlainText(QStringLiteral("\u20AC"));
        prompts_->AnswerSave(file, 3);
        form_->SaveBitBtnClick();
        QCOMPARE(ReadBytes(file), QByteArray("caf\xC3\xA9\xE2\x82\xAC"));
        // The save reports one message, and that message names the file.
        QCOMPARE(prompts_->messages.size(), 1);
        QVERIFY(prompts_->messages.first().contains(file));

        // Emptied, the editor takes new text, which is UTF-8.
        form_->OpenDocument(MakeFile(QStringLiteral("latin1.txt"), "\xE9"));
        form_->OpenDocument(Path(QStringLiteral("gone.txt")));
        form_->RichEdit1->insertPlainText(QStringLiteral("\u00E9"));
        // After the Latin-1 document is replaced by an empty editor, é is encoded as the two UTF-8
        // bytes.
        QCOMPARE(form_->EncodedEditorText(), QByteArray("\xC3\xA9"));
    }

    // A save keeps what the file was: its owner, group and mode bits, its
    // other hard links, and a name as long as the folder takes.
    void saveKeepsWhatTheFileWas_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("foreign");             // another user's setgid file, saved by root
        QTest::addColumn<bool>("linked");              // with a second hard link
        // 251 n's plus a four-byte extension make 255 bytes, so no temporary with a longer name
        // could be made beside the file.
        const QString longest(251, QLatin1Char('n'));  // + 4 = 255 bytes
        QTest::newRow("plain, another owner") << 2 << "doc.htm" << true << false;
        QTest::newRow("container, another owner") << 1 << "doc.qdx" << true << false;
        QTest::newRow("plain, two links") << 2 << "doc.htm" << false << true;
        QTest::newRow("container, two links") << 1 << "doc.qdx" << false << true;
        QTest::newRow("plain, longest name") << 2 << longest + ".htm" << false << false;
        QTest::newRow("container, longest name") << 1 << longest + ".qdx" << false << false;
    }
    void saveKeepsWhatTheFileWas() {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(bool, foreign);
        QFETCH(bool, linked);
        // Only root can give a file to another owner, so the foreign rows are skipped otherwise.
        if (foreign && ::geteuid() != 0) QSKIP("needs root, to give the file to another user");
        const QString target = MakeFile(name, "the old file");
        const QByteArray path = QFile::encodeName(target);
        // Owner 4242 and group 4343 are not root's, and mode 02664 adds the setgid bit. The save
        // must not reset either.
        if (foreign) QVERIFY(::chown(path, 4242, 4343) == 0 && ::chmod(path, 02664) == 0);
        const QString other = Path(QStringLiteral("other-name"));
        // A second name for the same inode. If the save replaced the file with a new one,
        // other-name would keep the old text and st_ino would change.
        if (linked) QCOMPARE(::link(path, QFile::encodeName(other)), 0);
        struct stat before;
        QCOMPARE(::stat(path, &before), 0);

        form_->RichEdit1->setPlainText(QStringLiteral("<html>saved</html>"));
        form_->SetModified(true);
        prompts_->AnswerSave(target, filter);
        form_->SaveBitBtnClick();

        QVERIFY(prompts_->messages.isEmpty());
        QCOMPARE(filter == 1 ? Unpacked(target) : ReadBytes(target), QByteArray("<html>saved</html>"));
        struct stat after;
        QCOMPARE(::stat(path, &after), 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        // st_mode is compared whole, so the file type, the setgid bit and the permission bits must
        // all be unchanged.
        QCOMPARE(after.st_mode, before.st_mode);
        if (linked) QCOMPARE(after.st_ino, before.st_ino);
        QStringList files{name};
        if (linked) files << QStringLiteral("other-name");
        files.sort();
        QCOMPARE(Files(), files);  // no temporary or backup left behind
    }

    // A writable file in a folder the saver may not write is saved all the
    // same, plain and as a container: the window runs as another user, and
    // its temporary folder keeps nothing afterwards. Root only.
    void saveIntoAFolderTheUserCantWrite_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << 2 << "doc.htm";
        QTest::newRow("container") << 1 << "doc.qdx";
    }
    void saveIntoAFolderTheUserCantWrite() {
        QFETCH(int, filter);
        QFETCH(QString, name);
        // The child process sets this variable, and its presence makes this run the other user's
        // side of the test.
        const QString lockedFolder = qEnvironmentVariable("QDX_TEST_LOCKED_FOLDER");
        if (!lockedFolder.isEmpty()) {  // the other user's side
            form_->RichEdit1->setPlainText(QStringLiteral("<html>saved</html>"));
            form_->SetModified(true);
            prompts_->AnswerSave(QDir(lockedFolder).filePath(name), filter);
            form_->SaveBitBtnClick();
            // A failed save would show up as a message. Any failed check here makes the child exit
            // with an error, which the parent sees.
            QCOMPARE(prompts_->messages, QStringList());
            return;
        }
        if (::geteuid() != 0) QSKIP("needs root, to save as another user");
        const auto makeFolder = [this](const char *name, mode_t mode) {
            const QString folder = Path(QString::fromLatin1(name));
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder), mode) == 0;
        };
        // 0755 lets the other user reach the subfolders and the copied binary without writing into
        // the test folder.
        QVERIFY(::chmod(QFile::encodeName(dir_->path()), 0755) == 0);
        // locked has mode 0755, so the other user can write the file but not create anything
        // beside it. spare and home have mode 0777 and serve as its TEMP and HOME.
        QVERIFY(makeFolder("locked", 0755) && makeFolder("spare", 0777) && makeFolder("home", 0777));
        const QString target = MakeFile(QStringLiteral("locked/") + name, "the old file");
        // The file itself is made writable for everyone so the other user can rewrite it in place.
        QVERIFY(::chmod(QFile::encodeName(target), 0666) == 0);
        const QString copy = Path(QStringLiteral("gui_tests"));
        // The test binary is copied into the test folder, where the other user can run it.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));

        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QDX_TEST_LOCKED_FOLDER"), Path(QStringLiteral("locked")));
        environment.insert(QStringLiteral("TEMP"), Path(QStringLiteral("spare")));
        environment.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
        other.setProcessEnvironment(environment);
        // setpriv gives the child the real and effective user and group 4244 with no supplementary
        // groups. It then runs only this test class and this data row.
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=4244"), QStringLiteral("--regid=4244"),
                     QStringLiteral("--clear-groups"), copy, QStringLiteral("WindowTest"),
                     QStringLiteral("saveIntoAFolderTheUserCantWrite:") + QTest::currentDataTag()});
        // Allows the child one minute. Its standard output is shown if it did not exit cleanly.
        QVERIFY(other.waitForFinished(60000));
        QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
                 other.readAllStandardOutput().constData());

        QCOMPARE(filter == 1 ? Unpacked(target) : ReadBytes(target), QByteArray("<html>saved</html>"));
        // Owner root and mode 0666 are unchanged, so the file was written in place, not replaced
        // by one that user 4244 owns.
        QCOMPARE(QFileInfo(target).ownerId(), 0u);
        QCOMPARE(ModeOf(target), 0666u);
        // Only the file itself may remain in locked, and spare, used as TEMP, must be empty.
        QCOMPARE(QDir(Path(QStringLiteral("locked")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{name});
        QCOMPARE(QDir(Path(QStringLiteral("spare")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void saveThroughALinkUpdatesTheLinkedFile() {
        const QString real = MakeFile(QStringLiteral("real.htm"), Page);
        const QString link = Path(QStringLiteral("link.htm"));
        // link.htm is a symbolic link to real.htm, and the document is opened through the link.
        QVERIFY(QFile::link(real, link));
        form_->OpenDocument(link);
        TypeIntoEditor(QStringLiteral("!"));
        prompts_->AnswerSave(link, 2);
        form_->SaveBitBtnClick();
        // The link must still be a link after the save, and the text must land in real.htm.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadBytes(real), "!" + Page);
    }

    // --- Close, the save prompt, exit ----------------------------------------

    void closeDiscardsWithoutAsking() {
        form_->OpenDocument(MakeFile(QStringLiteral("doc.htm"), Page));
        TypeIntoEditor(QStringLiteral("edit"));
        // Close throws away modified text without a save question.
        form_->CloseButton->click();
        QVERIFY(prompts_->asked.isEmpty());
        QCOMPARE(EditorText(), QString());
        QVERIFY(form_->CurrentFileName.isEmpty() && form_->WorkFileName.isEmpty());
        QCOMPARE(Enabling(), QStringLiteral("00 00 00 0"));
        // At start the caption is "&Close" (see startStateAfterFormCreate). After a close, the
        // item and the button both read "Close" with no ampersand.
        QCOMPARE(form_->Close1->text(), QStringLiteral("Close"));
        QCOMPARE(form_->CloseButton->text(), QStringLiteral("Close"));
        QCOMPARE(form_->StatusText(), QString());
        // With nothing selected in the emptied editor, Link is disabled too.
        QVERIFY(!form_->LinkButton->isEnabled());
        QVERIFY(!form_->IsModified());
        QVERIFY(!form_->RichEdit1->document()->isUndoAvailable());
    }

    void savePromptAtExit_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("saveChosen");
        QTest::addColumn<QStringList>("asked");
        // Yes leads to the save dialog, which saves here. No closes without a save dialog, so the
        // file keeps its old bytes.
        QTest::newRow("yes, saved") << true << true << QStringList{"yesno", "save"};
        QTest::newRow("no") << false << false << QStringList{"yesno"};
    }
    void savePromptAtExit() {
        QFETCH(bool, yes);
        QFETCH(bool, saveChosen);
        QFETCH(QStringList, asked);
        const QString file = MakeFile(QStringLiteral("doc.htm"), Page);
        form_->OpenDocument(file);
        TypeIntoEditor(QStringLiteral("!"));
        prompts_->AnswerYesNo(yes);
        if (saveChosen)
            prompts_->AnswerSave(file, 2);
        else
            prompts_->CancelSave();
        // The window has to be visible so the test can check that Exit hides it.
        ShowAndActivate();

        form_->ExitButton->click();

        QVERIFY(!form_->isVisible());
        QCOMPARE(prompts_->AskedKinds(), asked);
        const auto question = prompts_->asked.first();
        QCOMPARE(question.caption, QStringLiteral("Attention"));
        QCOMPARE(question.text, QStringLiteral("Do you want to save the file?"));
        // The yes/no question is asked with the editor as its owner, under the caption
        // "Attention".
        QCOMPARE(question.owner, form_->RichEdit1);
        QCOMPARE(ReadBytes(file), saveChosen ? "!" + Page : Page);
        // After the exit, no document remains and the editor is empty, whichever answer was given.
        QVERIFY(form_->CurrentFileName.isEmpty());
        QCOMPARE(EditorText(), QString());
    }

    // Every command that offers to save first gives up when the user wants
    // the text saved and it wasn't: nothing of the text is lost.
    void yesWithoutASaveKeepsTheTextAndStopsTheCommand_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("writeFails");
        // Six commands, each with a cancelled save dialog and with a failing write, make twelve
        // rows.
        for (const auto &[command, name] : SavePromptCommands)
            for (const bool writeFails : {false, true})
                QTest::addRow("%s, %s", name, writeFails ? "the write fails" : "the save dialog cancelled")
                    << int(command) << writeFails;
    }
    void yesWithoutASaveKeepsTheTextAndStopsTheCommand() {
        QFETCH(int, command);
        QFETCH(bool, writeFails);
        const QString other = MakeFile(QStringLiteral("other.htm"), "other");
        const QString file = MakeFile(QStringLiteral("doc.htm"), Page);
        // other.htm is opened first so it is listed under Reopen for the Reopen row.
        form_->OpenDocument(other);
        form_->OpenDocument(file);
        TypeIntoEditor(QStringLiteral("!"));
        const QString text = EditorText();
        const QString enabling = Enabling();

        prompts_->AnswerYesNo(true);
        // The folder does not exist, so the scripted save fails with "Cannot create file".
        const QString inMissingFolder = Path(QStringLiteral("missing/doc.htm"));
        if (writeFails)
            prompts_->AnswerSave(inMissingFolder, 2);
        else
            prompts_->CancelSave();
        QStringList asked;
        switch (Asking(command)) {
        case Asking::Open:
            // The open dialog is answered first: Open shows its dialog before the save question,
            // which is why "open" leads the expected list.
            prompts_->AnswerOpen({other});
            form_->OpenButton->click();
            asked << "open";
            break;
        case Asking::Reopen: ReopenItem(other)->trigger(); break;
        case Asking::FromQdx: form_->FromQDX1->trigger(); break;
        case Asking::ToQdx: form_->ToQDX1->trigger(); break;
        case Asking::Exit: form_->ExitButton->click(); break;
        // close() returns false when the window refuses to close.
        case Asking::CloseTheWindow: QVERIFY(!form_->close()); break;
        }

        // Every command asks yes/no and then shows the save dialog. A failing write adds its error
        // message.
        asked << "yesno"
              << "save";
        if (writeFails) asked << "message";
        QCOMPARE(prompts_->AskedKinds(), asked);
        if (writeFails) QCOMPARE(prompts_->messages, QStringList{"Cannot create file " + inMissingFolder});
        // The text, the modified flag, the document name, the enabling and the visible window must
        // all be as before the command.
        QCOMPARE(EditorText(), text);
        QVERIFY(form_->IsModified());
        QCOMPARE(form_->CurrentFileName, file);
        QCOMPARE(Enabling(), enabling);
        QVERIFY(form_->isVisible());
        QCOMPARE(ReadBytes(file), Page);
        QCOMPARE(Files(), (QStringList{"doc.htm", "other.htm"}));
        QVERIFY(!QFile::exists(Ini()));  // only a close that happens writes the settings
    }

    // Nothing typed is left, so there is nothing to lose: Yes lets the exit go on.
    void emptiedEditorCountsAsSavedSoExitIsNeverLocked() {
        TypeIntoEditor(QStringLiteral("a"));
        QTest::keyClick(form_->RichEdit1, Qt::Key_Backspace);
        // Deleting the only typed character leaves the flag set, although the editor is empty.
        QVERIFY(form_->IsModified());
        prompts_->AnswerYesNo(true);
        form_->ExitButton->click();
        // Yes is answered, yet no save dialog follows for the empty text, and the window closes.
        QCOMPARE(prompts_->AskedKinds(), QStringList{"yesno"});
        QVERIFY(!form_->isVisible());
    }

    void unmodifiedTextIsClosedWithoutAQuestion() {
        form_->OpenDocument(MakeFile(QStringLiteral("doc.htm"), Page));
        // An unmodified document closes without a question and leaves the editor empty.
        form_->close();
        QVERIFY(prompts_->asked.isEmpty());
        QCOMPARE(EditorText(), QString());
    }

    // --- The modified flag and the status line ---------------------------------

    void modifiedFlagIsTheProgramsOwn() {
        form_->OpenDocument(MakeFile(QStringLiteral("doc.htm"), Page));
        TypeIntoEditor(QStringLiteral("x"));
        QVERIFY(form_->IsModified());
        form_->RichEdit1->undo();
        // Undo brings back the loaded text exactly, as the decoded Page shows.
        QCOMPARE(EditorText().toUtf8(), qdx::DecodeDocument(Page).toUtf8());
        QVERIFY(form_->IsModified());  // undone back to the loaded text, still marked
        // A font change happens while the flag is still set. The flag is then cleared and the font
        // changed again to check that the change does not set it.
        form_->RichEdit1->setFont(QFont(QStringLiteral("Monospace"), 14));
        form_->SetModified(false);
        form_->RichEdit1->setFont(QFont(QStringLiteral("Serif"), 10));
        QVERIFY(!form_->IsModified());  // a font is no edit
    }

    void statusLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QString twelve;
        // Each "line N\n" is 7 characters for N below 10, so position 14 is the start of the third
        // line.
        for (int i = 1; i <= 12; ++i) twelve += QStringLiteral("line %1\n").arg(i);
        QTest::newRow("empty editor") << "" << 0 << 0 << ""
                                      << "";
        // Columns count from 1, so the caret after "abc" is at column 4. A window without a
        // document shows empty brackets.
        QTest::newRow("typed, no document") << "abc" << 3 << 3 << ""
                                            << "1 lines, 1 : 4  ()";
        // The twelve lines each end in "\n". The empty line after the last break is not counted,
        // so the status shows 12 lines with the caret at 3 : 1.
        QTest::newRow("third of twelve lines") << twelve << 14 << 14 << "/web/index.qdx"
                                               << "12 lines, 3 : 1  (/web/index.qdx)";
        QTest::newRow("final empty line not counted") << "abc\n"
                                                      << 4 << 4 << ""
                                                      << "1 lines, 2 : 1  ()";
        // A lone break still counts as one line.
        QTest::newRow("a lone line break") << "\n"
                                           << 0 << 0 << ""
                                           << "1 lines, 1 : 1  ()";
        QTest::newRow("selection counts from its start") << "ab\ncd" << 4 << 1 << ""
                                                         << "2 lines, 1 : 2  ()";
        // The name is inserted literally: its "%1" must not be replaced.
        QTest::newRow("name with a percent sign") << "x" << 1 << 1 << "/a%1b.htm"
                                                  << "1 lines, 1 : 2  (/a%1b.htm)";
    }
    void statusLine() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, status);
        form_->RichEdit1->setPlainText(text);
        QTextCursor cursor = form_->RichEdit1->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        form_->RichEdit1->setTextCursor(cursor);
        // The name is set directly, and UpdateStatusLine is called by hand because no key event
        // runs here.
        form_->CurrentFileName = name;
        form_->UpdateStatusLine();
        QCOMPARE(form_->StatusText(), status);
        // Link is enabled exactly when text is selected.
        QCOMPARE(form_->LinkButton->isEnabled(), anchor != position);
    }

    void keysInTheEditorRefreshTheStatusLine() {
        ShowAndActivate();
        TypeIntoEditor(QStringLiteral("abc"));
        QCOMPARE(form_->StatusText(), QStringLiteral("1 lines, 1 : 4  ()"));
        // Shift+Left selects one character, so the selection starts at column 3 and Link turns on.
        QTest::keyClick(form_->RichEdit1, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(form_->StatusText(), QStringLiteral("1 lines, 1 : 3  ()"));
        QVERIFY(form_->LinkButton->isEnabled());
        // The mouse and other caret moves don't refresh it.
        form_->RichEdit1->moveCursor(QTextCursor::Start);
        QCOMPARE(form_->StatusText(), QStringLiteral("1 lines, 1 : 3  ()"));

        // Shift+Enter breaks the line as Enter does.
        form_->RichEdit1->moveCursor(QTextCursor::End);
        // Shift+Enter must give the same CR LF break that Enter gives in a new document.
        QTest::keyClick(form_->RichEdit1, Qt::Key_Return, Qt::ShiftModifier);
        TypeIntoEditor(QStringLiteral("d"));
        QCOMPARE(form_->EncodedEditorText(), QByteArray("abc\r\nd"));
        QCOMPARE(form_->StatusText(), QStringLiteral("2 lines, 2 : 2  ()"));
    }

    void pathTerms_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("extension");
        // The extension keeps the case it was typed in, but "QDX" still selects filter 1.
        QTest::newRow("index.QDX") << "index.QDX" << 1 << "QDX";
        QTest::newRow("page.htm") << "page.htm" << 2 << "htm";
        QTest::newRow("notes.txt") << "/web/notes.txt" << 3 << "txt";
        QTest::newRow("page.html") << "page.html" << 4 << "html";
        // Of the names here, only a .qdx extension maps to filter 1. page.htm_z and script.jsz
        // fall to "All files", index 4.
        QTest::newRow("page.htm_z") << "page.htm_z" << 4 << "htm_z";
        QTest::newRow("script.jsz") << "script.jsz" << 4 << "jsz";
        // A trailing dot gives an empty extension but filter 4, while a name with no dot at all
        // gets filter 2.
        QTest::newRow("ends in a dot") << "name." << 4 << "";
        QTest::newRow("no extension") << "README" << 2 << "";
        // A dot in a folder name is not taken as the file's extension.
        QTest::newRow("dot only in a folder") << "/my.dir/noext" << 2 << "";
        QTest::newRow("non-ASCII name") << "/\u00FCber/s\u00E9.txt" << 3 << "txt";
    }
    void pathTerms() {
        QFETCH(QString, name);
        QFETCH(int, filterIndex);
        QFETCH(QString, extension);
        QCOMPARE(FilterIndexForExt(name), filterIndex);
        QCOMPARE(GetExtNoDot(name), extension);
    }

    void addBackslashAppendsTheSeparatorOnce() {
        // An empty string becomes "/" alone, and a path that already ends in "/" is left
        // unchanged.
        QCOMPARE(AddBackslash(QString()), QStringLiteral("/"));
        QCOMPARE(AddBackslash(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
        QCOMPARE(AddBackslash(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
        QCOMPARE(AddBackslash(QStringLiteral("/\u00FCber")), QStringLiteral("/\u00FCber/"));
    }

    // --- Keys, start, drops ----------------------------------------------------

    void menuKeysWinOverTheEditor() {
        ShowAndActivate();
        QCOMPARE(QApplication::focusWidget(), form_->RichEdit1);
        TypeIntoEditor(QStringLiteral("abc"));
        QSignalSpy about(form_->About1, &QAction::triggered);

        // Ctrl+A triggers About through its menu key instead of selecting all text in the editor.
        QTest::keyClick(form_->RichEdit1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(about.count(), 1);
        QVERIFY(!form_->RichEdit1->textCursor().hasSelection());

        prompts_->CancelOpen();
        // Ctrl+O shows the open dialog even while the editor has focus. The dialog is cancelled.
        QTest::keyClick(form_->RichEdit1, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(prompts_->openDialogs.size(), 1);

        // A disabled item's key is used up: Del doesn't reach the editor.
        form_->RichEdit1->moveCursor(QTextCursor::Start);
        // The Delete item is disabled by hand so the test can check that its key is held back
        // rather than passed to the editor.
        form_->Delete1->setEnabled(false);
        QSignalSpy deleted(form_->Delete1, &QAction::triggered);
        QTest::keyClick(form_->RichEdit1, Qt::Key_Delete);
        QCOMPARE(EditorText(), QStringLiteral("abc"));
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(form_->StatusText(), QStringLiteral("1 lines, 1 : 1  ()"));  // the release still counts
    }

    void commandLineFileIsOpenedOnceAfterTheFirstShow() {
        const QString file = MakeFile(QStringLiteral("doc.htm"), Page);
        // Two names are given. This test checks only that the first is opened, and only once.
        NewWindow({file, Path(QStringLiteral("second.htm"))});
        // Nothing is opened before the window is first shown.
        QCOMPARE(EditorText(), QString());
        ShowAndActivate();
        QTRY_COMPARE(form_->CurrentFileName, file);
        TypeIntoEditor(QStringLiteral("!"));

        // Another activation, and a hide and show, must not open the file again: the typed "!"
        // would be lost.
        form_->FormActivate();
        form_->hide();
        form_->show();
        QTest::qWait(20);
        QVERIFY(form_->IsModified());  // not opened again
        QVERIFY(prompts_->asked.isEmpty());
    }

    void commandLineNameIsUsedAsTyped() {
        MakeFile(QStringLiteral("doc.htm"), Page);
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        NewWindow({QStringLiteral("doc.htm")});
        ShowAndActivate();
        // CurrentFileName keeps the name exactly as given, relative, and the status line shows it
        // that way.
        QTRY_COMPARE(form_->CurrentFileName, QStringLiteral("doc.htm"));
        QDir::setCurrent(before);
        QCOMPARE(form_->StatusText(), QStringLiteral("3 lines, 1 : 1  (doc.htm)"));
    }

    void missingCommandLineFileIsReported() {
        const QString missing = Path(QStringLiteral("gone.htm"));
        NewWindow({missing});
        ShowAndActivate();
        // QTRY_COMPARE polls because the file is opened after the first show, not when the window
        // is built.
        QTRY_COMPARE(prompts_->messages, QStringList{QStringLiteral("Cannot open file ") + missing});
        QCOMPARE(EditorText(), QString());
    }

    void droppedFileOpensLikeTheOpenDialog() {
        const QString file = MakeContainer(QStringLiteral("dropped.qdx"), Page);
        ShowAndActivate();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QWidget *target = form_->RichEdit1->viewport();
        const QPoint middle = target->rect().center();

        // The drag must be accepted on entry, or the drop that follows would not be delivered as
        // an open.
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());

        // The open after a drop is awaited with QTRY_COMPARE. The window title must stay
        // unchanged.
        QTRY_COMPARE(form_->CurrentFileName, file);
        QCOMPARE(EditorText(), qdx::DecodeDocument(Page));
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("qdx %1 by %2 (%3)").arg(VersionText(), AuthorText(), ReleaseDateText()));
    }

    // A dropped name that isn't UTF-8 opens neither the file whose name reads
    // the same with U+FFFD nor any other: it is refused.
    void droppedNameThatIsNotUtf8IsRefused() {
        // A file whose UTF-8 name contains U+FFFD. A lossy decoding of the dropped name would read
        // the same and open it.
        MakeContainer(QStringLiteral("caf\ufffd.qdx"), Page);
        ShowAndActivate();
        QMimeData data;
        // The URL ends in the raw byte %E9, which on its own is not valid UTF-8.
        data.setUrls({QUrl(QStringLiteral("file://") + Path("caf") + QStringLiteral("%E9.qdx"))});
        QWidget *target = form_->RichEdit1->viewport();
        const QPoint middle = target->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);

        // The refusal message shows the name with é where the raw byte stood, and no file is
        // opened.
        QTRY_COMPARE(prompts_->messages, QStringList{"Cannot open file " + Path("caf\u00e9.qdx")});
        QCOMPARE(form_->CurrentFileName, QString());
        QCOMPARE(EditorText(), QString());
    }
};

// The child process in saveIntoAFolderTheUserCantWrite runs the class named "WindowTest", so the
// class name passed here must match.
QDX_GUI_TEST(WindowTest);

#include "window_test.moc"
