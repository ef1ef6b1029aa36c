// Prompts answered from queues, for tests: every question the window asks is
// recorded, and answered with the next queued answer. A prompt with nothing
// queued is answered as Cancel / No and counted in `unscripted`.
#ifndef QDX_TEST_SCRIPTED_PROMPTS_H
#define QDX_TEST_SCRIPTED_PROMPTS_H

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <type_traits>

#include "prompts.h"

namespace qdx_test {

class ScriptedPrompts : public qdx::Prompts {
public:
    struct FileAnswer {
        QStringList files;
        int filterIndex = 1;
    };
    // One question as the window asked it.
    struct Asked {
        QString kind;  // "open", "save", "folder", "message", "yesno", "input", "font"
        QWidget *owner = nullptr;
        QString caption;
        QString text;
    };

    // --- Answers, consumed front first; std::nullopt answers Cancel. ---
    std::deque<std::optional<FileAnswer>> openAnswers;
    std::deque<std::optional<FileAnswer>> saveAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<std::optional<qdx::FontRecord>> fontAnswers;

    void AnswerOpen(const QStringList &files, int filterIndex = 1) {
        openAnswers.push_back(FileAnswer{files, filterIndex});
    }
    void CancelOpen() { openAnswers.push_back(std::nullopt); }
    void AnswerSave(const QString &file, int filterIndex) {
        saveAnswers.push_back(FileAnswer{{file}, filterIndex});
    }
    void CancelSave() { saveAnswers.push_back(std::nullopt); }
    void AnswerFolder(const QString &folder) { folderAnswers.push_back(folder); }
    void CancelFolder() { folderAnswers.push_back(std::nullopt); }
    void AnswerYesNo(bool yes) { yesNoAnswers.push_back(yes); }
    void AnswerInput(const QString &text) { inputAnswers.push_back(text); }
    void CancelInput() { inputAnswers.push_back(std::nullopt); }
    void AnswerFont(const qdx::FontRecord &font) { fontAnswers.push_back(font); }
    void CancelFont() { fontAnswers.push_back(std::nullopt); }

    // --- What was asked ---
    QList<Asked> asked;                       // every prompt, in order
    QList<qdx::FileDialogState> openDialogs;  // the open dialog as shown
    QList<qdx::FileDialogState> saveDialogs;  // the save dialog as shown
    QStringList folderStarts;
    QStringList messages;    // texts of the OK message boxes
    QStringList shellCalls;  // what was handed to the shell
    int unscripted = 0;

    QStringList AskedKinds() const {
        QStringList kinds;
        for (const Asked &a : asked) kinds << a.kind;
        return kinds;
    }

    bool OpenFiles(QWidget *owner, const qdx::FileDialogState &dialog, QStringList *files,
                   int *filterIndex) override {
        asked.append({QStringLiteral("open"), owner, dialog.title, dialog.fileName});
        openDialogs.append(dialog);
        return Take(openAnswers, [&](const FileAnswer &answer) {
            *files = answer.files;
            *filterIndex = answer.filterIndex;
        });
    }

    bool SaveFile(QWidget *owner, const qdx::FileDialogState &dialog, QString *file,
                  int *filterIndex) override {
        asked.append({QStringLiteral("save"), owner, dialog.title, dialog.fileName});
        saveDialogs.append(dialog);
        return Take(saveAnswers, [&](const FileAnswer &answer) {
            *file = answer.files.value(0);
            *filterIndex = answer.filterIndex;
        });
    }

    bool ChooseFolder(QWidget *owner, const QString &startFolder, QString *folder) override {
        asked.append({QStringLiteral("folder"), owner, QString(), startFolder});
        folderStarts.append(startFolder);
        return Take(folderAnswers, [&](const QString &answer) { *folder = answer; });
    }

    void ShowMessage(QWidget *owner, const QString &caption, const QString &text) override {
        asked.append({QStringLiteral("message"), owner, caption, text});
        messages.append(text);
    }

    bool AskYesNo(QWidget *owner, const QString &caption, const QString &text) override {
        asked.append({QStringLiteral("yesno"), owner, caption, text});
        bool yes = false;
        Take(yesNoAnswers, [&](bool answer) { yes = answer; });
        return yes;
    }

    QString InputBox(QWidget *owner, const QString &caption, const QString &prompt,
                     const QString &defaultText) override {
        asked.append({QStringLiteral("input"), owner, caption, prompt});
        QString text = defaultText;
        Take(inputAnswers, [&](const QString &answer) { text = answer; });
        return text;
    }

    bool ChooseFont(QWidget *owner, qdx::FontRecord *font) override {
        asked.append({QStringLiteral("font"), owner, font->family, QString::number(font->points)});
        return Take(fontAnswers, [&](const qdx::FontRecord &answer) { *font = answer; });
    }

    void OpenWithShell(const QString &fileOrAddress) override { shellCalls.append(fileOrAddress); }

private:
    // Hands the next queued answer to `use` and drops it. False when that
    // answer is Cancel (a yes or no never is), and when none is queued: the
    // prompt then counts as unscripted. The answer is read in place; copying
    // an optional answer out of the queue draws a false "may be used
    // uninitialized" from g++.
    template <typename T, typename Use>
    bool Take(std::deque<T> &queue, Use use) {
        if (queue.empty()) {
            ++unscripted;
            return false;
        }
        bool given = true;
        if constexpr (std::is_same_v<T, bool>)
            use(queue.front());
        else if ((given = queue.front().has_value()))
            use(*queue.front());
        queue.pop_front();
        return given;
    }
};

}  // namespace qdx_test

#endif
