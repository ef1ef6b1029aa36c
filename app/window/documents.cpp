// TForm1: the document — opening, saving, closing, the save prompt, the
// status line and the document state the commands show.
#include "qdx_gui_unit.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "container_verdict.h"
#include "environment.h"
#include "names.h"
#include "output_files.h"
#include "qdx_unit.h"
#include "qt_files.h"
#include "session_end.h"

namespace {

// The size of the file at a byte path, or -1.
int64_t SizeOf(const std::string &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    return error ? -1 : static_cast<int64_t>(size);
}

// The most file bytes the editor takes in; a larger document isn't opened.
constexpr qint64 EditorCapacity = qint64(256) * 1024 * 1024;

const QString MessageCaption = QStringLiteral("qdx");

// Where a save that can't replace its file by a rename keeps the backup,
// and a container save its temporaries when the file's folder takes none.
std::string SpareFolder() {
    return qdx::PathBytes(GetTempFolder());
}

// A new file named after a save's destination, that the save goes through:
// beside it, or, when its folder takes no new file (the file itself may
// still be writable), in the spare folder, which others may share.
std::optional<std::string> FreeFileFor(const std::string &destination, const char *suffix) {
    if (auto beside = qdx::CreateTemporaryFor(destination, destination, suffix, qdx::FreeName::Numbered))
        return beside;
    const std::string stem = qdx::AddBackslash(SpareFolder()) + qdx::FileNamePart(destination) + '.';
    return qdx::CreateFreeFile(stem, suffix, qdx::FreeName::Random, qdx::FileAccess::OwnerOnly);
}

// How a state sets a command: off, on, on while the text is a web page, or
// left as an earlier state set it.
enum class Setting { Off, On, ForWebPage, Kept };

// What a document state does to the commands. Find has no column: it follows
// Close, since whatever can be closed or cleared can be searched.
struct StateCommands {
    Setting save;
    bool close;
    Setting preview;
    const char *closeCaption;  // null: Close keeps the caption it has
};

// A log owns only Close and Find: Save and Preview stay as the document before
// it left them, and Close reads "Clear" until Close itself is used, also over
// a file opened after the log.
StateCommands CommandsFor(TForm1::DocumentState state) {
    using State = TForm1::DocumentState;
    switch (state) {
    case State::Started: return {Setting::Off, false, Setting::Off, nullptr};
    case State::Closed: return {Setting::Off, false, Setting::Off, "Close"};
    case State::Opened: return {Setting::On, true, Setting::ForWebPage, nullptr};
    case State::Log: return {Setting::Kept, true, Setting::Kept, "Clear"};
    }
    return {Setting::Off, false, Setting::Off, nullptr};
}

// Whether the name holds nothing but characters up to the blank (code 32).
bool IsBlankName(const QString &name) {
    for (const QChar c : name)
        if (c.unicode() > 32) return false;
    return true;
}

}  // namespace

// --- Plain functions ----------------------------------------------------------

int32_t AppendChunkToEditor(const unsigned char *buffer, int32_t count) {
    return Form1 ? Form1->CollectChunk(buffer, count) : -1;
}

int FilterIndexForExt(const QString &name) {
    return qdx::FilterIndexForExt(qdx::PathBytes(name));
}

QString GetExtNoDot(const QString &name) {
    return qdx::PathText(qdx::GetExtNoDot(qdx::PathBytes(name)));
}

QString AddBackslash(const QString &path) {
    return qdx::PathText(qdx::AddBackslash(qdx::PathBytes(path)));
}

// --- Editor text and state --------------------------------------------------

QString TForm1::StatusText() const {
    return statusLabel_->text();
}

void TForm1::SetStatusText(const QString &text) {
    statusLabel_->setText(text);
}

// The program keeps its own modified flag: every edit that enters the undo
// history sets it, and undoing back to the loaded text leaves it set.
void TForm1::TrackUserEdits() {
    QTextDocument *document = RichEdit1->document();
    connect(document, &QTextDocument::contentsChanged, this, [this, document] {
        if (!document->isModified()) return;
        modified_ = true;
        document->setModified(false);
    });
}

void TForm1::EmptyEditor() {
    ShowEditorText(QString());
    // What is typed next is new text.
    documentEncoding_ = qdx::TextEncoding::Utf8;
    documentLineBreak_ = qdx::LineBreak::CrLf;
}

// Replaces the editor's text; the undo history starts empty and the modified
// flag ends clear.
void TForm1::ShowEditorText(const QString &text) {
    ForgetRecoveredText();
    RichEdit1->setPlainText(text);
    RichEdit1->document()->setModified(false);
    modified_ = false;
}

