// The end of a session from outside, and the text it kept for the next start.
#include "session_end.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextCursor>

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "output_files.h"
#include "qdx_gui_unit.h"
#include "qt_files.h"

namespace qdx {

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction savedActions[std::size(EndingSignals)];

volatile std::sig_atomic_t endingSignalArrived = 0;
volatile std::sig_atomic_t wakeSocket = -1;

void OnEndingSignal(int) {
    const int savedErrno = errno;
    endingSignalArrived = 1;
    const char byte = 1;
    // A full socket already holds a wake-up: a lost byte changes nothing.
    if (wakeSocket >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wakeSocket, &byte, 1);
    }
    errno = savedErrno;
}

// Neither end may block the handler or the event loop, nor pass to a program
// the window starts.
void SetNonBlockingCloseOnExec(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

// A recovered text's file: this first line, a line with the byte length of
// the document's name, the name's bytes, then the text's bytes to the end.
const QByteArray RecoveredTextHeading = "qdx recovered text\n";
const QString RecoveredTextSuffix = QStringLiteral(".recovered");

QByteArray RecoveredTextFile(const QString &name, const QByteArray &bytes) {
    const QByteArray nameBytes = QByteArray::fromStdString(PathBytes(name));
    return RecoveredTextHeading + QByteArray::number(nameBytes.size()) + '\n' + nameBytes + bytes;
}

std::optional<RecoveredText> ParseRecoveredText(const QByteArray &content) {
    if (!content.startsWith(RecoveredTextHeading)) return std::nullopt;
    const qsizetype lengthStart = RecoveredTextHeading.size();
    const qsizetype lengthEnd = content.indexOf('\n', lengthStart);
    if (lengthEnd < 0) return std::nullopt;
    bool isNumber = false;
    const qsizetype nameLength = content.mid(lengthStart, lengthEnd - lengthStart).toLongLong(&isNumber);
    const qsizetype nameStart = lengthEnd + 1;
    if (!isNumber || nameLength < 0 || nameLength > content.size() - nameStart) return std::nullopt;
    RecoveredText text;
    text.name = PathText(content.mid(nameStart, nameLength).toStdString());
    text.bytes = content.mid(nameStart + nameLength);
    return text;
}

}  // namespace

QString DefaultRecoveryFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/qdx");
}

bool KeepRecoveredText(const QString &folder, const QString &name, const QByteArray &bytes) {
    const bool made = !QDir(folder).exists();
    if (!QDir().mkpath(folder)) return false;
    // Kept texts are nobody else's business, not even their names.
    if (made) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name of its own, so that texts kept by copies ending together all stay.
    const auto file = CreateFreeFile(PathBytes(folder + QStringLiteral("/text-")),
                                     PathBytes(RecoveredTextSuffix), FreeName::Random, FileAccess::OwnerOnly);
    if (!file) return false;
    const QByteArray content = RecoveredTextFile(name, bytes);
    if (ReplaceFileAt(*file, std::string_view(content.constData(), size_t(content.size())))) return true;
    RemoveQuietly(*file);
    return false;
}

std::optional<RecoveredText> NewestRecoveredText(const QString &folder) {
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*") + RecoveredTextSuffix}, QDir::Files, QDir::Time);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        auto text = ParseRecoveredText(file.readAll());
        if (!text) continue;
        text->file = info.filePath();
        return text;
    }
    return std::nullopt;
}

bool SessionEnding() {
    return endingSignalArrived != 0;
}

SessionEnd::SessionEnd(TForm1 *window, const QString &recoveryFolder) : window_(window) {
    window_->SetRecoveryFolder(recoveryFolder);
    endingSignalArrived = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_) != 0) return;  // no signal is handled then
    SetNonBlockingCloseOnExec(sockets_[0]);
    SetNonBlockingCloseOnExec(sockets_[1]);
    notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::WakeUp);
    wakeSocket = sockets_[0];

    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &action, &savedActions[i]);
}

SessionEnd::~SessionEnd() {
    if (sockets_[0] < 0) return;
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &savedActions[i], nullptr);
    wakeSocket = -1;
    endingSignalArrived = 0;
    delete notifier_;
    ::close(sockets_[0]);
    ::close(sockets_[1]);
}

void SessionEnd::WakeUp() {
    char bytes[64];
    while (::read(sockets_[1], bytes, sizeof bytes) > 0) {
    }
    window_->EndSession();
}

}  // namespace qdx

// --- TForm1: the end of a session and the text it kept ---------------------------

void TForm1::EndSession() {
    endingSession_ = true;
    // Now, not from the close: a close already under way may be waiting on a
    // question, and then the window's close is no new close.
    FormClose();
    // An open question would hold the session: it goes unanswered, as Cancel.
    if (QWidget *question = QApplication::activeModalWidget()) question->hide();
    close();
}

// A kept text is safe: it counts as modified no longer.
void TForm1::KeepTextForRecovery() {
    if (!modified_ || recoveryFolder_.isEmpty() || RichEdit1->document()->isEmpty()) return;
    if (!qdx::KeepRecoveredText(recoveryFolder_, CurrentFileName, EncodedEditorText())) return;
    modified_ = false;
    ForgetRecoveredText();  // the new file holds the text as it is now
}

// Offers the text a session that ended kept: opened, it is a modified
// document under its old name; either way it is kept no longer.
void TForm1::OfferRecoveredText() {
    if (recoveryFolder_.isEmpty()) return;
    const auto recovered = qdx::NewestRecoveredText(recoveryFolder_);
    if (!recovered) return;
    const QString what =
        recovered->name.isEmpty() ? QStringLiteral("a text without a name") : recovered->name;
    const bool open = prompts_->AskYesNo(this, QStringLiteral("qdx"),
                                         QStringLiteral("qdx ended before the changes to ") + what +
                                             QStringLiteral(" were saved. Open the text as it was then? "
                                                            "(No discards it.)"));
    if (qdx::SessionEnding()) return;  // unanswered: offered again next time
    if (!open) {
        QFile::remove(recovered->file);
        return;
    }
    ShowRecoveredText(recovered->name, recovered->bytes);
    recoveredFile_ = recovered->file;
}

void TForm1::ForgetRecoveredText() {
    if (!recoveredFile_.isEmpty()) QFile::remove(recoveredFile_);
    recoveredFile_.clear();
}

void TForm1::ShowRecoveredText(const QString &name, const QByteArray &bytes) {
    ShowDocumentBytes(bytes);
    CurrentFileName = name;
    WorkFileName = name;
    OpenDialog1.fileName = name;
    SaveDialog1.fileName = name;
    if (!name.isEmpty()) SaveDialog1.filterIndex = FilterIndexForExt(name);
    ShowDocumentState(DocumentState::Opened);
    modified_ = true;
    UpdateStatusLine();
}
