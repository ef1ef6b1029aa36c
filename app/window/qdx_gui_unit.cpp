// TForm1: building the window, start, activation, resize, close and the
// window-wide menu keys.
#include "qdx_gui_unit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>

#include "qdx_unit.h"
#include "qt_files.h"
#include "qt_prompts.h"
#include "tool_icons.h"

// Set by a window's constructor and cleared by that same window's destructor. ShellOpen reaches
// the prompts through it and does nothing while it is null.
TForm1 *Form1 = nullptr;

namespace {

// The file dialogs' filter as the form holds it, and the one the program
// gives both dialogs at start-up.
const char *const FormDialogFilter = "QDX files|*.qdx|HTML files|*.htm|Text files|*.txt|All files|*.*";
// FormCreate puts this filter in place of FormDialogFilter, so the form's filter holds only during
// construction. The filter indices set in the constructor stay as they are.
const char *const DialogFilter = "QDX files|*.qdx;*.*_z|HTML files|*.htm|Text files|*.txt|All files|*.*";

QString WindowCaption() {
    return QStringLiteral("qdx %1 by %2 (%3)")
        .arg(QString::fromUtf8(VersionText()), QString::fromUtf8(AuthorText()),
             QString::fromUtf8(ReleaseDateText()));
}

// A dropped file's name by its own bytes: QUrl::toLocalFile() would turn a
// byte that isn't UTF-8 into U+FFFD, the name of another file.
QString DroppedPath(const QUrl &url) {
    // path(FullyEncoded) keeps each non-ASCII byte percent-encoded, so toLatin1 loses nothing, and
    // fromPercentEncoding gives back the name's raw bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return qdx::PathText(bytes.toStdString());
}

// The first local file a drag carries, or "".
QString DroppedLocalFile(const QMimeData *data) {
    if (!data || !data->hasUrls()) return QString();
    // URLs that are not local files, such as web links, are skipped. The first local file wins,
    // and any later files in the same drag are ignored.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile()) return DroppedPath(url);
    return QString();
}

}  // namespace

TForm1::TForm1(const QStringList &arguments, const QString &settingsPath, qdx::Prompts *prompts,
               QWidget *parent)
    : QMainWindow(parent), prompts_(prompts), arguments_(arguments), settingsPath_(settingsPath) {
    Form1 = this;
    // Without prompts from the caller, the window creates its own Qt prompts and owns them through
    // ownedPrompts_. prompts_ then points into that object for the window's lifetime.
    if (!prompts_) {
        ownedPrompts_ = std::make_unique<qdx::QtPrompts>();
        prompts_ = ownedPrompts_.get();
    }

    // The order matters: the editor, the tool buttons and the menu items must exist before
    // ConnectHandlers wires them, and CollectMenuShortcuts must run after the menus have their
    // shortcuts.
    BuildEditor();
    BuildToolBar();
    BuildMenus();
    BuildStatusBar();
    ConnectHandlers();
    CollectMenuShortcuts();

    OpenDialog1.filter = QString::fromLatin1(FormDialogFilter);
    OpenDialog1.filterIndex = 1;
    SaveDialog1.filter = QString::fromLatin1(FormDialogFilter);
    SaveDialog1.filterIndex = 1;
    SaveDialog1.defaultExt = QStringLiteral("htm");

    resize(637, 545);
    setAcceptDrops(true);
    // Runs last, once every widget exists; it enables Reopen1 according to what ReadSettings left
    // in it.
    FormCreate();
}

TForm1::~TForm1() {
    // The flash time is an application-wide setting, so a caret held lit on a long line must get
    // its blink back before this window is gone.
    HoldCaretLit(false);
    // Cleared only when Form1 still names this window, so another window's pointer is left alone.
    if (Form1 == this) Form1 = nullptr;
}

// --- Construction ---------------------------------------------------------

void TForm1::BuildEditor() {
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With both scroll bars always shown, the text area keeps its size as long lines come and go.
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The editor starts with FontDialog1's family and size, the same record the font dialog opens
    // with.
    RichEdit1->setFont(QFont(FontDialog1.family, FontDialog1.points));
    setCentralWidget(RichEdit1);
    setFocusProxy(RichEdit1);
    TrackUserEdits();
}