// Shows a document's bytes as DecodeDocument reads them, and keeps their
// encoding and line break for the save. The text goes into the editor a piece
// at a time, so a large document never exists twice beside its bytes.
void TForm1::ShowDocumentBytes(const QByteArray &bytes) {
    documentEncoding_ = qdx::EncodingOf(bytes);
    documentLineBreak_ = qdx::LineBreakOf(bytes);
    ShowEditorText(QString());
    QTextDocument *document = RichEdit1->document();
    document->setUndoRedoEnabled(false);
    QTextCursor end(document);
    end.beginEditBlock();
    qdx::DecodeDocumentInPieces(bytes, documentEncoding_,
                                [&end](const QString &piece) { end.insertText(piece); });
    end.endEditBlock();
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    modified_ = false;
    RichEdit1->moveCursor(QTextCursor::Start);
}

void TForm1::EnableLinkButtonForSelection() {
    LinkButton->setEnabled(RichEdit1->textCursor().hasSelection());
}

QByteArray TForm1::EncodedEditorText(bool *switchedToUtf8) const {
    return qdx::EncodeDocument(RichEdit1->document()->toRawText(), documentEncoding_, documentLineBreak_,
                               switchedToUtf8);
}

bool TForm1::WritePlainText(const QString &fileName) {
    return WriteDocumentFile(fileName, EncodedEditorText());
}

// Writes a complete new file and only then puts it in place of the old one.
bool TForm1::WriteDocumentFile(const QString &fileName, const QByteArray &bytes) {
    const bool written =
        qdx::SaveFileAtomically(qdx::PathBytes(fileName), qdx::ByteView(bytes), SpareFolder());
    if (!written)
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Cannot create file ") + fileName);
    return written;
}

// --- Open ----------------------------------------------------------------------

void TForm1::OpenBitBtnClick() {
    QStringList files;
    int filterIndex = OpenDialog1.filterIndex;
    if (!prompts_->OpenFiles(this, OpenDialog1, &files, &filterIndex) || files.isEmpty()) return;
    OpenDialog1.filterIndex = filterIndex;
    OpenDialog1.fileName = files.first();
    OpenDocument(files.first());
}

void TForm1::OpenDocument(const QString &name) {
    if (IsBlankName(name)) return;
    if (qdx::HoldsForeignBytes(name)) {  // Qt would open the file of another name
        prompts_->ShowMessage(this, MessageCaption,
                              QStringLiteral("Cannot open file ") + qdx::ReadablePath(name));
        return;
    }
    if (!PromptSaveAndClear()) return;
    OpenDialog1.fileName = name;
    const QString &file = name;
    SaveDialog1.filterIndex = FilterIndexForExt(file);
    const int32_t kind = ProbeContainer(qdx::PathBytes(file).c_str());
    EnableLinkButtonForSelection();

    if (kind < 1) {
        if (!LoadPlainFile(file)) return;
        CurrentFileName = file;
        WorkFileName = file;
        ShowDocumentState(DocumentState::Opened);
    } else {
        OpenContainer(file);
    }

    Reopen1->setEnabled(true);
    SaveDialog1.fileName = CurrentFileName;
    SetStatusText(CurrentFileName);
    AddRecentFile(CurrentFileName);
    modified_ = false;
    RichEdit1->setFocus();
    RichEdit1->moveCursor(QTextCursor::Start);
    RichEdit1KeyDown();
    RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->minimum());
    RichEdit1->horizontalScrollBar()->setValue(RichEdit1->horizontalScrollBar()->minimum());
    RichEdit1->ensureCursorVisible();
    RebuildReopenMenu();
}

// Loads a plain file into the editor. On failure the user is told and the
// editor stays empty.
bool TForm1::LoadPlainFile(const QString &file) {
    QFile source(file);
    if (!QFileInfo(file).isFile() || !source.open(QIODevice::ReadOnly)) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Cannot open file ") + file);
        return false;
    }
    const QByteArray bytes = source.read(EditorCapacity + 1);
    if (source.error() != QFileDevice::NoError) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Cannot open file ") + file);
        return false;
    }
    if (bytes.size() > EditorCapacity) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("File too large to edit: ") + file);
        return false;
    }
    ShowDocumentBytes(bytes);
    return true;
}

