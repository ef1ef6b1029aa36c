// The two batch conversions as a user meets them: which files convert, the
// names and contents of the outputs, the log in the editor, the open dialog
// before and after, cancelling each dialog, and the progress dialog.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <vector>

#include "batch_plan.h"
#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "scoped_umask.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "text_search.h"
#include "window_fixture.h"

namespace {

using namespace qdx_test;

// Titles and filter that the From and To commands give the open dialog, compared against what the
// scripted prompts recorded. OwnTitle is set in SetUpTest, so a dialog that still shows it
// afterwards proves the batch put its own state back.
const QString FromTitle = QStringLiteral("Decompress QDX format file(s)");
const QString FromFilter = QStringLiteral("QDX files|*.qdx;*.jsz;*.dlz;*.z;*.*_z");
const QString ToTitle = QStringLiteral("Convert files(s) to QDX format");
const QString OwnTitle = QStringLiteral("Open a page");

// Bytes that compress poorly, so a large container stays large.
QByteArray NoisyBytes(int count) {
    // Deterministic pseudo-random lowercase letters: the same count always gives the same bytes,
    // so a failing run can be repeated.
    QByteArray bytes(count, '\0');
    quint32 state = 12345;
    for (char &byte : bytes) {
        // Linear congruential step, wrapping modulo 2^32 through quint32 arithmetic; bits 16 and
        // up, taken modulo 26, pick a letter from 'a' to 'z'.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>('a' + (state >> 16) % 26);
    }
    return bytes;
}

// Every entry, hidden temporaries and links included.
QStringList EntriesOf(const QString &folder) {
    // Hidden and System make a leftover temporary, a FIFO or a broken link show up. QDir::Name
    // sorts case-sensitively, so the expected lists put uppercase names such as "PHOTO.GIF" before
    // lowercase ones.
    return QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Each private slot is one test. The fixture supplies form_, prompts_, dir_ and helpers such as
// Path, MakeContainer, ReadBytes and Unpacked. Answers are queued on prompts_ before a command is
// triggered, and the dialogs consume them in order.
class BatchTest : public qdx_test::WindowFixture {
    Q_OBJECT

    // Sources go in in/, outputs in out/; the open dialog's own title shows
    // whether a batch gives it back.
    void SetUpTest() override {
        // QVERIFY returns from this function on failure, so a missing in/ or out/ stops the set-up
        // before the title is set.
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("in")));
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("out")));
        form_->OpenDialog1.title = OwnTitle;
    }

    // In and Out build paths under the test folder. Out() with no name gives the out/ folder
    // itself, used both as the folder answer and for listing the outputs.
    QString In(const QString &name) const { return Path(QStringLiteral("in/") + name); }
    QString Out(const QString &name = QString()) const { return Path(QStringLiteral("out/") + name); }

    // Returns the path so a source list can be built and the file written in one expression.
    QString MakeFile(const QString &path, const QByteArray &bytes) {
        WriteBytes(path, bytes);
        return path;
    }

    // One log entry, for example Log("a", "b") gives "a ----> b\n". An expected log is these
    // entries concatenated in the order the files were chosen.
    static QString Log(const QString &source, const QString &destination) {
        return source + QStringLiteral(" ----> ") + destination + QLatin1Char('\n');
    }

    // Raw text keeps the document's own paragraph breaks; WithNewlineBreaks turns them into the
    // '\n' that Log writes, so the two compare directly.
    QString EditorText() const { return qdx::WithNewlineBreaks(form_->RichEdit1->document()->toRawText()); }

    // The Close and Find commands as buttons and menu items show them.
    QString CloseAndFind() const {
        // Builds "button/menu caption", then the Close button and menu enabled flags, then the
        // Find flags. For example, "Clear/Clear 11 11" is the state after a logged run and
        // "Close/Close 00 00" an empty editor.
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        return form_->CloseButton->text() + QLatin1Char('/') + form_->Close1->text() + QLatin1Char(' ') +
               flag(form_->CloseButton->isEnabled()) + flag(form_->Close1->isEnabled()) + QLatin1Char(' ') +
               flag(form_->FindButton->isEnabled()) + flag(form_->Find1->isEnabled());
    }

    // The log stands as the editor's whole, unmodified text, with no undo.
    void VerifyLog(const QString &expected) {
        // A log counts only if it is the whole text, leaves the document unmodified and cannot be
        // undone.
        QCOMPARE(EditorText(), expected);
        QVERIFY(!form_->IsModified());
        QVERIFY(!form_->RichEdit1->document()->isUndoAvailable());
    }

    // The open dialog has its own title, filter and single selection back.
    void VerifyDialogRestored(int filterIndex) {
        // DialogFilter and SavedDialogTitle come from the fixture: the dialog's own filter and the
        // title it remembers between uses.
        QCOMPARE(form_->OpenDialog1.title, OwnTitle);
        QCOMPARE(form_->OpenDialog1.filter, DialogFilter);
        QVERIFY(!form_->OpenDialog1.multiSelect);
        QCOMPARE(form_->OpenDialog1.filterIndex, filterIndex);
        QCOMPARE(SavedDialogTitle, OwnTitle);
    }

