// TForm1: the batch conversions to and from containers.
#include "qdx_gui_unit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>

#include <optional>
#include <string>
#include <vector>

#include "batch_plan.h"
#include "files.h"
#include "names.h"
#include "output_files.h"
#include "qdx_unit.h"
#include "qt_files.h"

QString SavedDialogTitle;

// How a batch command converts, and how it borrows the open dialog.
struct TForm1::BatchCommand {
    qdx::BatchDirection direction;
    QString dialogTitle;
    std::optional<QString> dialogFilter;  // in place of the dialog's own filter
    int filterIndex;
};

namespace {

// A batch still running after this long shows its progress and can be cancelled.
constexpr int ProgressDelayMs = 1000;

// The window replaces an existing output without a question, also one that
// an earlier file of the same run made: the later wins. A file the run
// converts is never an output; that file is skipped.
constexpr qdx::BatchPolicy WindowPolicy{/*replaceExisting=*/true, /*firstOutputStays=*/false,
                                        /*runFileOutputFails=*/false};

// A folder typed as a relative name lies under the folder the prompt started at.
QString AbsoluteFolder(const QString &folder, const QString &startFolder) {
    return QDir::isRelativePath(folder) ? QDir(startFolder).filePath(folder) : folder;
}

// The chosen files, each admitted before any output is placed, so that every
// file the run converts is known before the first output is made.
struct BatchPlan {
    BatchPlan(qdx::BatchDirection direction, const QStringList &files, const std::string &outputFolder)
        : planner(direction, WindowPolicy) {
        for (const QString &name : files) {
            facts.push_back(qdx::GatherPlanFacts(direction, qdx::PathBytes(name), outputFolder));
            conversions.push_back(planner.Admit(facts.back()));
        }
    }

    qdx::BatchPlanner planner;
    std::vector<qdx::PlanFacts> facts;
    std::vector<qdx::FileConversion> conversions;
};

// What the codec made of one file: its result, and whether the file it wrote
// is whole.
struct CodecOutput {
    int32_t result = 0;
    bool whole = false;
};

// An unpacked file is whole when the codec says so (a result above 0), and
// also when the container is complete although the result can't say so: 64
// KiB or more, or empty.
CodecOutput Unpack(const std::string &source, const std::string &target) {
    QdxContainerInfo info;
    if (UnpackContainer(source.c_str(), target.c_str(), nullptr, nullptr, &info) != 0) return {};
    const bool complete = info.verdict == QDX_VERDICT_WRAPPED || info.verdict == QDX_VERDICT_EMPTY;
    return {info.decompress_result, info.decompress_result > 0 || complete};
}

// A packed file is whole when the codec packed it, an empty source included.
CodecOutput Pack(const std::string &source, const std::string &target) {
    const int32_t result = CompressFile(source.c_str(), target.c_str());
    return {result, result >= 0};
}

// Converts a planned file into a free temporary in the output folder, which
// replaces the destination only when it is whole: a failure never costs the
// file that was there, and a link there is replaced, not written through.
// True when the codec reported success (a result above 0) and the output is
// in place.
bool ConvertOntoDestination(qdx::BatchDirection direction, const qdx::FileConversion &file) {
    const auto temporary = qdx::CreateTemporaryFor(
        file.destination, qdx::FolderPart(file.destination) + ".qdx-", ".tmp", qdx::FreeName::Random);
    if (!temporary) return false;
    const CodecOutput output = direction == qdx::BatchDirection::FromContainer
                                   ? Unpack(file.source, *temporary)
                                   : Pack(file.source, *temporary);
    const bool placed = output.whole && !qdx::ReplaceOutput(*temporary, file.destination);
    if (!placed) qdx::RemoveQuietly(*temporary);
    return placed && output.result > 0;
}

}  // namespace

// Unpack the chosen containers into a folder.
void TForm1::FromQDX1Click() {
    RunBatch({qdx::BatchDirection::FromContainer, QStringLiteral("Decompress QDX format file(s)"),
              QStringLiteral("QDX files|*.qdx;*.jsz;*.dlz;*.z;*.*_z"), 1});
}

