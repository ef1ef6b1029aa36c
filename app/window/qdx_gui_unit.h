// The main window TForm1: tool bar, menus, editor and status bar, and the
// commands behind them. One header; the definitions are split by concern:
//   qdx_gui_unit.cpp  construction, start, activation, resize, close, keys
//   documents.cpp     open, save, close, the save prompt, status line, document state
//   settings.cpp      settings file and the Reopen submenu
//   editing.cpp       Edit menu, find, hyperlink, font
//   preview.cpp       preview, About, web pages
//   batch.cpp         the two batch conversions
//   session_end.cpp   the end of a session from outside, and the text it kept
#ifndef QDX_GUI_UNIT_H
#define QDX_GUI_UNIT_H

#include <QByteArray>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "document_text.h"
#include "prompts.h"
#include "recent_files.h"   // settings
#include "settings_file.h"  // settings

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QKeyEvent;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QToolButton;
class TFindDialog;  // the modeless find dialog (editing)
struct QdxContainerInfo;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // arguments: the command line without the program name; the first one is
    // opened once the window is first shown. settingsPath: the settings file.
    // prompts: every modal question and the shell call; not owned. When null
    // the window makes and owns real dialogs.
    TForm1(const QStringList &arguments, const QString &settingsPath, qdx::Prompts *prompts = nullptr,
           QWidget *parent = nullptr);
    ~TForm1() override;

    // --- Components -------------------------------------------------------
    QToolBar *ToolBar1 = nullptr;
    QToolButton *OpenButton = nullptr;
    QToolButton *CloseButton = nullptr;
    QToolButton *SaveButton = nullptr;
    QToolButton *FindButton = nullptr;
    QToolButton *LinkButton = nullptr;
    QToolButton *FontButton = nullptr;
    QToolButton *PreviewButton = nullptr;
    QToolButton *ExitButton = nullptr;

    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *Open1 = nullptr;
    QMenu *Reopen1 = nullptr;
    QAction *Close1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *N4 = nullptr;
    QMenu *Batchconvert1 = nullptr;
    QAction *FromQDX1 = nullptr;
    QAction *ToQDX1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Edit1 = nullptr;
    QAction *Undo1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Cut1 = nullptr;
    QAction *Copy1 = nullptr;
    QAction *Paste1 = nullptr;
    QAction *Delete1 = nullptr;
    QAction *N6 = nullptr;
    QAction *Find1 = nullptr;
    QMenu *View1 = nullptr;
    QAction *Preview1 = nullptr;
    QMenu *Format1 = nullptr;
    QAction *Font1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *About1 = nullptr;
    QAction *N3 = nullptr;
    QAction *Update1 = nullptr;
    QAction *N5 = nullptr;
    QAction *GototheOskelswebsite1 = nullptr;

    QPlainTextEdit *RichEdit1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    // The dialogs' remembered settings; the dialogs themselves are prompts.
    qdx::FileDialogState OpenDialog1;
    qdx::FileDialogState SaveDialog1;
    qdx::FontRecord FontDialog1;
    TFindDialog *FindDialog1 = nullptr;

    // --- Document state ---------------------------------------------------
    // What the editor shows, as far as the document commands care.
    enum class DocumentState {
        Started,  // nothing opened since the window was made
        Closed,   // Close emptied the editor
        Opened,   // a file was opened
        Log,      // a batch conversion logged what it converted
    };

    QString CurrentFileName;  // the open document as opened; empty when none
    QString WorkFileName;     // the file that last held the editor's text

    // The modified flag: set by user edits, cleared only by the program.
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // The one text the status bar shows.
    QString StatusText() const;
    void SetStatusText(const QString &text);

    // The editor's text as a plain document: CR LF line breaks, in the
    // document's encoding. A Latin-1 document that gained characters Latin-1
    // can't hold becomes UTF-8 here, and *switchedToUtf8 says so.
    QByteArray EncodedEditorText(bool *switchedToUtf8 = nullptr) const;

    // Writes the editor's text to fileName as a plain document, replacing the
    // file only once the whole text is on disk (through a link: the linked
    // file). On failure tells the user "Cannot create file " + fileName and
    // returns false.
    bool WritePlainText(const QString &fileName);

    // Empties the editor: no text, no undo history, modified flag clear.
    void EmptyEditor();

    // Enables LinkButton exactly when the editor has selected text.
    void EnableLinkButtonForSelection();

