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
        const auto answer = Next(openAnswers);
        if (!answer || !*answer) return false;
        *files = (*answer)->files;
        *filterIndex = (*answer)->filterIndex;
        return true;
    }

    bool SaveFile(QWidget *owner, const qdx::FileDialogState &dialog, QString *file,
                  int *filterIndex) override {
        asked.append({QStringLiteral("save"), owner, dialog.title, dialog.fileName});
        saveDialogs.append(dialog);
        const auto answer = Next(saveAnswers);
        if (!answer || !*answer) return false;
        *file = (*answer)->files.value(0);
        *filterIndex = (*answer)->filterIndex;
        return true;
    }

    bool ChooseFolder(QWidget *owner, const QString &startFolder, QString *folder) override {
        asked.append({QStringLiteral("folder"), owner, QString(), startFolder});
        folderStarts.append(startFolder);
        const auto answer = Next(folderAnswers);
        if (!answer || !*answer) return false;
        *folder = **answer;
        return true;
    }

    void ShowMessage(QWidget *owner, const QString &caption, const QString &text) override {
        asked.append({QStringLiteral("message"), owner, caption, text});
        messages.append(text);
    }

    bool AskYesNo(QWidget *owner, const QString &caption, const QString &text) override {
        asked.append({QStringLiteral("yesno"), owner, caption, text});
        const auto answer = Next(yesNoAnswers);
        return answer && *answer;
    }

    QString InputBox(QWidget *owner, const QString &caption, const QString &prompt,
                     const QString &defaultText) override {
        asked.append({QStringLiteral("input"), owner, caption, prompt});
        const auto answer = Next(inputAnswers);
        return answer && *answer ? **answer : defaultText;
    }

    bool ChooseFont(QWidget *owner, qdx::FontRecord *font) override {
        asked.append({QStringLiteral("font"), owner, font->family, QString::number(font->points)});
        const auto answer = Next(fontAnswers);
        if (!answer || !*answer) return false;
        *font = **answer;
        return true;
    }

    void OpenWithShell(const QString &fileOrAddress) override { shellCalls.append(fileOrAddress); }

private:
    template <typename T>
    std::optional<T> Next(std::deque<T> &queue) {
        if (queue.empty()) {
            ++unscripted;
            return std::nullopt;
        }
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace qdx_test

#endif