private slots:
    // Of the seven chosen entries only four are logged. plain.txt has no container marker,
    // missing.qdx does not exist, and empty.qdx unpacks to zero bytes, which still writes
    // empty.htm but logs nothing.
    void fromUnpacksOnlyContainersAndLogsWhatTheCodecReports() {
        const QByteArray gif = "GIF89a\x01\x00";
        const QStringList sources = {
            MakeContainer(In("page.qdx"), Page),
            MakeFile(In("plain.txt"), "no marker here"),
            MakeContainer(In("PHOTO.GIF_Z"), gif),
            MakeContainer(In("name.z"), "dotted"),
            MakeContainer(In("empty.qdx"), ""),  // unpacks to nothing: result 0
            In("missing.qdx"),
            MakeContainer(In("x.jsz"), "var x;"),
        };
        // The second argument is the filter index the scripted user leaves selected. The folder
        // answer that follows is consumed by the folder prompt after the open dialog.
        prompts_->AnswerOpen(sources, 1);
        prompts_->AnswerFolder(Out());
        form_->FromQDX1->trigger();

        // Exactly one open dialog and then one folder prompt, with no message box in between.
        QCOMPARE(prompts_->AskedKinds(), QStringList({"open", "folder"}));
        const qdx::FileDialogState shown = prompts_->openDialogs.value(0);
        QCOMPARE(shown.title, FromTitle);
        QCOMPARE(shown.filter, FromFilter);
        QCOMPARE(shown.filterIndex, 1);
        QVERIFY(shown.multiSelect);
        // The folder prompt starts in the folder of the chosen files.
        QCOMPARE(prompts_->folderStarts, QStringList({Path(QStringLiteral("in"))}));

        // Outputs by extension: .qdx gives .htm, .GIF_Z gives .GIF, .z drops its extension, and
        // .jsz gives .js.
        VerifyLog(Log(In("page.qdx"), Out("page.htm")) + Log(In("PHOTO.GIF_Z"), Out("PHOTO.GIF")) +
                  Log(In("name.z"), Out("name")) + Log(In("x.jsz"), Out("x.js")));
        // empty.htm is listed although it was never logged: the output exists even when the log
        // leaves it out.
        QCOMPARE(EntriesOf(Out()), QStringList({"PHOTO.GIF", "empty.htm", "name", "page.htm", "x.js"}));
        QCOMPARE(ReadBytes(Out("page.htm")), Page);
        QCOMPARE(ReadBytes(Out("PHOTO.GIF")), gif);
        QCOMPARE(ReadBytes(Out("name")), QByteArray("dotted"));
        QCOMPARE(ReadBytes(Out("empty.htm")), QByteArray());
        QCOMPARE(CloseAndFind(), QStringLiteral("Clear/Clear 11 11"));
        VerifyDialogRestored(1);

        // The log is never offered for saving; the next command empties it.
        prompts_->CancelOpen();
        form_->FromQDX1->trigger();
        QCOMPARE(prompts_->AskedKinds(), QStringList({"open", "folder", "open"}));
        QCOMPARE(EditorText(), QString());
    }

    // A FIFO among the chosen files is passed over at once by either command.
    void fifoInTheSelectionIsPassedOver() {
        // A FIFO with no writer would block a reader forever. The test only completes if neither
        // command opens it for reading.
        const QString fifo = In(QStringLiteral("pipe.qdx"));
        // mkfifo returns 0 on success; mode 0600 keeps the pipe private to the test user.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString page = MakeContainer(In("page.qdx"), Page);

        prompts_->AnswerOpen({fifo, page}, 1);
        prompts_->AnswerFolder(Out());
        form_->FromQDX1->trigger();
        VerifyLog(Log(page, Out("page.htm")));

        const QString plain = MakeFile(In("plain.txt"), "text");
        // Filter index 4 is the To command's default, as the dialog-state test below shows.
        prompts_->AnswerOpen({fifo, plain}, 4);
        prompts_->AnswerFolder(Out());
        form_->ToQDX1->trigger();
        // The second run's log replaces the first: only plain.txt appears, packed to plain.txt_z.
        VerifyLog(Log(plain, Out("plain.txt_z")));
        QCOMPARE(EntriesOf(Out()), QStringList({"page.htm", "plain.txt_z"}));
    }

    // page.htm and page.html both map to page.qdx; the later one in the list is written last and
    // survives. box.qdx is already a container and is skipped. gone.htm does not exist. empty.txt
    // is packed but not logged.
    void toPacksOnlyPlainFilesAndTheLaterOfTwoSourcesWins() {
        const QStringList sources = {
            MakeFile(In("page.htm"), Page),
            MakeContainer(In("box.qdx"), Page),
            MakeFile(In("page.html"), "<html>later</html>"),  // also becomes page.qdx
            MakeFile(In("readme.txt"), "read me"),
            MakeFile(In("noext"), "plain"),
            MakeFile(In("empty.txt"), ""),  // packs to result 0: no log line
            MakeFile(In("tiny.js"), "x"),
            In("gone.htm"),
        };
        // A document is opened first so that the checks below can show the batch does not touch
        // its name, Save state or status line.
        form_->OpenDocument(In("readme.txt"));
        const QString status = form_->StatusText();
        // The scripted user picks filter 2 although the dialog opens at 4, which lets
        // VerifyDialogRestored(2) show that the choice is kept.
        prompts_->AnswerOpen(sources, 2);
        prompts_->AnswerFolder(Out());
        form_->ToQDX1->trigger();

        const qdx::FileDialogState shown = prompts_->openDialogs.value(0);
        QCOMPARE(shown.title, ToTitle);
        QCOMPARE(shown.filter, DialogFilter);
        QCOMPARE(shown.filterIndex, 4);
        QVERIFY(shown.multiSelect);

        VerifyLog(Log(In("page.htm"), Out("page.qdx")) + Log(In("page.html"), Out("page.qdx")) +
                  Log(In("readme.txt"), Out("readme.txt_z")) + Log(In("noext"), Out("noext.z")) +
                  Log(In("tiny.js"), Out("tiny.jsz")));
        QCOMPARE(EntriesOf(Out()),
                 QStringList({"empty.txt_z", "noext.z", "page.qdx", "readme.txt_z", "tiny.jsz"}));
        QCOMPARE(Unpacked(Out("page.qdx")), QByteArray("<html>later</html>"));
        QCOMPARE(Unpacked(Out("readme.txt_z")), QByteArray("read me"));
        QCOMPARE(Unpacked(Out("tiny.jsz")), QByteArray("x"));
        // An empty source still yields a container, 11 bytes long, though it gets no log line.
        QCOMPARE(QFileInfo(Out("empty.txt_z")).size(), 11);
        QCOMPARE(CloseAndFind(), QStringLiteral("Clear/Clear 11 11"));
        // The user's filter choice in the batch dialog stays.
        VerifyDialogRestored(2);

        // The batch leaves the document state as the emptying left it.
        QCOMPARE(form_->CurrentFileName, In("readme.txt"));
        // Save keeps the state the open document gave it, even though the editor now holds the
        // log.
        QVERIFY(form_->SaveButton->isEnabled());
        QCOMPARE(form_->StatusText(), status);

        // Clear removes the log and gives Close its caption back.
        form_->Close1->trigger();
        QCOMPARE(EditorText(), QString());
        QCOMPARE(CloseAndFind(), QStringLiteral("Close/Close 00 00"));
    }

    // A log sets only Close and Find: Save and Preview stay as the page before
    // it left them, and Close reads "Clear" until Close itself is used, also
    // over the file opened next.
    void logLeavesSaveAndPreviewAndClearOutlastsTheNextOpen() {
        // A page is opened so that Save and Preview are enabled before the batch runs.
        form_->OpenDocument(MakeFile(In("page.htm"), Page));
        prompts_->AnswerOpen({MakeContainer(In("box.qdx"), Page)}, 1);
        prompts_->AnswerFolder(Out());
        // The click handler is called directly instead of triggering the action; the checks that
        // follow are the same.
        form_->FromQDX1Click();
        QCOMPARE(CloseAndFind(), QStringLiteral("Clear/Clear 11 11"));
        QVERIFY(form_->SaveButton->isEnabled() && form_->PreviewButton->isEnabled());

        // Opening a .txt file after the log disables Preview, as a plain-text document would, yet
        // Close still reads Clear.
        form_->OpenDocument(MakeFile(In("notes.txt"), "plain"));
        QCOMPARE(CloseAndFind(), QStringLiteral("Clear/Clear 11 11"));
        QVERIFY(form_->SaveButton->isEnabled() && !form_->PreviewButton->isEnabled());
    }

    // Every combination of command and cancel point: the open dialog itself, or the folder prompt
    // after a file was chosen.
    void cancelAtEitherDialogLeavesEditorEmptyAndDialogRestored_data() {
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("cancelAtFolder");
        QTest::newRow("From, open dialog cancelled") << true << false;
        QTest::newRow("From, folder prompt cancelled") << true << true;
        QTest::newRow("To, open dialog cancelled") << false << false;
        QTest::newRow("To, folder prompt cancelled") << false << true;
    }

    void cancelAtEitherDialogLeavesEditorEmptyAndDialogRestored() {
        QFETCH(bool, from);
        QFETCH(bool, cancelAtFolder);
        const QString page = MakeContainer(In("page.qdx"), Page);
        // Typing marks the document modified, so each command first asks whether to save it.
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("draft"));
        QVERIFY(form_->IsModified());
        // "No" discards the draft, so the editor is emptied before the open dialog appears, and a
        // cancel later leaves it empty.
        prompts_->AnswerYesNo(false);
        if (cancelAtFolder) {
            // The folder prompt is reached only after a real selection, using each command's own
            // filter index.
            prompts_->AnswerOpen({page}, from ? 1 : 4);
            prompts_->CancelFolder();
        } else {
            prompts_->CancelOpen();
        }
        // The expected prompt sequence below grows with the cancel point: "folder" is asked only
        // when the open dialog was answered.
        from ? form_->FromQDX1Click() : form_->ToQDX1Click();

        QStringList asked = {"yesno", "open"};
        if (cancelAtFolder) asked << "folder";
        QCOMPARE(prompts_->AskedKinds(), asked);
        VerifyLog(QString());
        QCOMPARE(CloseAndFind(), QStringLiteral("Close/Close 00 00"));
        VerifyDialogRestored(from ? 1 : 4);
        // Nothing is written to out/ in any of the four cases.
        QCOMPARE(EntriesOf(Out()), QStringList());
    }

    // "@" stands for the test folder and is replaced before answering. An expected folder ends in
    // "/", so the destination is the folder plus the file name with no doubled separator.
    void outputFolderIsCreatedWithParentsAndJoinedOnce_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("folder");  // under the test folder; empty: nothing converts
        QTest::newRow("missing, with parents, ending in a separator")
            << QStringLiteral("@/out/new/deeper/") << QStringLiteral("out/new/deeper/");
        // A relative answer is resolved against the folder of the chosen files, so "sub/dir"
        // becomes in/sub/dir/ and is created there.
        QTest::newRow("relative: under the chosen files' folder")
            << QStringLiteral("sub/dir") << QStringLiteral("in/sub/dir/");
        // in/page.qdx is a file, so no folder can be created beneath it. The run writes nothing
        // and logs nothing.
        QTest::newRow("can't be created: every conversion fails")
            << QStringLiteral("@/in/page.qdx/sub") << QString();
    }

    void outputFolderIsCreatedWithParentsAndJoinedOnce() {
        QFETCH(QString, answer);
        QFETCH(QString, folder);
        const QString page = MakeContainer(In("page.qdx"), Page);
        prompts_->AnswerOpen({page}, 1);
        // QString::replace changes answer in place, and the changed value is what gets passed on.
        prompts_->AnswerFolder(answer.replace(QStringLiteral("@"), dir_->path()));
        form_->FromQDX1Click();

        if (folder.isEmpty()) {
            VerifyLog(QString());
            // With nothing logged, Close keeps its own caption and stays disabled, just as in an
            // empty editor.
            QCOMPARE(CloseAndFind(), QStringLiteral("Close/&Close 00 00"));
            return;
        }
        const QString destination = Path(folder) + QStringLiteral("page.htm");
        VerifyLog(Log(page, destination));
        QCOMPARE(ReadBytes(destination), Page);
    }

    void containerIsNeverItsOwnDestination_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("its own folder") << QStringLiteral("in");
        QTest::newRow("its folder through a link") << QStringLiteral("alias");
    }

    // page.htm is written as a container. Unpacking it would produce page.htm in the same folder,
    // which is the source itself, so it must be skipped. other.qdx shows the run still continues
    // with the next file.
    void containerIsNeverItsOwnDestination() {
        QFETCH(QString, folder);
        // alias is a symbolic link to in/, so the destination folder differs by name from the
        // source's folder but is the same directory.
        QVERIFY(QFile::link(Path(QStringLiteral("in")), Path(QStringLiteral("alias"))));
        const QString page = MakeContainer(In("page.htm"), Page);
        const QString other = MakeContainer(In("other.qdx"), "other");
        const QByteArray container = ReadBytes(page);
        prompts_->AnswerOpen({page, other}, 1);
        prompts_->AnswerFolder(Path(folder));
        form_->FromQDX1Click();

        // The container's bytes are unchanged, so the run did not write over its own source.
        QCOMPARE(ReadBytes(page), container);
        // The logged destination keeps the folder as answered (through alias) and is not resolved
        // to in/.
        VerifyLog(Log(other, Path(folder) + QStringLiteral("/other.htm")));
    }

    // Before converting, the run knows every chosen file it converts: an output
    // that would be one of them is skipped, so no chosen file is lost; any
    // other file at an output's name is replaced.
    void aRunNeverReplacesAFileItConverts() {
        // One file as a case lists it: its name, its text, and whether it is written and read back
        // as a container.
        struct File {
            const char *name;
            QByteArray text;
            bool packed;
        };
        const struct {
            const char *what;
            bool from;
            // Each case writes its files into its own folder, run1, run2 and so on, so earlier
            // cases leave nothing behind that a later one could meet.
            std::vector<File> chosen;  // in this order; the outputs go beside them
            QStringList logged;        // source and destination names, in turn
            std::vector<File> after;   // every file of the folder afterwards
        } cases[] = {
            {"From: x.qdx would unpack onto the chosen container x.htm",
             true,
             {{"x.qdx", "from x.qdx", true}, {"x.htm", "<p>x</p>", true}},
             {},
             {{"x.htm", "<p>x</p>", true}, {"x.qdx", "from x.qdx", true}}},
            {"To: page.htm would pack onto the chosen plain file page.qdx",
             false,
             {{"page.htm", Page, false}, {"page.qdx", "plain, not packed", false}},
             {"page.qdx", "page.qdx_z"},
             {{"page.htm", Page, false},
              {"page.qdx", "plain, not packed", false},
              {"page.qdx_z", "plain, not packed", true}}},
            {"To: an old container page.qdx, not converted, is refreshed",
             false,
             {{"page.htm", Page, false}, {"page.qdx", "old", true}},
             {"page.htm", "page.qdx"},
             {{"page.htm", Page, false}, {"page.qdx", Page, true}}},
        };
        // The loop counter numbers the folders from 1.
        int run = 0;
        for (const auto &c : cases) {
            const QString folder = Path(QStringLiteral("run%1").arg(++run));
            QVERIFY(QDir().mkpath(folder));
            const auto pathOf = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
            QStringList chosen;
            for (const File &file : c.chosen) {
                const QString path = pathOf(QString::fromLatin1(file.name));
                // Packed files are written as containers of their text, plain ones as the bytes
                // themselves. The chosen list keeps the order of the case.
                chosen << (file.packed ? MakeContainer(path, file.text) : MakeFile(path, file.text));
            }
            prompts_->AnswerOpen(chosen, c.from ? 1 : 4);
            prompts_->AnswerFolder(folder);
            c.from ? form_->FromQDX1Click() : form_->ToQDX1Click();

            QString log;
            // logged holds names in pairs; each pair becomes one log entry joined to the case
            // folder. For example, {"page.qdx", "page.qdx_z"} gives one entry.
            for (int i = 0; i + 1 < c.logged.size(); i += 2)
                log += Log(pathOf(c.logged[i]), pathOf(c.logged[i + 1]));
            QCOMPARE(EditorText(), log);
            QStringList names;
            for (const File &file : c.after) {
                const QString path = pathOf(QString::fromLatin1(file.name));
                // Packed files are compared after unpacking. c.what names the failing case in the
                // message.
                QVERIFY2((file.packed ? Unpacked(path) : ReadBytes(path)) == file.text, c.what);
                names << QString::fromLatin1(file.name);
            }
            // after lists files in name order so it matches the sorted listing, which also shows
            // that no extra file was left behind.
            QCOMPARE(EntriesOf(folder), names);
        }
    }

    // An output is written whole before it takes the destination's name: a
    // conversion that fails leaves whatever was there, and no partial file.
    void aFailedConversionLeavesWhatWasThere_data() {
        // Each row names the command, whether the source is truncated, the file already at the
        // output's name (a null array means none), and a size limit on written files.
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("cut");  // the container ends halfway
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<int>("sizeLimit");  // no file may grow past it; 0: none
        QTest::newRow("From, cut short, nothing there") << true << true << QByteArray() << 0;
        QTest::newRow("From, cut short, over an old file") << true << true << QByteArray("old") << 0;
        QTest::newRow("From, the disk fills up, over an old file")
            << true << false << QByteArray("old") << 16;
        QTest::newRow("To, the disk fills up, over an old file") << false << false << QByteArray("old") << 16;
    }

    void aFailedConversionLeavesWhatWasThere() {
        QFETCH(bool, from);
        QFETCH(bool, cut);
        QFETCH(QByteArray, existing);
        QFETCH(int, sizeLimit);
        const QString source = from ? MakeContainer(In("page.qdx"), Page) : MakeFile(In("page.htm"), Page);
        // Keeping only the first 20 bytes turns a valid container into one whose stream ends
        // early.
        if (cut) WriteBytes(source, ReadBytes(source).left(20));
        const QString name = from ? QStringLiteral("page.htm") : QStringLiteral("page.qdx");
        // isNull separates "no file" (QByteArray()) from an existing file. QByteArray("old") is
        // not null, so that file is created.
        if (!existing.isNull()) MakeFile(Out(name), existing);
        prompts_->AnswerOpen({source}, from ? 1 : 4);
        prompts_->AnswerFolder(Out());
        {
            // The limit stays in force only while the conversion runs. With a limit of 16, any
            // output larger than 16 bytes cannot be written.
            FileSizeLimit limit(sizeLimit > 0 ? rlim_t(sizeLimit) : RLIM_INFINITY);
            from ? form_->FromQDX1Click() : form_->ToQDX1Click();
        }

        VerifyLog(QString());
        // The listing includes hidden files, so an abandoned temporary would make this comparison
        // fail.
        QCOMPARE(EntriesOf(Out()), existing.isNull() ? QStringList() : QStringList{name});
        if (!existing.isNull()) QCOMPARE(ReadBytes(Out(name)), existing);
    }

    // A link someone left at an output's name is replaced by the output; the
    // file it leads to, or would create, is never written.
    void aLinkAtTheDestinationIsReplacedNotWrittenThrough_data() {
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("victimExists");
        QTest::newRow("From, link to a file") << true << true;
        QTest::newRow("To, link to a file") << false << true;
        QTest::newRow("To, dangling link") << false << false;
    }

    void aLinkAtTheDestinationIsReplacedNotWrittenThrough() {
        QFETCH(bool, from);
        QFETCH(bool, victimExists);
        const QString victim = Path(QStringLiteral("victim.txt"));
        if (victimExists) MakeFile(victim, "mine");
        const QString source = from ? MakeContainer(In("page.qdx"), Page) : MakeFile(In("page.htm"), Page);
        const QString destination = Out(from ? QStringLiteral("page.htm") : QStringLiteral("page.qdx"));
        // The link's target is relative to out/, so it points at victim.txt in the test folder. In
        // the dangling row that file does not exist yet.
        QVERIFY(QFile::link(QStringLiteral("../victim.txt"), destination));
        prompts_->AnswerOpen({source}, from ? 1 : 4);
        prompts_->AnswerFolder(Out());
        from ? form_->FromQDX1Click() : form_->ToQDX1Click();

        VerifyLog(Log(source, destination));
        // The destination is now a regular file holding the output, not the link.
        QVERIFY(!QFileInfo(destination).isSymLink());
        QCOMPARE(from ? ReadBytes(destination) : Unpacked(destination), Page);
        // In the dangling row, victim.txt must still be absent. The comparison expects ReadBytes
        // to return "<missing>" for a file that does not exist.
        QCOMPARE(ReadBytes(victim), victimExists ? QByteArray("mine") : QByteArray("<missing>"));
    }

    // A replaced output keeps the permission bits of the file it replaces, a
    // new one gets what the umask allows, and a file marked read-only is not
    // replaced: that conversion fails, also for root.
    void outputsKeepPermissionsAndReadOnlyFilesStay() {
        // With umask 022, a new file made with mode 0666 gets 0644, the value checked for new.qdx
        // below.
        const qdx_support::ScopedUmask umask(022);
        const QStringList sources = {MakeFile(In("locked.htm"), Page), MakeFile(In("private.htm"), Page),
                                     MakeFile(In("new.htm"), Page)};
        MakeFile(Out("locked.qdx"), "old");
        // ReadOnlyForAll gives mode 0444, which the conversion must leave in place together with
        // the old contents.
        QVERIFY(QFile::setPermissions(Out("locked.qdx"), ReadOnlyForAll));
        MakeFile(Out("private.qdx"), "old");
        QVERIFY(QFile::setPermissions(Out("private.qdx"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        prompts_->AnswerOpen(sources, 4);
        prompts_->AnswerFolder(Out());
        form_->ToQDX1Click();

        // locked.htm is missing from the log because its conversion failed, while the other two
        // still ran.
        VerifyLog(Log(sources[1], Out("private.qdx")) + Log(sources[2], Out("new.qdx")));
        QCOMPARE(EntriesOf(Out()), QStringList({"locked.qdx", "new.qdx", "private.qdx"}));
        QCOMPARE(ReadBytes(Out("locked.qdx")), QByteArray("old"));
        QCOMPARE(ModeOf(Out("locked.qdx")), 0444u);
        QCOMPARE(Unpacked(Out("private.qdx")), Page);
        // The replaced output keeps the owner-only 0600 of the file it replaced instead of taking
        // the umask's 0644.
        QCOMPARE(ModeOf(Out("private.qdx")), 0600u);
        QCOMPARE(Unpacked(Out("new.qdx")), Page);
        QCOMPARE(ModeOf(Out("new.qdx")), 0644u);
    }

    // These rows call BatchDestination directly, with no window and no files on disk, so the paths
    // need not exist.
    void destinationJoinsFolderAndNameOnce_data() {
        QTest::addColumn<bool>("from");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        // The root folder already ends in "/", so joining gives "/page.htm" and not "//page.htm".
        QTest::newRow("root folder") << true << "/"
                                     << "/in/page.qdx"
                                     << "/page.htm";
        // A folder with no trailing separator gets one, and .html maps to .qdx.
        QTest::newRow("folder without separator") << false << "/out"
                                                  << "/in/a.html"
                                                  << "/out/a.qdx";
        QTest::newRow("trailing dot dropped") << true << "/out/"
                                              << "/in/name.z"
                                              << "/out/name";
        // The dot in "o.d" belongs to the folder, not the file: "noext" has no extension and so
        // gets ".z".
        QTest::newRow("dotted folder, plain name") << false << "/o.d"
                                                   << "/in/noext"
                                                   << "/o.d/noext.z";
    }

    void destinationJoinsFolderAndNameOnce() {
        QFETCH(bool, from);
        QFETCH(QString, folder);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        const auto direction = from ? qdx::BatchDirection::FromContainer : qdx::BatchDirection::ToContainer;
        // The string conversions round-trip through std::string, the type BatchDestination takes
        // and returns.
        QCOMPARE(QString::fromStdString(
                     qdx::BatchDestination(direction, folder.toStdString(), source.toStdString())),
                 destination);
    }

    void largeContainerIsUnpackedWholeButNotLogged() {
        // The header's size field keeps 70000 mod 65536 = 4464, which does not match the unpacked
        // size. The file is still written whole, but it is not logged, and Close stays as it was.
        const QByteArray big = NoisyBytes(70000);  // the header keeps 70000 mod 65536
        const QString source = MakeContainer(In("big.qdx"), big);
        prompts_->AnswerOpen({source}, 1);
        prompts_->AnswerFolder(Out());
        form_->FromQDX1Click();

        VerifyLog(QString());
        QCOMPARE(ReadBytes(Out("big.htm")), big);
        QCOMPARE(CloseAndFind(), QStringLiteral("Close/&Close 00 00"));
    }

    // A run that outlasts the progress delay shows a window-modal progress
    // dialog with the count; cancelling it stops before the next file, and
    // what was converted stays converted and logged.
    void cancelInProgressDialogKeepsWhatWasConverted() {
        // Five containers give a run long enough for the progress dialog to be shown and cancelled
        // part-way through.
        QStringList sources;
        for (int i = 1; i <= 5; ++i) sources << MakeContainer(In(QStringLiteral("p%1.qdx").arg(i)), Page);
        prompts_->AnswerOpen(sources, 1);
        prompts_->AnswerFolder(Out());

        bool stalled = false;
        int doneAtCancel = -1;
        QString label;
        Qt::WindowModality modality = Qt::NonModal;
        // A zero-interval timer fires whenever the event loop runs, including inside the batch's
        // own progress processing, so the lambda can act while the run is still going.
        QTimer watcher;
        watcher.setInterval(0);
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *progress = form_->findChild<QProgressDialog *>();
            if (!progress) return;
            // The first time the dialog exists, the lambda sleeps 1.2 s so the run passes the
            // dialog's delay. The next visits find it shown and cancel it.
            if (!stalled) {
                QThread::msleep(1200);  // the run now takes longer than the delay
                stalled = true;
                return;
            }
            if (!progress->isVisible()) return;
            // The dialog's value at cancel is taken as the number of files already converted, and
            // the label and log checks below rely on it.
            doneAtCancel = progress->value();
            label = progress->labelText();
            modality = progress->windowModality();
            progress->cancel();
            // Stopping here means cancel is sent only once.
            watcher.stop();
        });
        watcher.start();
        form_->FromQDX1Click();
        watcher.stop();

        // At least one file must have been done and at least one must be left, so the cancel
        // really cut the run short.
        QVERIFY2(doneAtCancel >= 1 && doneAtCancel < 5, "the progress dialog was never shown");
        QCOMPARE(label, QStringLiteral("Converting file %1 of 5").arg(doneAtCancel));
        QCOMPARE(modality, Qt::WindowModal);
        QString log;
        QStringList outputs;
        // Only the first doneAtCancel sources appear in the log and in out/, in order, and no file
        // after them was started.
        for (int i = 1; i <= doneAtCancel; ++i) {
            const QString name = QStringLiteral("p%1.htm").arg(i);
            log += Log(sources.at(i - 1), Out(name));
            outputs << name;
        }
        VerifyLog(log);
        QCOMPARE(EntriesOf(Out()), outputs);
        QCOMPARE(CloseAndFind(), QStringLiteral("Clear/Clear 11 11"));
        // After the run no progress dialog remains as a child of the window.
        QCOMPARE(form_->findChild<QProgressDialog *>(), nullptr);
        VerifyDialogRestored(1);
    }
};

QDX_GUI_TEST(BatchTest);

#include "batch_test.moc"