// Unpacks a container into the editor by way of a temporary file beside it;
// when no temporary can be written, the text is decoded all the same. A
// container that can't be used shows what could be decoded and says why; the
// names and the enabling then stay as they were.
void TForm1::OpenContainer(const QString &file) {
    QString temp = qdx::CreateFreeFileNearby(
        qdx::PathText(qdx::ReplaceExtension(qdx::PathBytes(file), std::string())), QStringLiteral(".tmp"));
    EmptyEditor();
    QdxContainerInfo info{};
    int32_t failure = UnpackIntoEditor(file, temp, &info);
    if (!temp.isEmpty()) qdx::RemoveQuietly(qdx::PathBytes(temp));
    if (failure == QDX_ERR_TARGET && !temp.isEmpty()) {
        temp.clear();
        failure = UnpackIntoEditor(file, temp, &info);
    }
    const QByteArray bytes = std::move(chunkBytes_);
    chunkBytes_ = QByteArray();

    if (chunksStoppedBySessionEnd_) return;  // the window is about to close
    if (chunkLimitHit_) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("File too large to edit: ") + file);
        return;
    }
    ShowDocumentBytes(bytes);
    const qdx::ContainerVerdict verdict = qdx::JudgeContainer(info);
    if (failure == 0 && (info.decompress_result > 0 || verdict.verdict == QDX_VERDICT_WRAPPED)) {
        CurrentFileName = file;
        WorkFileName = temp.isEmpty() ? file : temp;
        ShowDocumentState(DocumentState::Opened);
        if (!verdict.warning.empty())
            prompts_->ShowMessage(this, MessageCaption,
                                  file + QStringLiteral(": ") + QString::fromStdString(verdict.warning));
    } else if (failure != 0 || !qdx::IsUsable(verdict)) {
        const std::string reason =
            failure != 0 ? qdx::CodecFailureText(qdx::PathBytes(file), failure) : verdict.reason;
        prompts_->ShowMessage(this, MessageCaption,
                              QStringLiteral("The container ") + file +
                                  QStringLiteral(" could not be unpacked completely: ") +
                                  QString::fromStdString(reason));
    }
}

// One decoding pass of the container into the editor's collected chunks, and
// into the file temp unless that is empty. Returns UnpackContainer's result.
int32_t TForm1::UnpackIntoEditor(const QString &file, const QString &temp, QdxContainerInfo *info) {
    chunkBytes_.clear();
    chunkLimitHit_ = false;
    chunksStoppedBySessionEnd_ = false;
    const auto toEditor = [](void *, const unsigned char *buffer, int32_t count) {
        return AppendChunkToEditor(buffer, count);
    };
    const std::string target = qdx::PathBytes(temp);
    return UnpackContainer(qdx::PathBytes(file).c_str(), temp.isEmpty() ? nullptr : target.c_str(), toEditor,
                           nullptr, info);
}

int32_t TForm1::CollectChunk(const unsigned char *buffer, int32_t count) {
    if (qdx::SessionEnding()) {
        chunksStoppedBySessionEnd_ = true;
        return -1;
    }
    if (chunkBytes_.size() + count > EditorCapacity) {
        chunkLimitHit_ = true;
        return -1;
    }
    // Grow by doubling: appending alone copies the whole text each time.
    const qsizetype needed = chunkBytes_.size() + count;
    if (needed > chunkBytes_.capacity()) chunkBytes_.reserve(std::max(needed, 2 * chunkBytes_.capacity()));
    chunkBytes_.append(reinterpret_cast<const char *>(buffer), count);
    return count;
}

// --- Save ----------------------------------------------------------------------

bool TForm1::SaveBitBtnClick() {
    if (RichEdit1->document()->isEmpty()) return true;  // nothing that could be lost
    QString chosen;
    int filterIndex = SaveDialog1.filterIndex;
    if (!prompts_->SaveFile(this, SaveDialog1, &chosen, &filterIndex)) return false;
    filterIndex = std::clamp(filterIndex, 1, 4);
    const QString extension = QString::fromLatin1(qdx::SaveExtensions[filterIndex]);
    SaveDialog1.defaultExt = extension;
    // "All files" keeps the name as typed.
    const QString target =
        filterIndex == 4
            ? chosen
            : qdx::PathText(qdx::ReplaceExtension(qdx::PathBytes(chosen), "." + qdx::PathBytes(extension)));
    SaveDialog1.fileName = target;

    bool switchedToUtf8 = false;
    const QByteArray bytes = EncodedEditorText(&switchedToUtf8);
    const bool saved = filterIndex == 1 ? SaveAsContainer(target, bytes) : SaveAsPlainFile(target, bytes);
    // A failed save leaves the old file, the status text, the dialog and the
    // modified flag as they were, so the edits can still be saved.
    if (!saved) return false;

    if (switchedToUtf8) {
        documentEncoding_ = qdx::TextEncoding::Utf8;
        prompts_->ShowMessage(this, MessageCaption,
                              QStringLiteral("The text holds characters that Latin-1 can't store, "
                                             "so it was saved as UTF-8: ") +
                                  target);
    }
    SetStatusText(WorkFileName);
    modified_ = false;
    ForgetRecoveredText();
    SaveDialog1.filterIndex = 2;
    SaveDialog1.defaultExt = QString::fromLatin1(qdx::SaveExtensions[2]);
    return true;
}

bool TForm1::SaveAsPlainFile(const QString &target, const QByteArray &bytes) {
    WorkFileName = target;
    return WriteDocumentFile(target, bytes);
}

