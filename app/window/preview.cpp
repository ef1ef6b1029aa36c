// TForm1: the HTML preview and the help commands.
#include "qdx_gui_unit.h"

#include <QAction>

#include "environment.h"
#include "output_files.h"
#include "qt_files.h"

// The shell call once copied each text into an 80-character buffer; the
// addresses keep within it.
static_assert(sizeof(QDX_WEB_PAGE_ADDRESS) <= 80, "the web page address exceeds 79 characters");
static_assert(sizeof(QDX_UPDATE_PAGE_ADDRESS) <= 80, "the update page address exceeds 79 characters");

const char WebPageAddress[] = QDX_WEB_PAGE_ADDRESS;
const char UpdatePageAddress[] = QDX_UPDATE_PAGE_ADDRESS;

namespace {

// One fixed name, so each preview replaces the last instead of piling up.
const char *const PreviewFileName = "$tmp$$.htm";

}  // namespace

void ShellOpen(const QString &file, const QString &parameters, const QString &folder, int showCommand) {
    Q_UNUSED(parameters)
    Q_UNUSED(folder)
    Q_UNUSED(showCommand)
    if (Form1) Form1->prompts_->OpenWithShell(file);
}

// The View menu opens.
void TForm1::View1Click() {
    Preview1->setEnabled(LooksLikeHtml());
}

// Show the document in the web browser. The file stays after the browser
// has it; the next preview replaces it.
void TForm1::Preview1Click() {
    if (!LooksLikeHtml()) return;
    const QString path = AddBackslash(GetTempFolder()) + QString::fromLatin1(PreviewFileName);
    if (!qdx::ReplaceFileAt(qdx::PathBytes(path), qdx::ByteView(EncodedEditorText()))) {
        prompts_->ShowMessage(this, QStringLiteral("qdx"), QStringLiteral("Cannot create file ") + path);
        return;
    }
    ShellOpen(path, QString(), QString(), SW_SHOW);
}

// The About box.
void TForm1::About1Click() {
    prompts_->ShowMessage(
        this, QStringLiteral("About qdx"),
        windowTitle() + QStringLiteral("\r\n(Oskel)\r\nWeb: ") + QString::fromUtf8(WebPageAddress));
}

// Open the update page.
void TForm1::Update1Click() {
    ShellOpen(QString::fromUtf8(UpdatePageAddress), QString(), QString(), SW_SHOW);
}

// Open the maker's web page.
void TForm1::GototheOskelswebsite1Click() {
    ShellOpen(QString::fromUtf8(WebPageAddress), QString(), QString(), SW_SHOW);
}
