// Every modal question the window asks, and the shell call, behind one
// replaceable interface: the program uses QtPrompts (real dialogs), tests
// script the answers so that no test ever blocks on a dialog or starts a browser.
#ifndef QDX_PROMPTS_H
#define QDX_PROMPTS_H

#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace qdx {

// A file dialog's settings as the window keeps them. Filters use the
// "Name|*.a;*.b|Name|*.c" form; filterIndex is 1-based.
struct FileDialogState {
    QString title;
    QString filter;
    int filterIndex = 1;
    QString fileName;
    QString defaultExt;
    bool multiSelect = false;
};

// The editor font as the settings file and the font dialog see it. colour is
// a Windows colour: 0x00BBGGRR, or 0x80000000 + a system colour index.
struct FontRecord {
    QString family = QStringLiteral("MS Sans Serif");
    int points = 9;
    int32_t colour = INT32_MIN + 8;  // the window-text system colour, -2147483640
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // The open dialog. Names of missing files are accepted. On OK: true, the
    // chosen files as full paths (at least one) and the filter index in use.
    virtual bool OpenFiles(QWidget *owner, const FileDialogState &dialog, QStringList *files,
                           int *filterIndex) = 0;

    // The save dialog. It asks no overwrite question and adds no suffix. On OK:
    // true, the name as typed and the filter index chosen.
    virtual bool SaveFile(QWidget *owner, const FileDialogState &dialog, QString *file, int *filterIndex) = 0;

    // The folder prompt, opened at startFolder. A folder that does not exist
    // may be typed; the prompt has the user confirm it. On OK: true and the
    // folder (the caller creates it with its parents).
    virtual bool ChooseFolder(QWidget *owner, const QString &startFolder, QString *folder) = 0;

    // A message box with one OK button.
    virtual void ShowMessage(QWidget *owner, const QString &caption, const QString &text) = 0;

    // A message box with Yes and No buttons, no icon. True for Yes.
    virtual bool AskYesNo(QWidget *owner, const QString &caption, const QString &text) = 0;

    // The one-line input box. OK gives the edited text; Cancel gives the
    // default text back (as the platform's input box does).
    virtual QString InputBox(QWidget *owner, const QString &caption, const QString &prompt,
                             const QString &defaultText) = 0;

    // The font dialog, offering colour, underline and strike-out. On OK: true
    // and *font replaced.
    virtual bool ChooseFont(QWidget *owner, FontRecord *font) = 0;

    // Hands a local file or a web address to the desktop's default handler.
    virtual void OpenWithShell(const QString &fileOrAddress) = 0;
};

}  // namespace qdx

#endif