void TForm1::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    // With the toggle action hidden and no context menu on the window, the user has no way to hide
    // the tool bar.
    ToolBar1->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto add = [this](const char *caption, const char *hint, qdx::ToolIcon icon, int width) {
        auto *button = new QToolButton(ToolBar1);
        button->setText(QString::fromLatin1(caption));
        button->setToolTip(QString::fromLatin1(hint));
        button->setIcon(qdx::MakeToolIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        // A click on a tool button does not take the focus, so the editor's selection and caret
        // stay active for Find and Link.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(width);
        ToolBar1->addWidget(button);
        return button;
    };
    OpenButton = add("Open", "Open file", qdx::ToolIcon::Open, 75);
    CloseButton = add("Close", "Close file", qdx::ToolIcon::Close, 75);
    SaveButton = add("Save ...", "Save file", qdx::ToolIcon::Save, 80);
    FindButton = add("Find ...", "Search for words in the text", qdx::ToolIcon::Find, 75);
    LinkButton = add("Link ...", "Create a hyperlink for highlighted text", qdx::ToolIcon::Link, 75);
    FontButton = add("Font", "Change editor font", qdx::ToolIcon::Font, 75);
    PreviewButton = add("Preview", "Load web browser to preview this document", qdx::ToolIcon::Preview, 85);
    ExitButton = add("Exit", "Exit", qdx::ToolIcon::Exit, 75);
}

