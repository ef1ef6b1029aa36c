// The real font prompt, driven offscreen: a timer finds the dialog among the
// top-level widgets once its exec() runs, and answers it as a user would.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui_test_registry.h"
#include "qt_prompts.h"
#include "test_files.h"

// Registering FontRecord as a metatype is what lets QTest::addColumn<qdx::FontRecord> and QFETCH
// carry whole font records as data rows.
Q_DECLARE_METATYPE(qdx::FontRecord)

namespace {

using namespace qdx_test;

using DialogTest = std::function<bool(const QDialog &)>;
using DialogAnswer = std::function<void(QDialog *)>;

// Hands the shown top-level dialog that `is` recognises to `answer`, as soon
// as the event loop of its exec() runs; gives up after a few seconds.
void AnswerWhenShown(const DialogTest &is, const DialogAnswer &answer, int triesLeft = 300) {
    // Each try arms a fresh 10 ms single shot, so the default 300 tries poll for about three
    // seconds. The timer is armed before the prompt is called, so it fires inside the event loop
    // of the prompt's exec().
    QTimer::singleShot(10, [is, answer, triesLeft] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            // Only the first visible match is answered. The answer runs inside that nested event
            // loop, so an accept() or reject() there ends the exec() the prompt is waiting on.
            if (dialog && dialog->isVisible() && is(*dialog)) return answer(dialog);
        }
        // When triesLeft reaches 1, no further timer is armed. Any dialog that still has no answer
        // is then left open for the caller.
        if (triesLeft > 1) AnswerWhenShown(is, answer, triesLeft - 1);  // not shown yet
    });
}

// A font prompt is recognised by a QFontDialog among its children, not by its own type. The font
// test later reaches the inner QFontDialog and the "Colour ..." button through this outer dialog.
bool IsFontPrompt(const QDialog &dialog) {
    return dialog.findChild<QFontDialog *>() != nullptr;
}

// A colour dialog, by contrast, is matched by its own type, because the test answers the
// QColorDialog directly.
bool IsColourDialog(const QDialog &dialog) {
    return qobject_cast<const QColorDialog *>(&dialog) != nullptr;
}

// Styles are found by substring tests. For example, "bold italic" sets bold and italic and leaves
// underline and strikeOut false. The strike-out style is spelled "strikeout".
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
    // Returns the first family in database order whose style list holds exactly "Bold". This makes
    // the chosen family a real change from the one the dialog shows.
    for (const QString &family : QFontDatabase::families())
        if (family != shown && QFontDatabase::styles(family).contains(QStringLiteral("Bold"))) return family;
    return QString();
}

// The names a file dialog lists in folder, sorted.
QStringList ListedNames(QFileDialog &dialog, const QString &folder) {
    // If the dialog has no file-system model, a one-name sentinel list is returned. A comparison
    // then fails visibly instead of matching an empty expectation.
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model) return {QStringLiteral("<no model>")};
    // The root is the index of the folder itself. rowCount counts only the entries the model
    // currently holds under it, and it fills them in asynchronously, so callers retry.
    const QModelIndex root = model->index(folder);
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row)
        names.append(model->index(row, 0, root).data().toString());
    // Sorting keeps comparisons independent of the order in which the model lists its rows.
    names.sort();
    return names;
}

QStringList ShownFilters(QFileDialog &dialog) {
    // The filter combo is looked up by its object name. If it is absent, the loop never runs and
    // an empty list comes back.
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QStringList shown;
    for (int i = 0; types && i < types->count(); ++i) shown.append(types->itemText(i));
    return shown;
}

}  // namespace

class QtPromptsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row maps the program's patterns to what MatchingPatterns should give. "*.*" becomes "*"
    // alone. Otherwise the pattern is kept and a case-folded copy is added: "*.qdx" adds
    // "*.[qQ][dD][xX]", and "[" is written "[[]", so "[a].*" gives "[[][aA]].*".
    void patternsMatchAsOnWindows_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("matching");
        const auto list = [](const char *patterns) {
            // Splitting on single spaces with SkipEmptyParts turns a space-separated string into
            // one pattern per entry.
            return QString::fromLatin1(patterns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow("every name, with a dot or not") << list("*.*") << list("*");
        QTest::newRow("either case, the typed extension first")
            << list("*.qdx") << list("*.qdx *.[qQ][dD][xX]");
        QTest::newRow("two patterns") << list("*.qdx *.*_z") << list("*.qdx *.[qQ][dD][xX] *.*_[zZ]");
        QTest::newRow("digits and signs stay") << list("*.7?_z") << list("*.7?_z *.7?_[zZ]");
        QTest::newRow("all files beside others") << list("*.htm *.*") << list("*.htm *.[hH][tT][mM] *");
        QTest::newRow("a bracket is no character class") << list("[a].*") << list("[[][aA]].*");
        QTest::newRow("none") << QStringList() << QStringList();
    }
    void patternsMatchAsOnWindows() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, matching);
        QCOMPARE(qdx::MatchingPatterns(given), matching);
    }

    // Each Qt filter keeps the program's caption with its own patterns in parentheses, then
    // appends the matching patterns in a second pair of parentheses for Qt to use.
    void nameFiltersKeepTheProgramsPatternsAndAddTheMatchingOnes() {
        QCOMPARE(qdx::QtNameFilters(DialogFilter),
                 QStringList({"QDX files (*.qdx *.*_z) (*.qdx *.[qQ][dD][xX] *.*_[zZ])",
                              "HTML files (*.htm) (*.htm *.[hH][tT][mM])",
                              "Text files (*.txt) (*.txt *.[tT][xX][tT])", "All files (*.*) (*)"}));
    }

    // The real dialog, offscreen: it shows the program's captions and lists
    // what Windows would list under each filter.
    void fileDialogListsWhatEachFilterMatches_data() {
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("listed");
        // Filter indices are 1-based, like ChosenFilterIndex. PAGE.QDX and a.htm_Z match only
        // through the case-folded copies, and noext appears only under All files, where "*.*"
        // became "*".
        QTest::newRow("QDX files") << 1 << QStringList({"PAGE.QDX", "a.htm_Z"});
        QTest::newRow("HTML files") << 2 << QStringList({"page.htm"});
        QTest::newRow("Text files") << 3 << QStringList({"Notes.TXT"});
        QTest::newRow("All files") << 4
                                   << QStringList({"Notes.TXT", "PAGE.QDX", "a.htm_Z", "noext", "page.htm"});
    }
    void fileDialogListsWhatEachFilterMatches() {
        QFETCH(int, filterIndex);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        for (const char *name : {"noext", "PAGE.QDX", "page.htm", "Notes.TXT", "a.htm_Z"})
            WriteBytes(dir.filePath(QString::fromLatin1(name)), "x");
        qdx::FileDialogState state;
        state.filter = DialogFilter;
        state.filterIndex = filterIndex;
        state.fileName = dir.filePath(QStringLiteral("untitled"));  // a selected file shows under any filter

        QFileDialog dialog;
        qdx::PrepareFileDialog(dialog, state);
        dialog.show();
        QCOMPARE(ShownFilters(dialog), QStringList({"QDX files (*.qdx *.*_z)", "HTML files (*.htm)",
                                                    "Text files (*.txt)", "All files (*.*)"}));
        // The dialog must report back the same 1-based index it was prepared with.
        QCOMPARE(qdx::ChosenFilterIndex(dialog), filterIndex);
        // QTRY_COMPARE retries because the file-system model loads the folder asynchronously after
        // the dialog is shown.
        QTRY_COMPARE(ListedNames(dialog, dir.path()), listed);
    }

    // Picking a filter gives a typed name that filter's extension, except
    // under All files, which keeps the name as typed.
    void saveDialogKeepsTheTypedNameUnderAllFiles() {
        QTemporaryDir dir;
        qdx::FileDialogState state;
        state.filter = DialogFilter;
        // The dialog starts under HTML files with "page.html", a name whose extension is not the
        // filter's own.
        state.filterIndex = 2;
        state.fileName = dir.filePath(QStringLiteral("page.html"));
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        qdx::PrepareFileDialog(dialog, state);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(name && types);
        // pick selects a 0-based combo item and emits activated as a user's choice would, because
        // setCurrentIndex alone does not emit activated. It returns the name field afterwards.
        const auto pick = [&](int filterIndex) {
            types->setCurrentIndex(filterIndex - 1);
            emit types->activated(filterIndex - 1);
            return name->text();
        };
        // Under All files (index 4) "page.html" stays as typed. Under QDX files (index 1) it takes
        // the first pattern's extension and becomes "page.qdx".
        QCOMPARE(pick(4), QStringLiteral("page.html"));
        QCOMPARE(qdx::ChosenFilterIndex(dialog), 4);
        QCOMPARE(pick(1), QStringLiteral("page.qdx"));
        QCOMPARE(qdx::ChosenFilterIndex(dialog), 1);
    }

    // A typed name is used whole, double quotes and all. Where several files
    // may be opened, a typed list stays a list and picked files come whole.
    void namesComeBackExactly_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("picked");  // in the dialog's list, before typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("chosen");
        // The name holds an apostrophe and double quotes, which a multi-file dialog could
        // otherwise read as list delimiters.
        const QString quoted = QStringLiteral("it's \"q\".htm");
        QTest::newRow("save, quotes inside") << "save" << QStringList() << quoted << QStringList{quoted};
        QTest::newRow("save, a new name in quotes")
            << "save" << QStringList() << "\"new\".htm" << QStringList{"\"new\".htm"};
        QTest::newRow("save, plain") << "save" << QStringList() << "plain.htm" << QStringList{"plain.htm"};
        QTest::newRow("open one, quotes inside")
            << "open one" << QStringList() << quoted << QStringList{quoted};
        QTest::newRow("open several, one picked")
            << "open several" << QStringList{quoted} << QString() << QStringList{quoted};
        QTest::newRow("open several, two picked")
            << "open several" << QStringList{"a.htm", quoted} << QString() << QStringList{"a.htm", quoted};
        QTest::newRow("open several, a list typed")
            << "open several" << QStringList() << "\"a.htm\" \"b.htm\"" << QStringList{"a.htm", "b.htm"};
    }
    void namesComeBackExactly() {
        QFETCH(QString, prompt);
        QFETCH(QStringList, picked);
        QFETCH(QString, typed);
        QFETCH(QStringList, chosen);
        QTemporaryDir dir;
        for (const QString &name :
             {QStringLiteral("a.htm"), QStringLiteral("b.htm"), QStringLiteral("it's \"q\".htm")})
            WriteBytes(dir.filePath(name), "x");
        // The lambda captures locals by reference. This holds because it runs inside the prompt
        // call below, while those locals are still alive.
        AnswerWhenShown(
            [](const QDialog &dialog) { return qobject_cast<const QFileDialog *>(&dialog) != nullptr; },
            [&](QDialog *shown) {
                auto *dialog = static_cast<QFileDialog *>(shown);
                // The answer waits until all three files are listed. If they never appear, it
                // rejects, so the prompt returns false and the QVERIFY fails instead of waiting.
                if (!QTest::qWaitFor([&] { return ListedNames(*dialog, dir.path()).size() == 3; }))
                    return shown->reject();
                auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
                auto *model = dialog->findChild<QFileSystemModel *>();
                // Picked names are selected as whole rows in the dialog's list view, the way
                // clicking them would select them.
                for (const QString &name : picked)
                    list->selectionModel()->select(model->index(dir.filePath(name)),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
                if (!typed.isEmpty()) {
                    // Typed with the focus there, so the dialog's own
                    // selection doesn't rewrite it.
                    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    QApplication::setActiveWindow(dialog);
                    name->setFocus();
                    name->setText(typed);
                }
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                // The accept-role button is clicked whatever its label, so the same answer serves
                // both open and save dialogs.
                for (QAbstractButton *button : buttons->buttons())
                    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
                if (dialog->isVisible()) dialog->reject();  // not accepted: fail, don't hang
            });
        qdx::FileDialogState state;
        state.filter = DialogFilter;
        state.filterIndex = 4;
        state.fileName = dir.filePath(QStringLiteral("untitled"));
        // Multi-selection is switched on only for the "open several" rows. Only in that mode is a
        // typed quoted list split into names.
        state.multiSelect = prompt == QLatin1String("open several");
        qdx::QtPrompts prompts;
        QStringList files;
        int filterIndex = 0;
        // Save rows go through SaveFile, which yields one name. Both open rows go through
        // OpenFiles. The returned filter index is not checked here.
        if (prompt == QLatin1String("save")) {
            QString file;
            QVERIFY(prompts.SaveFile(nullptr, state, &file, &filterIndex));
            files = QStringList{file};
        } else {
            QVERIFY(prompts.OpenFiles(nullptr, state, &files, &filterIndex));
        }
        // Expected names are resolved inside the temporary folder, and both lists are sorted, so
        // the order of picked files does not matter.
        QStringList expected;
        for (const QString &name : chosen) expected.append(dir.filePath(name));
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
    }

    // Families this system lacks are shown by a stand-in; confirming keeps
    // the name that was asked for, and the rest as it was.
    void fontConfirmedUnchangedComesBackAsAsked_data() {
        QTest::addColumn<qdx::FontRecord>("asked");
        QTest::newRow("MS Sans Serif, the window-text colour") << qdx::FontRecord();
        QTest::newRow("Courier New, bold italic, red") << Font("Courier New", 14, 255, "bold italic");
        QTest::newRow("Arial, underlined and struck out")
            << Font("Arial", 11, 0x00336699, "underline strikeout");
        // A size of 0 is shown at 9 pt, yet confirming unchanged must still give back 0, as asked.
        QTest::newRow("no size, shown at 9 pt") << Font("Arial", 0, 255);
    }
    void fontConfirmedUnchangedComesBackAsAsked() {
        QFETCH(qdx::FontRecord, asked);
        int shownPoints = 0;
        // The answer records the point size the dialog showed, then confirms without touching
        // anything.
        AnswerWhenShown(IsFontPrompt, [&shownPoints](QDialog *prompt) {
            shownPoints = prompt->findChild<QFontDialog *>()->currentFont().pointSize();
            prompt->accept();
        });
        qdx::QtPrompts prompts;
        qdx::FontRecord font = asked;
        QVERIFY(prompts.ChooseFont(nullptr, &font));
        // The whole record is compared through Describe, so family, size, colour and every style
        // must all survive the round trip.
        QCOMPARE(Describe(font), Describe(asked));
        QCOMPARE(shownPoints, asked.points > 0 ? asked.points : 9);
    }

    void fontChosenInTheDialogComesBack() {
        QString family;
        AnswerWhenShown(IsFontPrompt, [&family](QDialog *prompt) {
            auto *fonts = prompt->findChild<QFontDialog *>();
            // If no other family with a bold face exists, family stays empty. The QVERIFY2 after
            // the prompt then reports why the test cannot run.
            family = AnotherFamilyWithBold(fonts->currentFont().family());
            QFont chosen(family, 20);
            chosen.setBold(true);
            chosen.setUnderline(true);
            fonts->setCurrentFont(chosen);

            // This answer is armed before the colour button is clicked. The colour dialog then
            // opens nested inside the font prompt's event loop, and this timer answers it there.
            AnswerWhenShown(IsColourDialog, [](QDialog *colours) {
                static_cast<QColorDialog *>(colours)->setCurrentColor(QColor(0x12, 0x34, 0x56));
                colours->accept();
            });
            // The colour button is found by its label. If no button carries that text, the colour
            // stays unchanged and the final comparison fails.
            for (QPushButton *button : prompt->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Colour ...")) button->click();
            prompt->accept();
        });
        qdx::QtPrompts prompts;
        qdx::FontRecord font;
        QVERIFY(prompts.ChooseFont(nullptr, &font));
        QVERIFY2(!family.isEmpty(), "needs a second font family with a bold face");
        // The colour is packed with red in the low byte, so QColor(0x12, 0x34, 0x56) comes back as
        // 0x00563412. Likewise, 255 in the other rows is pure red.
        QCOMPARE(Describe(font), Describe(Font(family, 20, 0x00563412, "bold underline")));
    }

    void cancelledFontDialogChangesNothing() {
        AnswerWhenShown(IsFontPrompt, [](QDialog *prompt) {
            // The size is changed to 30 before rejecting. ChooseFont must then return false and
            // leave the record exactly as asked.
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

// The class is added to the shared registry at static initialisation. It runs with the others, or
// alone when QtPromptsTest is named as the first argument.
QDX_GUI_TEST(QtPromptsTest);

#include "qt_prompts_test.moc"
