// A session ended from outside: SIGTERM, SIGHUP and SIGINT raised in this
// process reach the window through its event loop and close it without
// questions; a modified text is kept and offered back by the next start.
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "session_end.h"
#include "test_files.h"
#include "window_fixture.h"

class SessionEndTest : public qdx_test::WindowFixture {
    Q_OBJECT

    // Prompts whose yes-or-no question is left unanswered (as No) because
    // the session ends while it waits.
    struct AskingWhenTheSessionEnds : qdx_test::ScriptedPrompts {
        bool AskYesNo(QWidget *owner, const QString &caption, const QString &text) override {
            ScriptedPrompts::AskYesNo(owner, caption, text);
            std::raise(SIGTERM);
            QTest::qWait(20);  // the event loop runs while the question waits
            return false;
        }
    };

    QString RecoveryFolder() const { return Path(QStringLiteral("recovered")); }

    QStringList RecoveredFiles() const {
        return QDir(RecoveryFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    void ShowAndActivate() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // Raises `signal` and lets the event loop take it: the window closes.
    void EndSessionBy(int signal) {
        qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
        QCOMPARE(std::raise(signal), 0);
        QTRY_VERIFY(!form_->isVisible());
    }

    // One question was asked and left unanswered, and `text` is kept for the
    // next start.
    void ExpectOnlyOneQuestionAndKept(const qdx_test::ScriptedPrompts &asking, const QByteArray &text) {
        QCOMPARE(asking.AskedKinds(), QStringList{"yesno"});
        const auto kept = qdx::NewestRecoveredText(RecoveryFolder());
        QVERIFY(kept.has_value());
        QCOMPARE(kept->bytes, text);
        form_.reset();
    }

    // A new window on the same settings and recovery folder, shown, with one
    // yes-or-no answer queued.
    void StartAgain(bool answer) {
        form_.reset();
        prompts_ = std::make_unique<qdx_test::ScriptedPrompts>();
        prompts_->AnswerYesNo(answer);
        form_ = MakeWindow(prompts_.get());
        qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
        ShowAndActivate();
        QTest::qWait(20);  // the first show's own work runs after the show
    }

private slots:
    void modifiedTextIsKeptAndOfferedBack_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("reopen");
        QTest::newRow("SIGTERM, a file's text, reopened") << SIGTERM << true << true;
        QTest::newRow("SIGHUP, a file's text, discarded") << SIGHUP << true << false;
        QTest::newRow("SIGINT, typed text, reopened") << SIGINT << false << true;
    }
    void modifiedTextIsKeptAndOfferedBack() {
        QFETCH(int, signal);
        QFETCH(bool, named);
        QFETCH(bool, reopen);
        const QString name = named ? Path(QStringLiteral("notes.txt")) : QString();
        if (named) {
            qdx_test::WriteBytes(name, "first\nsecond\n");
            form_->OpenDocument(name);
        }
        ShowAndActivate();
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("typed "));
        QVERIFY(form_->IsModified());
        const QByteArray typed = form_->EncodedEditorText();

        EndSessionBy(signal);

        QCOMPARE(prompts_->AskedKinds(), QStringList());
        const QByteArray settings = qdx_test::ReadBytes(Ini());
        QVERIFY(settings.contains("Width="));
        if (named) QVERIFY(settings.contains(name.toUtf8()));
        QCOMPARE(RecoveredFiles().size(), 1);
        QCOMPARE(qdx_test::ModeOf(RecoveryFolder() + '/' + RecoveredFiles().first()), 0600u);
        QCOMPARE(qdx_test::ModeOf(RecoveryFolder()), 0700u);

        StartAgain(reopen);

        QCOMPARE(prompts_->AskedKinds(), QStringList{"yesno"});
        QVERIFY(
            prompts_->asked.first().text.contains(named ? name : QStringLiteral("a text without a name")));
        // A reopened text stays kept until it is saved or leaves the editor.
        QCOMPARE(RecoveredFiles().size(), reopen ? 1 : 0);
        QCOMPARE(form_->EncodedEditorText(), reopen ? typed : QByteArray());
        QCOMPARE(form_->IsModified(), reopen);
        QCOMPARE(form_->CurrentFileName, reopen ? name : QString());
        QCOMPARE(form_->SaveButton->isEnabled(), reopen);
        if (reopen) {
            QCOMPARE(form_->StatusText(),
                     QStringLiteral("%1 lines, 1 : 1  (%2)").arg(named ? 2 : 1).arg(name));
            QCOMPARE(form_->SaveDialog1.fileName, name);
        }
    }

    // A reopened text is kept on disk until it is safe: a crash before the
    // save still finds it; a second session end keeps it once, not twice; a
    // save or closing the text lets it go.
    void reopenedTextStaysKeptUntilItIsSaved() {
        const QString name = Path(QStringLiteral("notes.txt"));
        qdx_test::WriteBytes(name, "first\n");
        form_->OpenDocument(name);
        ShowAndActivate();
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("typed "));
        EndSessionBy(SIGTERM);