public slots:
    // --- Start, activation, resize, close (qdx_gui_unit.cpp) --------------
    void FormCreate();
    void FormActivate();
    void FormResize();
    // False when the user wanted the text saved and it wasn't: the window
    // stays open and nothing is written.
    bool FormClose();
    void ExitBitBtnClick();

    // --- Documents (documents.cpp) ----------------------------------------
    void OpenBitBtnClick();
    void CloseBitBtnClick();
    // True when the text is on disk, or when there was none to save.
    bool SaveBitBtnClick();
    void RichEdit1KeyDown();
    void OpenDocument(const QString &name);
    // False when the user answered Yes and the save did not complete: the
    // text and the modified flag are kept, and the caller gives up.
    bool PromptSaveAndClear();
    void UpdateStatusLine();
    bool LooksLikeHtml() const;

    // --- Editing, find, hyperlink, font (editing.cpp) ---------------------
    void RichEdit1SelectionChange();
    void RichEdit1Enter();
    void Edit1Click();
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void Find1Click();
    QString GetSearchSeed();
    void FindDialog1Find();
    void LinkButtonClick();
    void Font1Click();

    // --- Preview and help (preview.cpp) -----------------------------------
    void View1Click();
    void Preview1Click();
    void About1Click();
    void Update1Click();
    void GototheOskelswebsite1Click();

    // --- Batch conversion (batch.cpp) -------------------------------------
    void FromQDX1Click();
    void ToQDX1Click();

    // --- Settings and recent files (settings.cpp) -------------------------
    void RebuildReopenMenu();
    void ReopenItemClick(QAction *Sender);

