// Containers in the window beyond the plain case: opened without a temporary,
// 64 KiB and more, damaged ones said to be so, and the size-field note when
// saving. Every dialog is answered by ScriptedPrompts.
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "gui_test_registry.h"
#include "qdx_gui_unit.h"
#include "document_text.h"
#include "test_files.h"
#include "text_search.h"
#include "window_fixture.h"

namespace {

using namespace qdx_test;
using qdx_support::Bytes;

QByteArray ToQByteArray(const Bytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

Bytes ToBytes(const QByteArray &bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// A text of exactly `size` bytes in lines of 100 (CR LF included).
QByteArray Lines(qsizetype size) {
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += QByteArray::number(line).rightJustified(98, '.') + "\r\n";
    return text.left(size);
}

}  // namespace

class ContainerOpenTest : public WindowFixture {
    Q_OBJECT

    QStringList Files() const {
        QStringList names = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("qdx.ini"));
        return names;
    }

    QByteArray EditorBytes() const { return form_->EncodedEditorText(); }

    // Save, Close and Find as their buttons show them.
    QString Enabling() const {
        auto flag = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
        return QString() + flag(form_->SaveButton->isEnabled()) + flag(form_->CloseButton->isEnabled()) +
               flag(form_->FindButton->isEnabled());
    }

private slots:
    // No temporary can be written: the name leaves no room for ".tmp" (here
    // and in the temp folder), or every write of this process fails.
    void containerOpensWithoutATemporary_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("writeLimit");
        QTest::newRow("name too long for a temporary") << QString(253, QLatin1Char('n')) + ".z" << 0;
        QTest::newRow("temporary can't be written") << "page.qdx" << 16;
    }
    void containerOpensWithoutATemporary() {
        QFETCH(QString, name);
        QFETCH(int, writeLimit);
        const QString container = MakeContainer(Path(name), Page);
        {
            FileSizeLimit limit(writeLimit > 0 ? rlim_t(writeLimit) : RLIM_INFINITY);
            form_->OpenDocument(container);
        }
        QCOMPARE(EditorBytes(), Page);
        QCOMPARE(form_->CurrentFileName, container);
        QCOMPARE(Enabling(), QStringLiteral("111"));
        QCOMPARE(form_->StatusText(), QStringLiteral("3 lines, 1 : 1  (") + container + ")");
        QCOMPARE(prompts_->messages, QStringList());
        QCOMPARE(Files(), QStringList{name});
    }

    // By the codec's verdict: a wrapped container opens with a note; one that
    // can't be trusted shows what was decoded, stays unopened and says why.
    void containerVerdictDecidesTheOpen_data() {
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");  // %1: the container

        const QByteArray big = Lines(70000);
        const Bytes bigStream = qdx_support::ZlibStream(ToBytes(big));
        const Bytes bigContainer = qdx_support::Wrap(bigStream, qdx_support::SizeFieldsOf(big.size()));
        QTest::newRow("wrapped: 70,000 bytes")
            << ToQByteArray(bigContainer) << big << true
            << "%1: warning: 70,000 bytes; the header's size field holds only the low 16 bits (4,464)";

        const Bytes cut(bigContainer.begin(), bigContainer.begin() + 1009);
        QTest::newRow("cut short") << ToQByteArray(cut) << QByteArray("<prefix>") << false
                                   << "The container %1 could not be unpacked completely: "
                                      "stream cut short after 1,000 bytes";

        // The last byte of the Adler-32 changed.
        const Bytes badCheck = qdx_support::Overwritten(
            bigStream, bigStream.size() - 1, {static_cast<unsigned char>(bigStream.back() ^ 0xFF)});
        QTest::newRow("check value wrong")
            << ToQByteArray(qdx_support::Wrap(badCheck, qdx_support::SizeFieldsOf(big.size()))) << big
            << false << "The container %1 could not be unpacked completely: check value wrong (data damaged)";

        QTest::newRow("size field disagrees")
            << ToQByteArray(qdx_support::Wrap(qdx_support::ZlibStream(ToBytes(Page)), {0, 10})) << Page
            << false
            << "The container %1 could not be unpacked completely: header says 10 bytes, the data holds 34";
    }
    void containerVerdictDecidesTheOpen() {
        QFETCH(QByteArray, container);
        QFETCH(QByteArray, shown);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        const QString file = Path(QStringLiteral("box.qdx"));
        WriteBytes(file, container);

        form_->OpenDocument(file);

        const QString text = qdx::WithNewlineBreaks(form_->RichEdit1->document()->toRawText());
        if (shown == "<prefix>") {
            QVERIFY(text.size() > 100);
            QVERIFY(qdx::DecodeDocument(Lines(70000)).startsWith(text));
        } else {
            QVERIFY(text == qdx::DecodeDocument(shown));
        }
        QCOMPARE(prompts_->messages, QStringList{message.arg(file)});
        QCOMPARE(form_->CurrentFileName, opened ? file : QString());
        QCOMPARE(Enabling(), opened ? QStringLiteral("111") : QStringLiteral("000"));
        QCOMPARE(form_->StatusText().endsWith(QStringLiteral("  (") + file + ")"), opened);
        QVERIFY(!form_->IsModified());
        QCOMPARE(Files(), QStringList{"box.qdx"});
    }

    // From 65,536 bytes on the size field can't hold the size: the save says
    // so and saves all the same.
    void containerSaveWarnsWhenTheSizeFieldWraps_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("message");  // %1: the target
        QTest::newRow("65,535 bytes") << 65535 << QString();
        QTest::newRow("65,536 bytes")
            << 65536 << "%1: warning: 65,536 bytes; the header's size field holds only the low 16 bits (0)";
    }
    void containerSaveWarnsWhenTheSizeFieldWraps() {
        QFETCH(int, size);
        QFETCH(QString, message);
        const QString target = Path(QStringLiteral("big.qdx"));
        form_->RichEdit1->setPlainText(QString::fromLatin1(Lines(size)));
        prompts_->AnswerSave(target, 1);

        QVERIFY(form_->SaveBitBtnClick());

        QCOMPARE(prompts_->messages, message.isEmpty() ? QStringList() : QStringList{message.arg(target)});
        QVERIFY(Unpacked(target) == Lines(size));
    }
};

QDX_GUI_TEST(ContainerOpenTest);

#include "container_open_test.moc"
