// The prompts as real Qt dialogs.
#ifndef QDX_QT_PROMPTS_H
#define QDX_QT_PROMPTS_H

#include <QColor>
#include <QStringList>

#include "prompts.h"

class QFileDialog;

namespace qdx {

class QtPrompts : public Prompts {
public:
    bool OpenFiles(QWidget *owner, const FileDialogState &dialog, QStringList *files,
                   int *filterIndex) override;
    bool SaveFile(QWidget *owner, const FileDialogState &dialog, QString *file, int *filterIndex) override;
    bool ChooseFolder(QWidget *owner, const QString &startFolder, QString *folder) override;
    void ShowMessage(QWidget *owner, const QString &caption, const QString &text) override;
    bool AskYesNo(QWidget *owner, const QString &caption, const QString &text) override;
    QString InputBox(QWidget *owner, const QString &caption, const QString &prompt,
                     const QString &defaultText) override;
    bool ChooseFont(QWidget *owner, FontRecord *font) override;
    void OpenWithShell(const QString &fileOrAddress) override;
};

// "Name|*.a;*.b|Other|*.c" as Qt's name filters: "Name (*.a *.b) (M)",
// "Other (*.c) (M)", where M are the patterns that match (MatchingPatterns).
// A file dialog prepared by PrepareFileDialog shows "Name (*.a *.b)".
QStringList QtNameFilters(const QString &filter);

// The patterns as Qt's file dialog must be given them to match what they match
// on Windows: "*.*" becomes "*" (names without a dot too), and every letter
// matches either case ("*.qdx" also as "*.[qQ][dD][xX]").
QStringList MatchingPatterns(const QStringList &patterns);

// Sets up a non-native file dialog for the prompt: its filters (the
// 1-based filter index selected) and the file name it starts with.
void PrepareFileDialog(QFileDialog &dialog, const FileDialogState &state);

// The 1-based index of the filter chosen in a dialog PrepareFileDialog set
// up; 0 when none is.
int ChosenFilterIndex(const QFileDialog &dialog);

// Whether text names a web address (a scheme such as http: before the rest)
// rather than a local file.
bool IsWebAddress(const QString &text);

}  // namespace qdx

#endif