public:
    // --- The end of a session (session_end.cpp) ---------------------------
    // Where a modified text is kept when the session ends, and where the first
    // show looks for one to offer back; "" (the default): nowhere.
    void SetRecoveryFolder(const QString &folder) { recoveryFolder_ = folder; }
    // Closes the window without questions: a modified text is kept in the
    // recovery folder, and the settings are written as at every close.
    void EndSession();

    // --- Settings and recent files (settings.cpp) -------------------------
    // The remembered files behind the Reopen submenu, alphabetical.
    qdx::RecentFiles RecentFiles;

    // The editor's font as requested: the family as named (also where the
    // system substitutes another) and the Windows colour. Setting shows it.
    const qdx::FontRecord &EditorFont() const { return editorFont_; }
    void SetEditorFont(const qdx::FontRecord &font);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend int32_t AppendChunkToEditor(const unsigned char *buffer, int32_t count);
    friend void ShellOpen(const QString &file, const QString &parameters, const QString &folder,
                          int showCommand);  // preview.cpp

    // The window's smallest outer size.
    static constexpr QSize MinimumOuterSize{410, 280};

    // --- Construction (qdx_gui_unit.cpp) ----------------------------------
    void BuildToolBar();
    void BuildMenus();
    void BuildEditor();
    void BuildStatusBar();
    void ConnectHandlers();
    void CollectMenuShortcuts();
    bool HandleMenuShortcut(QKeyEvent *key);
    bool HandleFileDrop(QEvent *event);

    qdx::Prompts *prompts_ = nullptr;
    std::unique_ptr<qdx::Prompts> ownedPrompts_;
    QStringList arguments_;
    QString settingsPath_;
    bool shownOnce_ = false;
    bool commandLineOpened_ = false;

    struct MenuShortcut {
        QAction *item;
        QMenu *topMenu;
    };
    std::vector<MenuShortcut> menuShortcuts_;
    const MenuShortcut *FindMenuShortcut(const QKeyEvent *key) const;

    // --- Documents (documents.cpp) ----------------------------------------
    // Enables Save, Close, Find and Preview and captions Close for the state;
    // the one place that does.
    void ShowDocumentState(DocumentState state);
    void ShowEditorText(const QString &text);
    void ShowDocumentBytes(const QByteArray &bytes);
    bool LoadPlainFile(const QString &file);
    void OpenContainer(const QString &file);
    int32_t UnpackIntoEditor(const QString &file, const QString &temp, QdxContainerInfo *info);
    bool SaveAsContainer(const QString &target, const QByteArray &bytes);
    bool SaveAsPlainFile(const QString &target, const QByteArray &bytes);
    bool WriteDocumentFile(const QString &fileName, const QByteArray &bytes);
    int32_t CollectChunk(const unsigned char *buffer, int32_t count);
    void TrackUserEdits();

    QLabel *statusLabel_ = nullptr;
    bool modified_ = false;
    qdx::TextEncoding documentEncoding_ = qdx::TextEncoding::Utf8;
    qdx::LineBreak documentLineBreak_ = qdx::LineBreak::CrLf;
    QByteArray chunkBytes_;                   // a container's text while it is unpacked
    bool chunkLimitHit_ = false;              // the container's text outgrew the editor
    bool chunksStoppedBySessionEnd_ = false;  // the session ended while it was unpacked

    // --- Editing, find, hyperlink, font (editing.cpp) ---------------------
    QString SelectedEditorText() const;  // line breaks as '\n'
    void FitEditorToCaretLine();
    void HoldCaretLit(bool lit);
    int savedFlashTime_ = -1;  // the caret's flash time while a long line holds it lit, else -1

    // --- The end of a session (session_end.cpp) ---------------------------
    void KeepTextForRecovery();
    void OfferRecoveredText();
    void ShowRecoveredText(const QString &name, const QByteArray &bytes);
    void ForgetRecoveredText();

    QString recoveryFolder_;
    // The kept file the editor's text came back from: it stays until that
    // text is saved or leaves the editor, so a crash can't take it.
    QString recoveredFile_;
    bool endingSession_ = false;

    // --- Settings and recent files (settings.cpp) -------------------------
    void ReadSettings();
    void WriteSettings();
    void AddRecentFile(const QString &name);
    void ReadWindowPlacement();
    void ReadEditorFont();
    void ReadRecentFiles();
    QStringList StoredRecentFileNames() const;
    void WriteWindowPlacement();
    void WriteEditorFont();
    void WriteRecentFiles();

    std::unique_ptr<qdx::SettingsFile> IniFile;  // from FormCreate to the end of FormClose
    qdx::FontRecord editorFont_;

    // --- Batch conversion (batch.cpp) -------------------------------------
    struct BatchCommand;
    void RunBatch(const BatchCommand &command);
    bool ChooseBatchFiles(QStringList *files);
    bool ChooseBatchFolder(const QStringList &files, QString *folder);
    void ConvertBatch(const BatchCommand &command, const QStringList &files, const QString &folder);
    void AppendLogLine(const QString &line);
};

// The one main window of the program; set while a TForm1 exists.
extern TForm1 *Form1;

// The decompressor's chunk callback while a container is opened: collects the
// bytes for the editor. Returns count, or -1 to stop once the text would
// exceed what the editor holds.
int32_t AppendChunkToEditor(const unsigned char *buffer, int32_t count);

// The save-dialog filter index (1..4) that suits a file name.
int FilterIndexForExt(const QString &name);

// The name's extension without its dot, or "".
QString GetExtNoDot(const QString &name);

// The path followed by the platform separator unless it already ends in one.
QString AddBackslash(const QString &path);

// --- Batch conversion (batch.cpp) ---------------------------------------------

// The open dialog's own title while a batch command borrows the dialog.
extern QString SavedDialogTitle;

// --- Preview and help (preview.cpp) -----------------------------------------

// The show command everything handed to the shell is opened with.
#ifndef SW_SHOW
constexpr int SW_SHOW = 5;
#endif

// The maker's home page and update page, fixed when the program is built;
// each at most 79 characters.
extern const char WebPageAddress[];
extern const char UpdatePageAddress[];

// Hands a file or a web address to the desktop, which opens it with the
// program registered for it, through the main window's prompts. The call
// returns at once and a failure goes unreported. The desktop's handler takes
// neither parameters, nor a folder, nor a show command: callers pass "", ""
// and SW_SHOW. Without a main window nothing is opened.
void ShellOpen(const QString &file, const QString &parameters, const QString &folder, int showCommand);

#endif
