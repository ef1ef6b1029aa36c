// The HTML preview and the Help menu: which texts count as a page, where the
// preview file goes and how it is written, the About box and the web pages.
// The shell is ScriptedPrompts: no browser is started.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <map>
#include <memory>
#include <optional>

#include "environment.h"
#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "qdx_unit.h"
#include "qt_prompts.h"
#include "scripted_prompts.h"
#include "test_files.h"
#include "window_fixture.h"

namespace {

using namespace qdx_test;

const QString PreviewName = QStringLiteral("$tmp$$.htm");
const QString PageText = QStringLiteral("<html>\n<body>Hi</body>\n</html>\n");

// A row's environment value that stands for "not set at all".
const QString Unset = QStringLiteral("<unset>");

// Puts back, when it goes, every variable the temporary folder depends on.
class EnvironmentGuard {
public:
    EnvironmentGuard() {
        for (const char *name : Names)
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    ~EnvironmentGuard() {
        for (const auto &[name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    static void Set(const char *name, const QString &value) {
        if (value == Unset)
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

    static constexpr const char *Names[] = {"TEMP", "TMP", "TMPDIR", "TEMPLATE", "TEMPDIR"};

private:
    std::map<const char *, std::optional<QByteArray>> saved_;
};

}  // namespace

class PreviewTest : public qdx_test::WindowFixture {
    Q_OBJECT

    std::unique_ptr<EnvironmentGuard> environment_;

    // The temporary folder is the test folder, whatever the outer environment
    // says; the outer environment comes back after the test.
    void SetUpTest() override {
        environment_ = std::make_unique<EnvironmentGuard>();
        for (const char *name : EnvironmentGuard::Names) qunsetenv(name);
        qputenv("TEMP", QFile::encodeName(dir_->path()));
    }
    void TearDownTest() override { environment_.reset(); }

    QString PreviewPath() const { return Path(PreviewName); }

    // Every name in the test folder, settings file aside.
    QStringList Entries(const QString &folder = QString()) const {
        QStringList names =
            QDir(folder.isEmpty() ? dir_->path() : folder)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("qdx.ini"));
        return names;
    }

    void ShowText(const QString &text) { form_->RichEdit1->setPlainText(text); }

    // Relative names of a data row resolved against the test folder; "" and
    // Unset stay as they are.
    QString InTestFolder(const QString &value) const {
        return value.isEmpty() || value == Unset ? value : Path(value);
    }

private slots:
    // --- Which texts are pages ----------------------------------------------

    void viewMenuAndPreviewFollowTheHtmlTest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("page");
        QTest::newRow("empty editor") << QString() << false;
        QTest::newRow("upper-case page") << QStringLiteral("<HTML><BODY>x</BODY></HTML>") << true;
        QTest::newRow("lower-case title start, body end")
            << QStringLiteral("<title>t\nno title end</body>") << true;
        QTest::newRow("mixed case head") << QStringLiteral("<HeAd></hEaD>") << true;
        QTest::newRow("only start tag carries attributes")
            << QStringLiteral("<html lang=\"en\">\n<p>x</p>\n</HTML>") << false;
        QTest::newRow("blank inside the tag") << QStringLiteral("<body >x</body>") << false;
        QTest::newRow("start tags without an end tag")
            << QStringLiteral("<html><head><title><body>") << false;
        QTest::newRow("end tags only") << QStringLiteral("</html></body>") << false;
        // Only ASCII letters are folded: a dotless i is no I.
        QTest::newRow("non-ASCII letter in the tag") << QStringLiteral("<t\u0131tle>x</t\u0131tle>") << false;
    }

    void viewMenuAndPreviewFollowTheHtmlTest() {
        QFETCH(QString, text);
        QFETCH(bool, page);
        ShowText(text);
        form_->Preview1->setEnabled(!page);

        emit form_->View1->aboutToShow();
        QCOMPARE(form_->Preview1->isEnabled(), page);

        form_->Preview1->setEnabled(true);
        form_->Preview1->trigger();
        QCOMPARE(prompts_->shellCalls, page ? QStringList{PreviewPath()} : QStringList());
        QCOMPARE(QFileInfo::exists(PreviewPath()), page);
        QCOMPARE(prompts_->asked.size(), 0);
    }

    // Typed HTML can be previewed from the menu while the button waits for an
    // opened document; an opened page edited into plain text keeps the
    // button enabled, and the button then does nothing.
    void previewButtonFollowsTheOpenedDocumentOnly() {
        ShowText(PageText);
        QVERIFY(!form_->PreviewButton->isEnabled());
        emit form_->View1->aboutToShow();
        QVERIFY(form_->Preview1->isEnabled());

        const QString document = Path(QStringLiteral("doc.htm"));
        WriteBytes(document, PageText.toUtf8());
        form_->SetModified(false);  // the typed page goes without a save question
        form_->OpenDocument(document);
        QVERIFY(form_->PreviewButton->isEnabled());

        ShowText(QStringLiteral("no longer a page"));
        form_->PreviewButton->click();
        QVERIFY(form_->PreviewButton->isEnabled());
        QCOMPARE(prompts_->shellCalls, QStringList());
        QVERIFY(!QFileInfo::exists(PreviewPath()));
        QCOMPARE(prompts_->asked.size(), 0);
    }

    // --- Where the preview file goes -----------------------------------------

    void temporaryFolderIsTempThenTmpThenThePlatforms_data() {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("tmp");
        QTest::addColumn<QString>("templateValue");  // TEMPLATE and TEMPDIR
        QTest::addColumn<QString>("folder");         // the folder the preview lands in
        QTest::addColumn<QString>("previewFile");
        const QString file = QStringLiteral("/") + PreviewName;
        QTest::newRow("TEMP first") << "temp"
                                    << "tmp" << Unset << "temp"
                                    << "temp" + file;
        QTest::newRow("TMP without TEMP") << Unset << "tmp" << Unset << "tmp"
                                          << "tmp" + file;
        QTest::newRow("TEMP empty") << ""
                                    << "tmp" << Unset << "tmp"
                                    << "tmp" + file;
        QTest::newRow("value ending in /") << "temp/" << Unset << Unset << "temp/"
                                           << "temp" + file;
        QTest::newRow("TEMPLATE is not TEMP") << Unset << "tmp"
                                              << "other"
                                              << "tmp"
                                              << "tmp" + file;
        // TMPDIR names the platform's own temporary folder here.
        QTest::newRow("neither: the platform's folder") << Unset << Unset << "other"
                                                        << "platform"
                                                        << "platform" + file;
    }

    void temporaryFolderIsTempThenTmpThenThePlatforms() {
        QFETCH(QString, temp);
        QFETCH(QString, tmp);
        QFETCH(QString, templateValue);
        QFETCH(QString, folder);
        QFETCH(QString, previewFile);
        for (const char *name : {"temp", "tmp", "other", "platform"})
            QVERIFY(QDir(dir_->path()).mkpath(QString::fromLatin1(name)));
        EnvironmentGuard::Set("TEMP", InTestFolder(temp));
        EnvironmentGuard::Set("TMP", InTestFolder(tmp));
        EnvironmentGuard::Set("TEMPLATE", InTestFolder(templateValue));
        EnvironmentGuard::Set("TEMPDIR", InTestFolder(templateValue));
        EnvironmentGuard::Set("TMPDIR", Path(QStringLiteral("platform")));

        QCOMPARE(GetTempFolder(), Path(folder));
        ShowText(PageText);
        form_->Preview1Click();
        QCOMPARE(prompts_->shellCalls, QStringList{Path(previewFile)});
        QCOMPARE(ReadBytes(Path(previewFile)), Page);
    }

    void environmentLookupMatchesWholeNames() {
        EnvironmentGuard::Set("TEMPLATE", QStringLiteral("template"));
        EnvironmentGuard::Set("TMP", QStringLiteral("a=b c"));
        EnvironmentGuard::Set("TEMP", Unset);
        QCOMPARE(GetEnvValue(QStringLiteral("TEMP")), QString());
        QCOMPARE(GetEnvValue(QStringLiteral("TEMPLATE")), QStringLiteral("template"));
        QCOMPARE(GetEnvValue(QStringLiteral("TMP")), QStringLiteral("a=b c"));
        QCOMPARE(GetEnvValue(QStringLiteral("TMP=a")), QString());
        QCOMPARE(GetEnvValue(QString()), QString());
    }

    // --- How the preview file is written ---------------------------------------

    // Someone else's link at the preview name is replaced, whether it points
    // at an existing file or at one it wants created.
    void plantedLinkIsReplacedNotFollowed() {
        const QString victim = Path(QStringLiteral("victim.htm"));
        WriteBytes(victim, "mine");
        const QString wanted = Path(QStringLiteral("wanted.htm"));
        for (const QString &target : {victim, wanted}) {
            QFile::remove(PreviewPath());
            QVERIFY(QFile::link(target, PreviewPath()));
            ShowText(PageText);
            form_->Preview1Click();
            QVERIFY(!QFileInfo(PreviewPath()).isSymLink());
            QCOMPARE(ReadBytes(PreviewPath()), Page);
        }
        QCOMPARE(ReadBytes(victim), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(wanted));
        QCOMPARE(prompts_->shellCalls, QStringList({PreviewPath(), PreviewPath()}));
        QCOMPARE(prompts_->asked.size(), 0);
    }

    // The preview writes what a plain save would, over the last preview,
    // leaves nothing else behind and outlives the window.
    void previewsOverwriteOneFileThatStays() {
        const QByteArray latin1 = "<html><body>caf\xE9</body></html>\r\n";
        const QString document = Path(QStringLiteral("doc.htm"));
        WriteBytes(document, latin1);
        form_->OpenDocument(document);
        form_->Preview1Click();
        QCOMPARE(ReadBytes(PreviewPath()), latin1);

        ShowText(QStringLiteral("<title>second</title>"));
        form_->Preview1Click();
        QCOMPARE(ReadBytes(PreviewPath()), QByteArray("<title>second</title>"));
        QCOMPARE(prompts_->shellCalls, QStringList({PreviewPath(), PreviewPath()}));
        QCOMPARE(Entries(), QStringList({PreviewName, QStringLiteral("doc.htm")}));

        form_.reset();
        QCOMPARE(ReadBytes(PreviewPath()), QByteArray("<title>second</title>"));
    }

    // An LF page previews with LF, as its save writes it.
    void lfPagePreviewsWithLf() {
        const QByteArray lf = "<html>\n<body>x</body>\n</html>\n";
        const QString document = Path(QStringLiteral("doc.htm"));
        WriteBytes(document, lf);
        form_->OpenDocument(document);
        form_->Preview1Click();
        QCOMPARE(ReadBytes(PreviewPath()), lf);
    }

    void failedWriteIsReportedAndNothingOpens_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("folderAtPreviewName");
        QTest::newRow("TEMP names a missing folder") << "missing" << false;
        QTest::newRow("a folder holds the preview name") << "" << true;
    }

    void failedWriteIsReportedAndNothingOpens() {
        QFETCH(QString, folder);
        QFETCH(bool, folderAtPreviewName);
        const QString temp = folder.isEmpty() ? dir_->path() : Path(folder);
        EnvironmentGuard::Set("TEMP", temp);
        if (folderAtPreviewName) QVERIFY(QDir(temp).mkdir(PreviewName));
        const QStringList before = Entries();

        ShowText(PageText);
        form_->Preview1Click();
        const QString preview = temp + QStringLiteral("/") + PreviewName;
        QCOMPARE(prompts_->messages, QStringList{QStringLiteral("Cannot create file ") + preview});
        QCOMPARE(prompts_->asked.value(0).owner, form_.get());
        QCOMPARE(prompts_->shellCalls, QStringList());
        QCOMPARE(Entries(), before);
        if (folderAtPreviewName) QCOMPARE(Entries(preview), QStringList());
    }

    // --- Help ------------------------------------------------------------------

    void aboutShowsCaptionMakerAndAddress() {
        form_->About1->trigger();
        const QString caption = QStringLiteral("qdx %1 by %2 (%3)")
                                    .arg(QString::fromUtf8(VersionText()), QString::fromUtf8(AuthorText()),
                                         QString::fromUtf8(ReleaseDateText()));
        QCOMPARE(prompts_->AskedKinds(), QStringList{QStringLiteral("message")});
        const auto &box = prompts_->asked.first();
        QCOMPARE(box.owner, form_.get());
        QCOMPARE(box.caption, QStringLiteral("About qdx"));
        QCOMPARE(box.text,
                 caption + QStringLiteral("\r\n(Oskel)\r\nWeb: ") + QString::fromUtf8(WebPageAddress));
        QCOMPARE(prompts_->shellCalls, QStringList());
    }

    void helpItemsOpenTheMakersPages() {
        form_->Update1->trigger();
        form_->GototheOskelswebsite1->trigger();
        QCOMPARE(prompts_->shellCalls,
                 QStringList({QString::fromUtf8(UpdatePageAddress), QString::fromUtf8(WebPageAddress)}));
        QCOMPARE(prompts_->asked.size(), 0);
        for (const char *address : {WebPageAddress, UpdatePageAddress}) {
            QVERIFY(qstrlen(address) > 0 && qstrlen(address) <= 79);
            QVERIFY(qdx::IsWebAddress(QString::fromUtf8(address)));
        }
        // The real shell must take the preview for a local file.
        QVERIFY(!qdx::IsWebAddress(PreviewPath()));
    }
};

QDX_GUI_TEST(PreviewTest);

#include "preview_test.moc"