// Pack the chosen files into a folder.
void TForm1::ToQDX1Click() {
    RunBatch({qdx::BatchDirection::ToContainer, QStringLiteral("Convert files(s) to QDX format"),
              std::nullopt, 4});
}

// The log replaces the document; the open dialog gets its title, filter and
// single selection back on every way out, but keeps the filter index used.
void TForm1::RunBatch(const BatchCommand &command) {
    if (!PromptSaveAndClear()) return;

    const QString ownFilter = OpenDialog1.filter;
    SavedDialogTitle = OpenDialog1.title;
    if (command.dialogFilter) OpenDialog1.filter = *command.dialogFilter;
    OpenDialog1.title = command.dialogTitle;
    OpenDialog1.multiSelect = true;
    OpenDialog1.filterIndex = command.filterIndex;

    QStringList files;
    QString folder;
    if (ChooseBatchFiles(&files) && ChooseBatchFolder(files, &folder)) {
        ConvertBatch(command, files, folder);
        if (!RichEdit1->document()->isEmpty()) ShowDocumentState(DocumentState::Log);
        // The log is never offered for saving, and Undo can't take it apart.
        RichEdit1->document()->clearUndoRedoStacks();
        SetModified(false);
    }

    OpenDialog1.title = SavedDialogTitle;
    OpenDialog1.multiSelect = false;
    if (command.dialogFilter) OpenDialog1.filter = ownFilter;
}

bool TForm1::ChooseBatchFiles(QStringList *files) {
    int filterIndex = OpenDialog1.filterIndex;
    if (!prompts_->OpenFiles(this, OpenDialog1, files, &filterIndex)) return false;
    OpenDialog1.filterIndex = filterIndex;
    if (!files->isEmpty()) OpenDialog1.fileName = files->first();
    return true;
}

// Asks for the output folder, starting at the first file's folder, and creates
// it with its parents (the prompt had the user confirm a missing one). A folder
// that can't be created makes every conversion fail.
bool TForm1::ChooseBatchFolder(const QStringList &files, QString *folder) {
    const QString start = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
    QString typed;
    if (!prompts_->ChooseFolder(this, start, &typed)) return false;
    *folder = AbsoluteFolder(typed, start);
    qdx::CreateFolders(qdx::PathBytes(*folder));
    return true;
}

// Converts the files in the dialog's order, logging each success. All of them
// are planned first; the conversions run here, one by one; between them the
// window is repainted and, once the run has taken a while, a progress dialog
// offers to cancel. Files converted before a cancel stay converted and logged.
void TForm1::ConvertBatch(const BatchCommand &command, const QStringList &files, const QString &folder) {
    const int count = static_cast<int>(files.size());
    QProgressDialog progress(QString(), QStringLiteral("Cancel"), 0, count, this);
    progress.setWindowTitle(QStringLiteral("Batch convert"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressDelayMs);
    progress.setValue(0);

    BatchPlan plan(command.direction, files, qdx::PathBytes(folder));
    for (int i = 0; i < count && !progress.wasCanceled(); ++i) {
        progress.setLabelText(QStringLiteral("Converting file %1 of %2").arg(i + 1).arg(count));
        qdx::FileConversion &file = plan.conversions.at(i);
        if (file.outcome == qdx::Outcome::Pending) plan.planner.Place(file, plan.facts.at(i));
        if (file.outcome == qdx::Outcome::Pending && ConvertOntoDestination(command.direction, file))
            AppendLogLine(qdx::PathText(qdx::BatchLogLine(file.source, file.destination)));
        progress.setValue(i + 1);
        // A shown (modal) progress dialog handles events itself in setValue;
        // until then the user's input waits for the run to end.
        if (!progress.isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// Appends one line, followed by a line break, at the end of the editor.
void TForm1::AppendLogLine(const QString &line) {
    QTextCursor end(RichEdit1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(line + QLatin1Char('\n'));
}