        StartAgain(true);
        QCOMPARE(RecoveredFiles().size(), 1);
        form_.reset();  // killed outright: nothing runs
        StartAgain(true);
        QCOMPARE(RecoveredFiles().size(), 1);
        EndSessionBy(SIGHUP);
        QCOMPARE(RecoveredFiles().size(), 1);

        StartAgain(true);
        prompts_->AnswerSave(name, 4);  // "All files": the name as it is
        QVERIFY(form_->SaveBitBtnClick());
        QCOMPARE(RecoveredFiles(), QStringList());
        QCOMPARE(qdx_test::ReadBytes(name), QByteArray("typed first\n"));

        qdx_test::WriteBytes(name, "again\n");
        form_->OpenDocument(name);
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("x"));
        EndSessionBy(SIGTERM);
        StartAgain(true);
        QCOMPARE(RecoveredFiles().size(), 1);
        form_->CloseBitBtnClick();
        QCOMPARE(RecoveredFiles(), QStringList());
    }

    // The signal comes while Exit asks whether to save, and the question
    // then goes unanswered (as No): the text is kept all the same.
    void signalWhileAQuestionIsOpenKeepsTheText() {
        AskingWhenTheSessionEnds asking;
        form_.reset();
        form_ = MakeWindow(&asking);
        qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
        ShowAndActivate();
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("unsaved"));

        form_->ExitBitBtnClick();

        QTRY_VERIFY(!form_->isVisible());
        ExpectOnlyOneQuestionAndKept(asking, "unsaved");
    }

    // The session ends again while the kept text is being offered: the offer
    // goes unanswered, so the text stays for the next start.
    void signalWhileTheOfferWaitsKeepsTheRecoveredText() {
        ShowAndActivate();
        QTest::keyClicks(form_->RichEdit1, QStringLiteral("unsaved"));
        EndSessionBy(SIGTERM);
        QCOMPARE(RecoveredFiles().size(), 1);

        AskingWhenTheSessionEnds asking;
        form_.reset();
        form_ = MakeWindow(&asking);
        {
            qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
            form_->show();  // the offer comes with the first show, and the end at once
            QTRY_COMPARE(asking.AskedKinds(), QStringList{"yesno"});
            QTRY_VERIFY(!form_->isVisible());
        }
        ExpectOnlyOneQuestionAndKept(asking, "unsaved");
    }

    // A real question on screen would hold the session: it goes away unanswered.
    void signalWhileADialogIsShownClosesIt() {
        qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
        ShowAndActivate();
        QMessageBox question(QMessageBox::Question, QStringLiteral("Attention"),
                             QStringLiteral("Do you want to save the file?"),
                             QMessageBox::Yes | QMessageBox::No, form_.get());
        bool heldOn = false;
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer::singleShot(5000, &question, [&] {
            heldOn = true;
            question.done(QMessageBox::Yes);
        });

        question.exec();

        QVERIFY(!heldOn);
        QTRY_VERIFY(!form_->isVisible());
    }

    void unmodifiedTextLeavesNothingToOffer() {
        const QString name = Path(QStringLiteral("notes.txt"));
        qdx_test::WriteBytes(name, "kept on disk\n");
        form_->OpenDocument(name);
        ShowAndActivate();

        EndSessionBy(SIGTERM);

        QVERIFY(qdx_test::ReadBytes(Ini()).contains(name.toUtf8()));
        QCOMPARE(RecoveredFiles(), QStringList());
        // A text cut short while it was kept is no text to offer.
        QVERIFY(QDir().mkpath(RecoveryFolder()));
        qdx_test::WriteBytes(RecoveryFolder() + QStringLiteral("/text-cut.recovered"),
                             "qdx recovered text\n99\n/tmp/x");
        StartAgain(true);
        QCOMPARE(prompts_->AskedKinds(), QStringList());
    }

    // The decode runs in the event loop's thread: a signal taken while it
    // runs stops it, its temporary goes, and then the window closes.
    void signalDuringAContainerOpenStopsItAndRemovesTheTemporary() {
        QByteArray text;
        while (text.size() < 4 * 1024 * 1024) text += "<p>one line of a long page</p>\r\n";
        const QString container = qdx_test::MakeContainer(Path(QStringLiteral("big.qdx")), text);
        ShowAndActivate();
        qdx::SessionEnd sessionEnd(form_.get(), RecoveryFolder());
        QCOMPARE(std::raise(SIGTERM), 0);  // taken before the event loop runs again

        form_->OpenDocument(container);

        QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("big*")}, QDir::Files), QStringList{"big.qdx"});
        QCOMPARE(form_->CurrentFileName, QString());
        QVERIFY(form_->RichEdit1->document()->isEmpty());
        QCOMPARE(prompts_->AskedKinds(), QStringList());
        QTRY_VERIFY(!form_->isVisible());
        QCOMPARE(RecoveredFiles(), QStringList());
    }
};

QDX_GUI_TEST(SessionEndTest);

#include "session_end_test.moc"