// The text goes to a temporary text file, is packed into a temporary
// container, and that container replaces the target once it is complete.
bool TForm1::SaveAsContainer(const QString &target, const QByteArray &bytes) {
    const std::string destination = qdx::ResolvedTarget(qdx::PathBytes(target));
    if (qdx::IsWriteProtected(destination)) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Cannot create file ") + target);
        return false;
    }
    const auto textFile = FreeFileFor(destination, ".tm$");
    WorkFileName = textFile ? qdx::PathText(*textFile) : target + QStringLiteral(".tm$");
    const bool textWritten = textFile && qdx::WriteWholeFile(*textFile, qdx::ByteView(bytes));
    if (!textWritten) {
        if (textFile) qdx::RemoveQuietly(*textFile);
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Cannot create file ") + WorkFileName);
        return false;
    }

    const auto packed = FreeFileFor(destination, ".new");
    const int32_t result =
        packed ? CompressFile(textFile->c_str(), packed->c_str()) : int32_t(QDX_ERR_TARGET);
    const bool complete = result > 0 && SizeOf(*packed) == int64_t(result) + QDX_CONTAINER_OVERHEAD;
    const bool replaced = complete && !qdx::ReplaceTarget(*packed, destination, SpareFolder());
    qdx::RemoveQuietly(*textFile);
    if (!replaced && packed) qdx::RemoveQuietly(*packed);
    WorkFileName = target;
    if (!replaced) {
        prompts_->ShowMessage(this, MessageCaption, QStringLiteral("Error writing to ") + target);
        return false;
    }
    const std::string sizeWarning = qdx::SizeFieldWarning(bytes.size());
    if (!sizeWarning.empty())
        prompts_->ShowMessage(this, MessageCaption,
                              target + QStringLiteral(": ") + QString::fromStdString(sizeWarning));
    return true;
}

// --- Close and the save prompt --------------------------------------------------

void TForm1::CloseBitBtnClick() {
    CurrentFileName.clear();
    WorkFileName.clear();
    EmptyEditor();
    ShowDocumentState(DocumentState::Closed);
    UpdateStatusLine();
}

bool TForm1::PromptSaveAndClear() {
    if (modified_) {
        if (prompts_->AskYesNo(RichEdit1, QStringLiteral("Attention"),
                               QStringLiteral("Do you want to save the file?")) &&
            !SaveBitBtnClick())
            return false;
        CloseBitBtnClick();
    }
    EmptyEditor();
    return true;
}

// --- Document state --------------------------------------------------------------

void TForm1::ShowDocumentState(DocumentState state) {
    const StateCommands commands = CommandsFor(state);
    const auto enabled = [this](Setting setting) {
        return setting == Setting::On || (setting == Setting::ForWebPage && LooksLikeHtml());
    };
    if (commands.save != Setting::Kept) {
        const bool save = enabled(commands.save);
        SaveButton->setEnabled(save);
        Save1->setEnabled(save);
    }
    if (commands.closeCaption) {
        CloseButton->setText(QString::fromLatin1(commands.closeCaption));
        Close1->setText(QString::fromLatin1(commands.closeCaption));
    }
    CloseButton->setEnabled(commands.close);
    Find1->setEnabled(CloseButton->isEnabled());
    FindButton->setEnabled(Find1->isEnabled());
    if (commands.preview != Setting::Kept) PreviewButton->setEnabled(enabled(commands.preview));
    Close1->setEnabled(commands.close);
}

// --- Status line -----------------------------------------------------------------

void TForm1::RichEdit1KeyDown() {
    UpdateStatusLine();
}

void TForm1::UpdateStatusLine() {
    EnableLinkButtonForSelection();
    const QTextDocument *document = RichEdit1->document();
    if (document->isEmpty()) {
        SetStatusText(QString());
        return;
    }
    const int position = RichEdit1->textCursor().selectionStart();
    const QTextBlock block = document->findBlock(position);
    int lines = document->blockCount();
    if (lines > 1 && document->lastBlock().length() <= 1) --lines;  // empty last line
    SetStatusText(QString::number(lines) + QStringLiteral(" lines, ") +
                  QString::number(block.blockNumber() + 1) + QStringLiteral(" : ") +
                  QString::number(position - block.position() + 1) + QStringLiteral("  (") + CurrentFileName +
                  QLatin1Char(')'));
}

// A line at a time: a copy of a large text would double what it takes.
bool TForm1::LooksLikeHtml() const {
    qdx::HtmlTagScan scan;
    for (QTextBlock line = RichEdit1->document()->begin(); line.isValid() && !scan.LooksLikeHtml();
         line = line.next())
        scan.Add(line.text());
    return scan.LooksLikeHtml();
}
