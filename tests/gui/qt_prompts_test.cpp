// The real font prompt, driven offscreen: a timer finds the dialog among the
// top-level widgets once its exec() runs, and answers it as a user would.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui_test_registry.h"
#include "qt_prompts.h"
#include "test_files.h"

Q_DECLARE_METATYPE(qdx::FontRecord)

namespace {

using namespace qdx_test;

using DialogTest = std::function<bool(const QDialog &)>;
using DialogAnswer = std::function<void(QDialog *)>;

// Hands the shown top-level dialog that `is` recognises to `answer`, as soon
// as the event loop of its exec() runs; gives up after a few seconds.
void AnswerWhenShown(const DialogTest &is, const DialogAnswer &answer, int triesLeft = 300) {
    QTimer::singleShot(10, [is, answer, triesLeft] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible() && is(*dialog)) return answer(dialog);
        }
        if (triesLeft > 1) AnswerWhenShown(is, answer, triesLeft - 1);  // not shown yet
    });
}

bool IsFontPrompt(const QDialog &dialog) {
    return dialog.findChild<QFontDialog *>() != nullptr;
}

bool IsColourDialog(const QDialog &dialog) {
    return qobject_cast<const QColorDialog *>(&dialog) != nullptr;
}

qdx::FontRecord Font(const QString &family, int points, int32_t colour, const QString &styles = QString()) {
    qdx::FontRecord font;
    font.family = family;
    font.points = points;
    font.colour = colour;
    font.bold = styles.contains(QStringLiteral("bold"));
    font.italic = styles.contains(QStringLiteral("italic"));
    font.underline = styles.contains(QStringLiteral("underline"));
    font.strikeOut = styles.contains(QStringLiteral("strikeout"));
    return font;
}

// An installed family with a bold face, other than `shown`; "" when none.
QString AnotherFamilyWithBold(const QString &shown) {
    for (const QString &family : QFontDatabase::families())
        if (family != shown && QFontDatabase::styles(family).contains(QStringLiteral("Bold"))) return family;
    return QString();
}

}  // namespace

class QtPromptsTest : public QObject {
    Q_OBJECT

private slots:
    // Families this system lacks are shown by a stand-in; confirming keeps
    // the name that was asked for, and the rest as it was.
    void fontConfirmedUnchangedComesBackAsAsked_data() {
        QTest::addColumn<qdx::FontRecord>("asked");
        QTest::newRow("MS Sans Serif, the window-text colour") << qdx::FontRecord();
        QTest::newRow("Courier New, bold italic, red") << Font("Courier New", 14, 255, "bold italic");
        QTest::newRow("Arial, underlined and struck out")
            << Font("Arial", 11, 0x00336699, "underline strikeout");
        QTest::newRow("no size, shown at 9 pt") << Font("Arial", 0, 255);
    }
    void fontConfirmedUnchangedComesBackAsAsked() {
        QFETCH(qdx::FontRecord, asked);
        int shownPoints = 0;
        AnswerWhenShown(IsFontPrompt, [&shownPoints](QDialog *prompt) {
            shownPoints = prompt->findChild<QFontDialog *>()->currentFont().pointSize();
            prompt->accept();
        });
        qdx::QtPrompts prompts;
        qdx::FontRecord font = asked;
        QVERIFY(prompts.ChooseFont(nullptr, &font));
        QCOMPARE(Describe(font), Describe(asked));
        QCOMPARE(shownPoints, asked.points > 0 ? asked.points : 9);
    }

    void fontChosenInTheDialogComesBack() {
        QString family;
        AnswerWhenShown(IsFontPrompt, [&family](QDialog *prompt) {
            auto *fonts = prompt->findChild<QFontDialog *>();
            family = AnotherFamilyWithBold(fonts->currentFont().family());
            QFont chosen(family, 20);
            chosen.setBold(true);
            chosen.setUnderline(true);
            fonts->setCurrentFont(chosen);

            AnswerWhenShown(IsColourDialog, [](QDialog *colours) {
                static_cast<QColorDialog *>(colours)->setCurrentColor(QColor(0x12, 0x34, 0x56));
                colours->accept();
            });
            for (QPushButton *button : prompt->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Colour ...")) button->click();
            prompt->accept();
        });
        qdx::QtPrompts prompts;
        qdx::FontRecord font;
        QVERIFY(prompts.ChooseFont(nullptr, &font));
        QVERIFY2(!family.isEmpty(), "needs a second font family with a bold face");
        QCOMPARE(Describe(font), Describe(Font(family, 20, 0x00563412, "bold underline")));
    }

    void cancelledFontDialogChangesNothing() {
        AnswerWhenShown(IsFontPrompt, [](QDialog *prompt) {
            prompt->findChild<QFontDialog *>()->setCurrentFont(QFont(QString(), 30));
            prompt->reject();
        });
        qdx::QtPrompts prompts;
        const qdx::FontRecord asked = Font("Courier New", 14, 255, "italic");
        qdx::FontRecord font = asked;
        QVERIFY(!prompts.ChooseFont(nullptr, &font));
        QCOMPARE(Describe(font), Describe(asked));
    }
};

QDX_GUI_TEST(QtPromptsTest);

#include "qt_prompts_test.moc"