void TForm1::BuildMenus() {
    MainMenu1 = menuBar();
    // Items made without a shortcut get an empty key sequence, and CollectMenuShortcuts leaves
    // them out.
    auto item = [](QMenu *menu, const char *caption, QKeySequence shortcut = QKeySequence()) {
        QAction *action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(shortcut);
        return action;
    };

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Open1 = item(File1, "&Open ...", QKeySequence(Qt::CTRL | Qt::Key_O));
    Reopen1 = File1->addMenu(QStringLiteral("Reopen "));
    Close1 = item(File1, "&Close");
    Save1 = item(File1, "&Save ...", QKeySequence(Qt::CTRL | Qt::Key_S));
    N4 = File1->addSeparator();
    Batchconvert1 = File1->addMenu(QStringLiteral("Batch convert"));
    FromQDX1 = item(Batchconvert1, "From QDX ...");
    ToQDX1 = item(Batchconvert1, "To QDX ...");
    N1 = File1->addSeparator();
    Exit1 = item(File1, "E&xit");

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Undo1 = item(Edit1, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    N2 = Edit1->addSeparator();
    Cut1 = item(Edit1, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = item(Edit1, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = item(Edit1, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    Delete1 = item(Edit1, "Delete", QKeySequence(Qt::Key_Delete));
    N6 = Edit1->addSeparator();
    Find1 = item(Edit1, "Find ...", QKeySequence(Qt::CTRL | Qt::Key_F));

    View1 = MainMenu1->addMenu(QStringLiteral("View"));
    Preview1 = item(View1, "Preview");

    Format1 = MainMenu1->addMenu(QStringLiteral("Forma&t"));
    Font1 = item(Format1, "&Font ...");

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    // Ctrl+A opens About here; the event filter claims it, so the editor never selects all on it.
    About1 = item(Help1, "&About ...", QKeySequence(Qt::CTRL | Qt::Key_A));
    N3 = Help1->addSeparator();
    Update1 = item(Help1, "Check for updates ...");
    N5 = Help1->addSeparator();
    GototheOskelswebsite1 = item(Help1, "&Oskel's web page");
}

void TForm1::BuildStatusBar() {
    StatusBar1 = statusBar();
    StatusBar1->setSizeGripEnabled(true);
    statusLabel_ = new QLabel(StatusBar1);
    statusLabel_->setTextFormat(Qt::PlainText);
    // A long name must not widen the window.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A stretch of 1 lets the label take all of the bar's free width.
    StatusBar1->addPermanentWidget(statusLabel_, 1);
}

void TForm1::ConnectHandlers() {
    auto click = [this](QToolButton *button, auto handler) {
        connect(button, &QToolButton::clicked, this, handler);
    };
    click(OpenButton, &TForm1::OpenBitBtnClick);
    click(CloseButton, &TForm1::CloseBitBtnClick);
    click(SaveButton, &TForm1::SaveBitBtnClick);
    click(FindButton, &TForm1::Find1Click);
    click(LinkButton, &TForm1::LinkButtonClick);
    click(FontButton, &TForm1::Font1Click);
    click(PreviewButton, &TForm1::Preview1Click);
    click(ExitButton, &TForm1::ExitBitBtnClick);

    auto run = [this](QAction *item, auto handler) { connect(item, &QAction::triggered, this, handler); };
    run(Open1, &TForm1::OpenBitBtnClick);
    run(Close1, &TForm1::CloseBitBtnClick);
    run(Save1, &TForm1::SaveBitBtnClick);
    run(FromQDX1, &TForm1::FromQDX1Click);
    run(ToQDX1, &TForm1::ToQDX1Click);
    run(Exit1, &TForm1::ExitBitBtnClick);
    run(Undo1, &TForm1::Undo1Click);
    run(Cut1, &TForm1::Cut1Click);
    run(Copy1, &TForm1::Copy1Click);
    run(Paste1, &TForm1::Paste1Click);
    run(Delete1, &TForm1::Delete1Click);
    run(Find1, &TForm1::Find1Click);
    run(Preview1, &TForm1::Preview1Click);
    run(Font1, &TForm1::Font1Click);
    run(About1, &TForm1::About1Click);
    run(Update1, &TForm1::Update1Click);
    run(GototheOskelswebsite1, &TForm1::GototheOskelswebsite1Click);

    // aboutToShow refreshes the Edit and View items just before the menu opens; HandleMenuShortcut
    // calls the same handlers for keys.
    connect(Edit1, &QMenu::aboutToShow, this, &TForm1::Edit1Click);
    connect(View1, &QMenu::aboutToShow, this, &TForm1::View1Click);

    connect(RichEdit1, &QPlainTextEdit::selectionChanged, this, &TForm1::RichEdit1SelectionChange);
    // Each caret move checks again whether the caret's line is long enough to need a cached layout
    // and a steady caret.
    connect(RichEdit1, &QPlainTextEdit::cursorPositionChanged, this, &TForm1::FitEditorToCaretLine);
    // The filter on the editor sees its keys and focus changes, the one on the viewport sees drops
    // on the text area, and the one on the window sees keys sent to the window itself.
    RichEdit1->installEventFilter(this);
    RichEdit1->viewport()->installEventFilter(this);
    installEventFilter(this);
}

// Every menu item with a shortcut, with the top-level menu it sits in.
void TForm1::CollectMenuShortcuts() {
    menuShortcuts_.clear();
    // Recurses into submenus and passes down the top-level menu of the branch, so an item in a
    // submenu is filed under its top-level menu.
    std::function<void(QMenu *, QMenu *)> collect = [&](QMenu *menu, QMenu *top) {
        for (QAction *action : menu->actions()) {
            if (action->menu())
                collect(action->menu(), top);
            else if (!action->shortcut().isEmpty())
                menuShortcuts_.push_back({action, top});
        }
    };
    // The list is a snapshot: an item given a shortcut after this call is not handled until the
    // list is rebuilt.
    for (QAction *topAction : MainMenu1->actions())
        if (topAction->menu()) collect(topAction->menu(), topAction->menu());
}

// --- Start, activation, resize, close -------------------------------------

void TForm1::FormCreate() {
    move(1, 1);
    setWindowTitle(WindowCaption());
    CurrentFileName.clear();
    WorkFileName.clear();

    ShowDocumentState(DocumentState::Started);

    ReadSettings();
    // Reopen stays disabled when the settings left it without entries.
    Reopen1->setEnabled(!Reopen1->actions().isEmpty());

    OpenDialog1.filter = QString::fromLatin1(DialogFilter);
    SaveDialog1.filter = QString::fromLatin1(DialogFilter);
}

// Opens the command-line file. Runs once, when the window is first shown.
void TForm1::FormActivate() {
    EnableLinkButtonForSelection();
    // The link button is refreshed on every call, but the start-up work runs only once, even if
    // FormActivate is called again.
    if (commandLineOpened_) return;
    commandLineOpened_ = true;
    // Recovered text is offered before the command-line file is opened.
    OfferRecoveredText();
    // Only the first argument is opened; any further names are ignored.
    if (!arguments_.isEmpty()) OpenDocument(arguments_.first());
}

void TForm1::FormResize() {
    // frame is what the window frame adds to the client size, and subtracting it turns the outer
    // MinimumOuterSize into a client minimum. For example, a frame of 8 by 31 and an outer minimum
    // of 400 by 300 give a client minimum of 392 by 269.
    const QSize frame = frameGeometry().size() - size();
    const QSize minimum = MinimumOuterSize - frame;
    if (minimumSize() != minimum) setMinimumSize(minimum);
    // Grows a window that is already below the new minimum, for example when the frame size has
    // changed.
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
}

bool TForm1::FormClose() {
    // When the session ends, the text is kept for recovery without asking. Otherwise the user may
    // cancel, and the window then stays open with its settings left unwritten.
    if (endingSession_)
        KeepTextForRecovery();
    else if (!PromptSaveAndClear())
        return false;
    WriteSettings();
    return true;
}

void TForm1::ExitBitBtnClick() {
    close();
}

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Only the first show sets the focus and schedules FormActivate; a later show, for example
    // after the window is restored, does nothing here.
    if (shownOnce_) return;
    shownOnce_ = true;
    RichEdit1->setFocus();
    // After the show has finished, so that a message about the file appears
    // over a visible window.
    QTimer::singleShot(0, this, &TForm1::FormActivate);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the window open when FormClose refuses.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

// --- Keys and drops ---------------------------------------------------------

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    // Keys sent to the window and keys sent to the editor go through the same code. The viewport
    // is checked separately, because drops on the text land there and not on the editor.
    if (watched == RichEdit1 || watched == this) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claim the menu keys, so the editor's own Ctrl+A/C/V/X/Z and Del
            // never act and the key press comes to HandleMenuShortcut.
            if (FindMenuShortcut(static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            // A handled menu key stops here, before RichEdit1KeyDown or the editor sees it.
            if (HandleMenuShortcut(static_cast<QKeyEvent *>(event))) return true;
            if (watched == RichEdit1) {
                // Called on the press before the editor handles the key, and again on the release,
                // after the editor has handled it.
                RichEdit1KeyDown();
                // Shift+Enter breaks the line like Enter: the editor's own line
                // separator is no line break in a saved document.
                if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::InsertLineSeparator)) {
                    RichEdit1->insertPlainText(QStringLiteral("\n"));
                    return true;
                }
            }
            break;
        case QEvent::KeyRelease:
            if (watched == RichEdit1) RichEdit1KeyDown();
            break;
        case QEvent::FocusIn:
            // Focus returning to the editor refreshes the link button.
            if (watched == RichEdit1) RichEdit1Enter();
            break;
        default: break;
        }
    } else if (watched == RichEdit1->viewport()) {
        if (HandleFileDrop(event)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

const TForm1::MenuShortcut *TForm1::FindMenuShortcut(const QKeyEvent *key) const {
    // Key code 0 and Key_unknown never match an item.
    if (key->key() == 0 || key->key() == Qt::Key_unknown) return nullptr;
    // The keypad modifier is dropped, so Del on the number pad matches the Delete item as the main
    // Del key does.
    const QKeySequence pressed(key->keyCombination().toCombined() & ~Qt::KeypadModifier);
    for (const MenuShortcut &entry : menuShortcuts_)
        if (entry.item->shortcut() == pressed) return &entry;
    return nullptr;
}

// A menu item's shortcut: its top-level menu's update handler first, then the
// item when it is enabled. The key is used up either way.
bool TForm1::HandleMenuShortcut(QKeyEvent *key) {
    const MenuShortcut *entry = FindMenuShortcut(key);
    if (!entry) return false;
    if (entry->topMenu == Edit1)
        Edit1Click();
    else if (entry->topMenu == View1)
        View1Click();
    // For example, Ctrl+X with nothing selected: Edit1Click disables Cut1, trigger is skipped, and
    // the editor never cuts.
    if (entry->item->isEnabled()) entry->item->trigger();
    key->accept();
    return true;
}

// A local file dropped anywhere on the window opens as if chosen in the open
// dialog.
bool TForm1::HandleFileDrop(QEvent *event) {
    // Enter and Move must be accepted as well, or the drop itself is never delivered here.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Returning false hands a drag without a local file on to the default handling.
        if (DroppedLocalFile(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString file = DroppedLocalFile(drop->mimeData());
        if (file.isEmpty()) return false;
        drop->acceptProposedAction();
        // Not inside the drop itself: the open may ask questions.
        QTimer::singleShot(0, this, [this, file] { OpenDocument(file); });
        return true;
    }
    default: return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    // The window's own drag handlers share HandleFileDrop with the viewport's filter, so a file
    // dropped elsewhere on the window also opens.
    if (!HandleFileDrop(event)) QMainWindow::dragEnterEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent *event) {
    if (!HandleFileDrop(event)) QMainWindow::dragMoveEvent(event);
}

void TForm1::dropEvent(QDropEvent *event) {
    if (!HandleFileDrop(event)) QMainWindow::dropEvent(event);
}
