// The settings file as the window reads it at start and writes it at close,
// the recent files behind the Reopen submenu, and how Windows colours show.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <thread>

#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "qt_files.h"
#include "settings_file.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "window_fixture.h"
#include "windows_colour.h"

namespace {

using namespace qdx_test;

// The editor section a close writes when no font was changed, compared byte for byte below. Its
// fontcolor -2147483640 is 0x80000008 as a signed int, which windowsColours maps to the palette's
// window text, so the default font takes the system text colour.
const QByteArray DefaultEditorSection =
    "[editor]\n"
    "fontname=MS Sans Serif\n"
    "fontsize=9\n"
    "fontcolor=-2147483640\n"
    "fontstyle.bold=0\n"
    "fontstyle.italic=0\n"
    "fontstyle.underline=0\n"
    "fontstyle.strikeout=0\n";

}  // namespace

// The fixture is told not to build a window, so each test can write Ini() first and then call
// StartWindow; the window reads the settings file only when it is made.
class SettingsWindowTest : public qdx_test::WindowFixture {
    Q_OBJECT

public:
    // Each test writes the settings file its window starts from.
    SettingsWindowTest() : WindowFixture(FirstWindow::MadeByTheTest) {}

private:
    // Builds the window on the fixture's prompts and waits until it is exposed. A failing QVERIFY
    // here returns only from this helper, and the calling test goes on.
    void StartWindow() {
        form_ = MakeWindow(prompts_.get());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    // OpenDocument needs a real file, so this writes a small page whose body is the name and
    // returns the full path that tests pass to OpenDocument and compare with the Reopen names.
    QString MakeFile(const QString &name) {
        WriteBytes(Path(name), "<html><body>" + name.toUtf8() + "</body></html>\r\n");
        return Path(name);
    }

    // Sets the window's outer bounds.
    static void PlaceWindow(TForm1 *form, const QRect &outer) {
        // resize() takes the inner size, so the frame's extra width and height are taken off
        // first. For example, outer 500x400 with a frame of 2x30 resizes to 498x370, giving a
        // frame geometry of exactly 500x400.
        const QSize frame = form->frameGeometry().size() - form->size();
        form->move(outer.topLeft());
        form->resize(outer.size() - frame);
        // The window system applies the move and resize later, so the check retries until the
        // frame matches.
        QTRY_COMPARE(form->frameGeometry(), outer);
    }

    // Captions are the menu text, where an "&" appears doubled; ReopenNames reads each action's
    // data, which holds the name exactly as stored.
    static QStringList ReopenCaptions(const TForm1 &form) {
        QStringList captions;
        for (const QAction *item : form.Reopen1->actions()) captions << item->text();
        return captions;
    }

    static QStringList ReopenNames(const TForm1 &form) {
        QStringList names;
        for (const QAction *item : form.Reopen1->actions()) names << item->data().toString();
        return names;
    }

private slots:
    // --- Reading at start ------------------------------------------------------

    void firstStartWithoutASettingsFile() {
        StartWindow();
        // With no settings file, the window starts at (1, 1) with outer size 637x545.
        QCOMPARE(form_->frameGeometry().topLeft(), QPoint(1, 1));
        QCOMPARE(form_->frameGeometry().size(), QSize(637, 545));
        QVERIFY(!form_->isMaximized());
        QCOMPARE(Describe(form_->EditorFont()), QStringLiteral("MS Sans Serif 9pt colour -2147483640"));
        QCOMPARE(Describe(form_->FontDialog1), Describe(form_->EditorFont()));
        QCOMPARE(form_->RichEdit1->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form_->RichEdit1->font().pointSize(), 9);
        // The default colour is a system colour, so the editor's text colour must equal the
        // application palette's Text.
        QCOMPARE(form_->RichEdit1->palette().color(QPalette::Text),
                 QApplication::palette(form_->RichEdit1).color(QPalette::Text));
        QVERIFY(!form_->Reopen1->isEnabled());
        QVERIFY(form_->Reopen1->actions().isEmpty());
        // Starting alone writes nothing; the file appears only when the window closes.
        QVERIFY(!QFile::exists(Ini()));
    }

    // Mixed case, blanks, hexadecimal, a word where a number belongs, keys of
    // any name under Files and an empty entry; the close then writes what
    // changed in the program's own form and keeps the rest as it was.
    void handWrittenFileIsReadAndWrittenBack() {
        // The three names differ only in their letters, so the Reopen order below shows how the
        // list is sorted.
        const QString a = Path(QStringLiteral("a.htm")), b = Path(QStringLiteral("B.htm")),
                      c = Path(QStringLiteral("c.htm"));
        WriteBytes(Ini(),
                   "[WINDOW]\r\n"
                   "LEFT = 30\r\n"
                   "top=$28\r\n"
                   "Width=100\r\n"
                   "Height=100\r\n"
                   "[Editor]\r\n"
                   "FontName=Courier New\r\n"
                   "fontsize=big\r\n"
                   "fontcolor=$FF\r\n"
                   "fontstyle.italic=2\r\n"
                   "FontStyle.Bold=yes\r\n"
                   "[files]\r\n"
                   "c=" +
                       c.toUtf8() +
                       "\r\n"
                       "a=" +
                       a.toUtf8() +
                       "\r\n"
                       "3=\r\n"
                       "b=" +
                       b.toUtf8() + "\r\n");
        StartWindow();

        // "top=$28" is read as hexadecimal, 0x28 = 40, and "LEFT = 30" is found despite the case
        // and blanks.
        QCOMPARE(form_->frameGeometry().topLeft(), QPoint(30, 40));
        // The stored 100x100 is not kept; the window ends up 410x280, and the close writes those
        // numbers back.
        QTRY_COMPARE(form_->frameGeometry().size(), QSize(410, 280));
        // "fontsize=big" is not a number, so the size stays 9; "$FF" gives 255, which is red;
        // italic=2 counts as set, and "Bold=yes" as not set.
        QCOMPARE(Describe(form_->EditorFont()), QStringLiteral("Courier New 9pt colour 255 italic"));
        QCOMPARE(Describe(form_->FontDialog1), Describe(form_->EditorFont()));
        QCOMPARE(form_->RichEdit1->font().family(), QStringLiteral("Courier New"));
        QVERIFY(form_->RichEdit1->font().italic() && !form_->RichEdit1->font().bold());
        QCOMPARE(form_->RichEdit1->palette().color(QPalette::Text), QColor(255, 0, 0));
        QVERIFY(form_->Reopen1->isEnabled());
        // Keys c, a, 3 and b are read by value, not key. The empty "3=" entry is dropped, and a,
        // B, c come out in case-insensitive order, because a case-sensitive order would put
        // "B.htm" before "a.htm".
        QCOMPARE(ReopenNames(*form_), (QStringList{a, b, c}));

        form_->close();
        // Unchanged lines such as "LEFT = 30" stay as written; changed ones are rewritten in the
        // program's own spelling ("Top=40"). Max and the missing style keys are added, the "\r\n"
        // endings are kept, and Files is rebuilt with keys 0, 1, 2.
        QCOMPARE(ReadBytes(Ini()),
                 "[WINDOW]\r\n"
                 "LEFT = 30\r\n"
                 "Top=40\r\n"
                 "Width=410\r\n"
                 "Height=280\r\n"
                 "Max=0\r\n"
                 "[Editor]\r\n"
                 "FontName=Courier New\r\n"
                 "fontsize=9\r\n"
                 "fontcolor=255\r\n"
                 "fontstyle.italic=1\r\n"
                 "fontstyle.bold=0\r\n"
                 "fontstyle.underline=0\r\n"
                 "fontstyle.strikeout=0\r\n"
                 "\r\n\r\n"
                 "[Files]\r\n"
                 "0=" +
                     a.toUtf8() +
                     "\r\n"
                     "1=" +
                     b.toUtf8() +
                     "\r\n"
                     "2=" +
                     c.toUtf8() + "\r\n");
    }

    // A size larger than the whole desktop is reduced to it; a position is
    // used as read, however far off screen, while the window's far edge is
    // still a number. The close writes back what the window was.
    void placementTheDesktopCanHold_data() {
        QTest::addColumn<QRect>("stored");  // as the file gives it
        QTest::addColumn<QRect>("outer");
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        // An INT_MAX width and height are cut down to the desktop's virtual size, with the
        // position kept.
        QTest::newRow("the largest size") << QRect(5, 6, INT_MAX, INT_MAX) << QRect(QPoint(5, 6), desktop);
        QTest::newRow("a pixel larger than the desktop")
            << QRect(QPoint(5, 6), desktop + QSize(1, 1)) << QRect(QPoint(5, 6), desktop);
        QTest::newRow("the desktop's own size")
            << QRect(QPoint(5, 6), desktop) << QRect(QPoint(5, 6), desktop);
        QTest::newRow("far off screen") << QRect(100000, 200000, 500, 400) << QRect(100000, 200000, 500, 400);
        // Left INT_MAX plus width 500 has no int value, so the window is moved back until its
        // right edge is INT_MAX: left = INT_MAX - 500, and top = INT_MAX - 400 the same way.
        QTest::newRow("the largest position")
            << QRect(INT_MAX, INT_MAX, 500, 400) << QRect(INT_MAX - 500, INT_MAX - 400, 500, 400);
    }
    void placementTheDesktopCanHold() {
        QFETCH(QRect, stored);
        QFETCH(QRect, outer);
        // Builds the [window] section with "\n" endings, both for what is stored and for the
        // expected start of what the close writes back.
        const auto section = [](const QRect &r) {
            return QStringLiteral("[window]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
                .arg(r.left())
                .arg(r.top())
                .arg(r.width())
                .arg(r.height())
                .toUtf8();
        };
        WriteBytes(Ini(), section(stored));
        StartWindow();
        QTRY_COMPARE(form_->frameGeometry(), outer);
        form_->close();
        // The close writes the bounds actually used, in the same key spelling, followed by Max=0.
        QVERIFY(ReadBytes(Ini()).startsWith(section(outer) + "Max=0\n"));
    }

    // No font has such a size: the editor shows the default, and the file
    // keeps the value it had.
    void fontSizeOfZeroOrLessShowsTheDefault_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("0") << QByteArray("0");
        QTest::newRow("-3") << QByteArray("-3");
        // INT_MIN still parses through toInt, so the file round-trips the exact text.
        QTest::newRow("the smallest number") << QByteArray("-2147483648");
    }
    void fontSizeOfZeroOrLessShowsTheDefault() {
        QFETCH(QByteArray, stored);
        WriteBytes(Ini(), "[editor]\nfontsize=" + stored + "\n");
        StartWindow();
        // The editor falls back to 9pt, but EditorFont keeps the stored number, and the close
        // writes that number unchanged.
        QCOMPARE(form_->RichEdit1->font().pointSize(), 9);
        QCOMPARE(form_->EditorFont().points, stored.toInt());
        form_->close();
        QVERIFY(ReadBytes(Ini()).contains("\nfontsize=" + stored + "\n"));
    }

    // --- Writing at close --------------------------------------------------------

    void closeWritesPlacementAndFont_data() {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("normal") << false;
        // A minimized window is not saved with its minimized bounds; the close writes the normal
        // bounds it would return to.
        QTest::newRow("minimized: the bounds it returns to") << true;
    }

    void closeWritesPlacementAndFont() {
        QFETCH(bool, minimized);
        StartWindow();
        PlaceWindow(form_.get(), QRect(50, 60, 500, 400));
        if (minimized) {
            form_->showMinimized();
            QTRY_VERIFY(form_->isMinimized());
        }
        form_->close();
        // A file written from nothing uses "\n" endings, and two blank lines come before the
        // editor section. There is no Files section because nothing was opened.
        QCOMPARE(ReadBytes(Ini()),
                 "[window]\n"
                 "Left=50\n"
                 "Top=60\n"
                 "Width=500\n"
                 "Height=400\n"
                 "Max=0\n"
                 "\n\n" +
                     DefaultEditorSection);
    }

    void maximizedCloseKeepsTheNormalPlacement() {
        WriteBytes(Ini(), "[window]\nLeft=20\nTop=30\nWidth=500\nHeight=400\nMax=0\n");
        StartWindow();
        // The stored bounds are used as given, since 500x400 is accepted here without change.
        QCOMPARE(form_->frameGeometry(), QRect(20, 30, 500, 400));
        form_->showMaximized();
        QTRY_VERIFY(form_->isMaximized());
        form_->close();
        // A maximized close writes the earlier normal bounds together with Max=1, not the
        // maximized size.
        QCOMPARE(ReadBytes(Ini()),
                 "[window]\n"
                 "Left=20\n"
                 "Top=30\n"
                 "Width=500\n"
                 "Height=400\n"
                 "Max=1\n"
                 "\n\n" +
                     DefaultEditorSection);

        // The next start shows it maximized, returning to the stored bounds.
        form_.reset();
        StartWindow();
        // Max=1 makes the next start maximized, while showNormal goes back to the stored bounds.
        QVERIFY(form_->isMaximized());
        form_->showNormal();
        QTRY_VERIFY(!form_->isMaximized());
        QTRY_COMPARE(form_->frameGeometry(), QRect(20, 30, 500, 400));
    }

    void maximizedCloseWithoutEarlierPlacementWritesMaxAlone() {
        StartWindow();
        form_->showMaximized();
        QTRY_VERIFY(form_->isMaximized());
        form_->close();
        // Without bounds read from the file or set during the run, only Max=1 goes into [window].
        QCOMPARE(ReadBytes(Ini()), "[window]\nMax=1\n\n\n" + DefaultEditorSection);
    }

    void fontChangedDuringTheRunIsWritten() {
        StartWindow();
        qdx::FontRecord font;
        font.family = QStringLiteral("DejaVu Sans Mono");
        font.points = 14;
        // Windows colours store red in the low byte, so 0x00FF0000 is blue (0, 0, 255) and is
        // written as the decimal 16711680.
        font.colour = 0x00FF0000;
        font.bold = font.underline = font.strikeOut = true;
        form_->SetEditorFont(font);
        QCOMPARE(form_->RichEdit1->palette().color(QPalette::Text), QColor(0, 0, 255));
        form_->close();
        QVERIFY(
            ReadBytes(Ini()).endsWith("[editor]\n"
                                      "fontname=DejaVu Sans Mono\n"
                                      "fontsize=14\n"
                                      "fontcolor=16711680\n"
                                      "fontstyle.bold=1\n"
                                      "fontstyle.italic=0\n"
                                      "fontstyle.underline=1\n"
                                      "fontstyle.strikeout=1\n"));
    }

    void unwritableSettingsFileEndsTheCloseSilently() {
        // Making a folder at the settings path makes the write fail; the close must not ask
        // anything, and the folder must stay.
        QVERIFY(QDir().mkpath(Ini()));  // a folder where the file belongs
        StartWindow();
        form_->OpenDocument(MakeFile(QStringLiteral("page.htm")));
        form_->close();
        QVERIFY(prompts_->asked.isEmpty());
        QVERIFY(QFileInfo(Ini()).isDir());
    }

    // --- Recent files --------------------------------------------------------------

    // Alphabetical, not by time: the four opened last are not written.
    void twentyOpenedFilesAllListedFirstSixteenWritten() {
        StartWindow();
        QStringList names;
        // Filling from 19 down with prepend leaves the names in ascending order, f00 to f19, and
        // each is opened in that order.
        for (int i = 19; i >= 0; --i)
            names.prepend(MakeFile(QStringLiteral("f%1.htm").arg(i, 2, 10, QLatin1Char('0'))));
        for (const QString &name : names) form_->OpenDocument(name);
        QCOMPARE(form_->RecentFiles.Count(), 20);
        QCOMPARE(ReopenNames(*form_), names);

        form_->close();
        QByteArray expected = "[Files]\n";
        for (int k = 0; k < 16; ++k) expected += QByteArray::number(k) + '=' + names.at(k).toUtf8() + '\n';
        // Only 16 are written, taken in name order, so f00 to f15 are stored and f16 to f19,
        // opened last, are not.
        QVERIFY(ReadBytes(Ini()).endsWith("\n\n\n" + expected));
    }

    // Two copies of the program on one settings file: each close merges what
    // the other stored.
    void closeMergesAnotherCopysRecentFiles() {
        const QString a = MakeFile(QStringLiteral("a.htm")), b = MakeFile(QStringLiteral("b.htm")),
                      c = MakeFile(QStringLiteral("c.htm"));
        qdx_test::ScriptedPrompts otherPrompts;
        StartWindow();
        // Both windows use the same Ini(); the second gets its own prompts so the two keep
        // separate records of what they asked.
        std::unique_ptr<TForm1> other = MakeWindow(&otherPrompts);
        form_->OpenDocument(c);
        other->OpenDocument(a);
        other->OpenDocument(b);

        form_->close();
        // The first close finds no stored list, so it writes only its own c.
        QVERIFY(ReadBytes(Ini()).endsWith("[Files]\n0=" + c.toUtf8() + "\n"));
        other->close();
        // The second close reads the c just stored, merges it with its own a and b, and writes all
        // three in name order.
        QVERIFY(ReadBytes(Ini()).endsWith("[Files]\n0=" + a.toUtf8() + "\n1=" + b.toUtf8() +
                                          "\n2=" + c.toUtf8() + "\n"));
        QCOMPARE(ReopenNames(*other), (QStringList{a, b}));  // the menu shows this run's list
    }

    void noFileOpenedAndNoneStoredWritesNoFilesSection() {
        // An unknown section is kept at the top, and with no recent files there is nothing for a
        // Files header.
        WriteBytes(Ini(), "[Other]\nkept=yes\n");
        StartWindow();
        form_->close();
        const QByteArray written = ReadBytes(Ini());
        QVERIFY(written.startsWith("[Other]\nkept=yes\n"));
        QVERIFY(!written.contains("[Files]"));
    }

    // An "&" is shown as itself, and the name reopened exactly as stored.
    void reopenItemShowsAndOpensTheNameAsStored() {
        StartWindow();
        const QString file = MakeFile(QStringLiteral("R&D notes.htm"));
        form_->OpenDocument(file);
        // A lone "&" would become a shortcut marker, so the caption doubles it while the data
        // keeps the name unchanged.
        QCOMPARE(ReopenCaptions(*form_), QStringList{QString(file).replace("&", "&&")});
        QCOMPARE(ReopenNames(*form_), QStringList{file});

        form_->CloseBitBtnClick();
        form_->Reopen1->actions().constFirst()->trigger();
        QCOMPARE(form_->CurrentFileName, file);
        // Reopening adds the same name again, and the menu is rebuilt with still one item.
        QCOMPARE(form_->Reopen1->actions().size(), 1);  // rebuilt, the old item gone
    }

    void sameNameInOtherLetterCaseAddsNothing() {
        StartWindow();
        const QString first = MakeFile(QStringLiteral("Index.htm"));
        const QString second = MakeFile(QStringLiteral("INDEX.HTM"));
        form_->OpenDocument(first);
        form_->OpenDocument(second);
        QCOMPARE(form_->CurrentFileName, second);
        // INDEX.HTM opens and becomes current, but the list sees the same name and keeps the first
        // spelling.
        QCOMPARE(ReopenNames(*form_), QStringList{first});
    }

    void reopeningAMissingFileKeepsItsName() {
        const QString gone = Path(QStringLiteral("gone.htm"));
        WriteBytes(Ini(), "[Files]\n0=" + gone.toUtf8() + "\n");
        StartWindow();
        QCOMPARE(ReopenNames(*form_), QStringList{gone});
        form_->Reopen1->actions().constFirst()->trigger();
        // A missing file is reported with one message, and its name stays in the menu and in the
        // file written at close.
        QCOMPARE(prompts_->messages.size(), 1);
        QCOMPARE(ReopenNames(*form_), QStringList{gone});
        form_->close();
        QVERIFY(ReadBytes(Ini()).endsWith("[Files]\n0=" + gone.toUtf8() + "\n"));
    }

    // Such a name would write lines of its own into the settings file: it
    // opens, but is not remembered.
    void nameWithLineBreaksIsNotRemembered() {
        const QString kept = MakeFile(QStringLiteral("kept.htm"));
        // The file name holds its own "[window]" and "Max=1" lines; if it were stored, those lines
        // would land in the settings file.
        const QString injecting = MakeFile(QStringLiteral("x\n[window]\nMax=1\n.htm"));
        WriteBytes(Ini(), "[Files]\n0=" + kept.toUtf8() + "\n");
        StartWindow();
        form_->OpenDocument(injecting);
        QCOMPARE(form_->CurrentFileName, injecting);
        QCOMPARE(ReopenNames(*form_), QStringList{kept});
        form_->close();
        const QByteArray written = ReadBytes(Ini());
        // Max stays 0, so no line from the name got into the [window] section.
        QVERIFY(written.contains("Max=0\n"));
        QVERIFY(!written.contains("Max=1"));
        QVERIFY(written.endsWith("[Files]\n0=" + kept.toUtf8() + "\n"));
    }

    // The close keeps what it doesn't rebuild: comments and lines without "="
    // outside the Files section, and values it only reads.
    void closeKeepsWhatTheProgramDoesNotWrite() {
        // The last line ends in the single byte 0xE9, which is not valid UTF-8, and it must be
        // written back unchanged.
        const QByteArray kept =
            "; written by hand\n"
            "[window]\n"
            "; where the window was\n"
            "Left=1\n"
            "a line without an equals sign\n"
            "[editor]\n"
            "# the font\n"
            "fontname=MS Sans Serif\n"
            "[mine]\n"
            "colour=caf\xe9\n";
        // The comment inside Files goes with the rebuilt section, so only the numbered entry is
        // expected there.
        WriteBytes(Ini(),
                   kept + "[Files]\n; dropped with the section\n0=" + Path("gone.htm").toUtf8() + "\n");
        StartWindow();
        form_->close();
        const QByteArray written = ReadBytes(Ini());
        // Each line is looked for on its own, because the close may add keys such as Max between
        // them.
        for (const QByteArray &line : kept.split('\n'))
            QVERIFY2(written.contains(line + '\n'), line.constData());
        QVERIFY(written.endsWith("[Files]\n0=" + Path("gone.htm").toUtf8() + "\n"));
    }

    // A name stored in another encoding is not a name Qt can open: the menu
    // shows it readably, a click refuses it rather than open the file Qt's
    // reading of it names, and the close writes its bytes back unchanged.
    void nameThatIsNotUtf8IsRefusedAndKeptByteForByte() {
        // The stored name ends with the raw byte 0xE9 after the encoded folder path. Both a lossy
        // reading (U+FFFD) and a Latin-1 reading (é) get a real file, so any wrongly decoded open
        // would succeed.
        const QByteArray stored = QFile::encodeName(Path("caf")) + "\xe9.htm";
        MakeFile(QStringLiteral("caf\ufffd.htm"));  // where a lossy reading of the name leads
        MakeFile(QStringLiteral("caf\u00e9.htm"));
        WriteBytes(Ini(), "[Files]\n0=" + stored + "\n");
        StartWindow();
        QCOMPARE(ReopenCaptions(*form_), QStringList{Path("caf\u00e9.htm")});
        form_->Reopen1->actions().constFirst()->trigger();
        QCOMPARE(prompts_->messages, QStringList{"Cannot open file " + Path("caf\u00e9.htm")});
        QCOMPARE(form_->CurrentFileName, QString());
        QVERIFY(form_->RichEdit1->document()->isEmpty());
        form_->close();
        // "[Files]\n0=" is 10 bytes and the final "\n" adds 1, so the last stored.size() + 11
        // bytes must be exactly this entry.
        QCOMPARE(ReadBytes(Ini()).right(stored.size() + 11), "[Files]\n0=" + stored + "\n");
    }

    void commandLineNameThatIsNotUtf8IsRefused() {
        MakeFile(QStringLiteral("caf\ufffd.htm"));
        const std::string name = qdx::PathBytes(Path("caf")) + "\xe9.htm";
        const char *const arguments[] = {"qdx", name.c_str()};
        // PathTexts turns argv-style bytes into names, and mid(1) drops the program name, leaving
        // one argument.
        form_ = MakeWindow(prompts_.get(), qdx::PathTexts(2, arguments).mid(1));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QTRY_COMPARE(prompts_->messages, QStringList{"Cannot open file " + Path("caf\u00e9.htm")});
        QCOMPARE(form_->CurrentFileName, QString());
        QVERIFY(ReopenNames(*form_).isEmpty());
    }

    // Another copy closing at the same moment holds the lock while it writes
    // its recent files; this close waits for it and merges them.
    void closeWaitsForAnotherCopysCloseAndMerges() {
        const QString mine = MakeFile(QStringLiteral("mine.htm"));
        const QString theirs = Path(QStringLiteral("theirs.htm"));
        StartWindow();
        form_->OpenDocument(mine);
        std::promise<void> locked;
        // Stands in for another copy: it takes the settings lock, reports that it holds it, keeps
        // it for 300 ms and writes its own list before releasing it.
        std::thread otherCopy([&] {
            const qdx::SettingsFileLock lock(Ini());
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QFile file(Ini());  // no test macros off the test's thread
            if (file.open(QIODevice::WriteOnly)) file.write("[Files]\n0=" + theirs.toUtf8() + "\n");
        });
        // Waiting for the promise makes sure the lock is already held when the close starts, so
        // the close has to wait for it.
        locked.get_future().wait();
        form_->close();
        // The thread is joined before the checks, so its lock is gone when the lock file is
        // checked below.
        otherCopy.join();
        // The close read the other copy's entry after the lock was released and merged it in name
        // order.
        QVERIFY(ReadBytes(Ini()).endsWith("[Files]\n0=" + mine.toUtf8() + "\n1=" + theirs.toUtf8() + "\n"));
        QVERIFY(!QFile::exists(Ini() + QStringLiteral(".lock")));
    }

    // --- Colours -----------------------------------------------------------------------

    void windowsColours_data() {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("expected");
        const QPalette palette = QApplication::palette();
        QTest::newRow("255 is red") << 255 << QColor(255, 0, 0);
        QTest::newRow("16711680 is blue") << 16711680 << QColor(0, 0, 255);
        // The low byte is red, then green, then blue, so 0x00336699 is red 0x99, green 0x66, blue
        // 0x33.
        QTest::newRow("0x00336699") << 0x00336699 << QColor(0x99, 0x66, 0x33);
        QTest::newRow("palette-index top byte ignored") << 0x01000080 << QColor(0x80, 0, 0);
        // The top bit 0x80000000 picks a system colour by the index in the low byte: 8 text, 5
        // base, 0x0D highlight, 0x11 disabled text, 0x0F button.
        QTest::newRow("window text") << int(0x80000008) << palette.color(QPalette::Text);
        QTest::newRow("window background") << int(0x80000005) << palette.color(QPalette::Base);
        QTest::newRow("highlight") << int(0x8000000D) << palette.color(QPalette::Highlight);
        QTest::newRow("grey text") << int(0x80000011) << palette.color(QPalette::Disabled, QPalette::Text);
        QTest::newRow("button face") << int(0x8000000F) << palette.color(QPalette::Button);
        // An index with no mapping falls back to the palette's Text.
        QTest::newRow("unknown index") << int(0x800000FF) << palette.color(QPalette::Text);
    }

    void windowsColours() {
        QFETCH(int, colour);
        QFETCH(QColor, expected);
        QCOMPARE(qdx::ColorFromWindowsColour(colour, QApplication::palette()), expected);
    }

    void chosenColoursBecomeExplicitWindowsColours() {
        QCOMPARE(qdx::WindowsColourFromColor(QColor(255, 0, 0)), 255);
        // Alpha is dropped, so a nearly clear colour gives the same value as an opaque one.
        QCOMPARE(qdx::WindowsColourFromColor(QColor(0x99, 0x66, 0x33, 10)), 0x00336699);
        // Hue 240 at full saturation and value is pure blue, which Windows order stores as
        // 0x00FF0000.
        QCOMPARE(qdx::WindowsColourFromColor(QColor::fromHsv(240, 255, 255)), 0x00FF0000);
    }
};

QDX_GUI_TEST(SettingsWindowTest);

#include "settings_window_test.moc"
