// TForm1: the settings file and the Reopen submenu of recent files.
#include "qdx_gui_unit.h"

#include "qt_files.h"
#include "settings_file.h"
#include "windows_colour.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const QString WindowSection = QStringLiteral("window");
const QString EditorSection = QStringLiteral("editor");
const QString FilesSection = QStringLiteral("Files");

// Only this many recent files go to the file; the list itself has no limit.
constexpr int StoredRecentFiles = 16;

// The frame around the window's client area, as far as the platform knows it.
QMargins FrameMargins(const QWidget &window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The frame is known only once the window is on screen, so the outer size read
// from the file is set again then; for a window shown maximized, when it first
// returns to its normal state. Otherwise the window would grow by its frame at
// every start.
class OuterSizeOnceFramed : public QObject {
public:
    OuterSizeOnceFramed(QWidget *window, QSize outerSize)
        : QObject(window), window_(window), outerSize_(outerSize) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange))
            QTimer::singleShot(0, this, &OuterSizeOnceFramed::ApplyWhenNormal);
        return false;
    }

private:
    void ApplyWhenNormal() {
        constexpr Qt::WindowStates notNormal =
            Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
        if (!window_->isVisible() || (window_->windowState() & notNormal))
            return;  // wait for the next change of state
        window_->resize(outerSize_.shrunkBy(FrameMargins(*window_)));
        deleteLater();
    }

    QWidget *window_;
    QSize outerSize_;
};

// A size larger than the whole desktop can't be shown (a huge one can't even
// be drawn), so it is reduced to the desktop.
QSize ShowableSize(QSize outer, const QWidget &window) {
    const QScreen *screen = window.screen();
    return screen ? outer.boundedTo(screen->virtualSize()) : outer;
}

// A position is used as read, however far off screen, as long as the window's
// far edge is still a number.
int PositionWithFarEdgeInRange(int position, int extent) {
    return std::min(position, std::numeric_limits<int>::max() - extent);
}

}  // namespace

// --- Reading, while the window is created ----------------------------------

void TForm1::ReadSettings() {
    IniFile = std::make_unique<qdx::SettingsFile>(settingsPath_);
    IniFile->Load();
    ReadWindowPlacement();
    ReadEditorFont();
    FontDialog1 = EditorFont();
    ReadRecentFiles();
}

