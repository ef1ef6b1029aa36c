// The prompts as real Qt dialogs.
#ifndef QDX_QT_PROMPTS_H
#define QDX_QT_PROMPTS_H

#include <QColor>
#include <QStringList>

#include "prompts.h"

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

// "Name|*.a;*.b|Other|*.c" as Qt's name filters: "Name (*.a *.b)", "Other (*.c)".
QStringList QtNameFilters(const QString &filter);

// Whether text names a web address (a scheme such as http: before the rest)
// rather than a local file.
bool IsWebAddress(const QString &text);

}  // namespace qdx

#endif