// Each value defaults to the window as it stands.
void TForm1::ReadWindowPlacement() {
    const QRect current = frameGeometry();
    const int left = IniFile->ReadInteger(WindowSection, QStringLiteral("Left"), current.left());
    const int top = IniFile->ReadInteger(WindowSection, QStringLiteral("Top"), current.top());
    const int width = IniFile->ReadInteger(WindowSection, QStringLiteral("Width"), current.width());
    const int height = IniFile->ReadInteger(WindowSection, QStringLiteral("Height"), current.height());
    const QSize outer = ShowableSize(QSize(width, height), *this);
    const QSize largest = outer.expandedTo(MinimumOuterSize);  // a smaller window grows once shown
    move(PositionWithFarEdgeInRange(left, largest.width()),
         PositionWithFarEdgeInRange(top, largest.height()));
    resize(outer.shrunkBy(FrameMargins(*this)));
    new OuterSizeOnceFramed(this, outer);
    if (IniFile->ReadBool(WindowSection, QStringLiteral("Max"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::ReadEditorFont() {
    qdx::FontRecord font = EditorFont();
    font.family = IniFile->ReadString(EditorSection, QStringLiteral("fontname"), font.family);
    font.points = IniFile->ReadInteger(EditorSection, QStringLiteral("fontsize"), font.points);
    font.colour = IniFile->ReadInteger(EditorSection, QStringLiteral("fontcolor"), font.colour);
    font.bold = IniFile->ReadBool(EditorSection, QStringLiteral("fontstyle.bold"), false);
    font.italic = IniFile->ReadBool(EditorSection, QStringLiteral("fontstyle.italic"), false);
    font.underline = IniFile->ReadBool(EditorSection, QStringLiteral("fontstyle.underline"), false);
    font.strikeOut = IniFile->ReadBool(EditorSection, QStringLiteral("fontstyle.strikeout"), false);
    SetEditorFont(font);
}

// Every entry of the section counts, whatever its key; empty ones don't. A
// name is its bytes, in whatever encoding they were written.
QStringList TForm1::StoredRecentFileNames() const {
    QStringList names;
    for (const qdx::IniEntry &entry : IniFile->ReadSection(FilesSection))
        if (!entry.bytes.isEmpty()) names.append(qdx::PathText(entry.bytes.toStdString()));
    return names;
}

void TForm1::ReadRecentFiles() {
    const QStringList names = StoredRecentFileNames();
    if (names.isEmpty()) return;
    for (const QString &name : names) RecentFiles.Add(name);
    RebuildReopenMenu();
}

// --- Writing, while the window closes ---------------------------------------

// The file is read afresh (another copy may have written it since), changed,
// and replaced whole, all under the lock that other copies closing take too;
// when it can't be written nothing of it changes.
void TForm1::WriteSettings() {
    if (!IniFile) return;  // already written by an earlier close
    const qdx::SettingsFileLock otherCopiesWait(IniFile->Path());
    IniFile->Load();
    WriteWindowPlacement();
    WriteEditorFont();
    WriteRecentFiles();
    IniFile->Save();
    IniFile.reset();
}

// A maximized window keeps the placement of its last normal close; a minimized
// one writes the bounds it returns to.
void TForm1::WriteWindowPlacement() {
    if (windowState() & Qt::WindowMaximized) {
        IniFile->WriteBool(WindowSection, QStringLiteral("Max"), true);
        return;
    }
    const QRect outer = (windowState() & Qt::WindowMinimized)
                            ? normalGeometry().marginsAdded(FrameMargins(*this))
                            : frameGeometry();
    IniFile->WriteInteger(WindowSection, QStringLiteral("Left"), outer.left());
    IniFile->WriteInteger(WindowSection, QStringLiteral("Top"), outer.top());
    IniFile->WriteInteger(WindowSection, QStringLiteral("Width"), outer.width());
    IniFile->WriteInteger(WindowSection, QStringLiteral("Height"), outer.height());
    IniFile->WriteBool(WindowSection, QStringLiteral("Max"), false);
}

void TForm1::WriteEditorFont() {
    const qdx::FontRecord font = EditorFont();
    IniFile->WriteString(EditorSection, QStringLiteral("fontname"), font.family);
    IniFile->WriteInteger(EditorSection, QStringLiteral("fontsize"), font.points);
    IniFile->WriteInteger(EditorSection, QStringLiteral("fontcolor"), font.colour);
    IniFile->WriteBool(EditorSection, QStringLiteral("fontstyle.bold"), font.bold);
    IniFile->WriteBool(EditorSection, QStringLiteral("fontstyle.italic"), font.italic);
    IniFile->WriteBool(EditorSection, QStringLiteral("fontstyle.underline"), font.underline);
    IniFile->WriteBool(EditorSection, QStringLiteral("fontstyle.strikeout"), font.strikeOut);
}

// Merges what another copy may have stored, then keeps the alphabetically
// first names. With no recent files the section stays as it is.
void TForm1::WriteRecentFiles() {
    if (RecentFiles.IsEmpty()) return;
    const QStringList stored = StoredRecentFileNames();
    IniFile->EraseSection(FilesSection);
    for (const QString &name : stored) RecentFiles.Add(name);
    const int count = std::min(RecentFiles.Count(), StoredRecentFiles);
    for (int k = 0; k < count; ++k)
        IniFile->WriteBytes(FilesSection, QString::number(k),
                            QByteArray::fromStdString(qdx::PathBytes(RecentFiles.At(k))));
}

// --- The editor font ----------------------------------------------------------

void TForm1::SetEditorFont(const qdx::FontRecord &font) {
    editorFont_ = font;
    RichEdit1->setFont(qdx::FontFromRecord(font));

    QPalette palette = RichEdit1->palette();
    const QColor colour = qdx::ColorFromWindowsColour(font.colour, QApplication::palette(RichEdit1));
    palette.setColor(QPalette::Active, QPalette::Text, colour);
    palette.setColor(QPalette::Inactive, QPalette::Text, colour);
    RichEdit1->setPalette(palette);
}

// --- Recent files and the Reopen submenu -------------------------------------

void TForm1::AddRecentFile(const QString &name) {
    RecentFiles.Add(name);
}

void TForm1::RebuildReopenMenu() {
    const QList<QAction *> items = Reopen1->actions();
    for (auto item = items.crbegin(); item != items.crend(); ++item) {
        Reopen1->removeAction(*item);
        (*item)->deleteLater();  // it may be the item whose click led here
    }
    for (const QString &name : RecentFiles.Names()) {
        auto *item =
            new QAction(qdx::ReadablePath(name).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        item->setData(name);
        connect(item, &QAction::triggered, this, [this, item] { ReopenItemClick(item); });
        Reopen1->addAction(item);
    }
}

void TForm1::ReopenItemClick(QAction *Sender) {
    OpenDocument(Sender->data().toString());
}
