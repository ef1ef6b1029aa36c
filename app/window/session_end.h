// A session that ends from outside (a logout, kill, Ctrl+C): SIGTERM, SIGHUP
// and SIGINT close the window as a close without questions would, and a
// modified text is kept as a recovered text that the next start offers back.
#ifndef QDX_SESSION_END_H
#define QDX_SESSION_END_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;
class TForm1;

namespace qdx {

// The per-user folder recovered texts are kept in; "" when there is none.
QString DefaultRecoveryFolder();

// A text kept when a session ended: the document's name as it was open ("" for
// text that never had one), its bytes as a save would have written them, and
// the file that keeps them.
struct RecoveredText {
    QString name;
    QByteArray bytes;
    QString file;
};

// Keeps a text as a new file in folder (made when missing), readable by its
// owner only and never seen half written. False when it could not be kept.
bool KeepRecoveredText(const QString &folder, const QString &name, const QByteArray &bytes);

// The most recently kept text in folder; files that hold no whole recovered
// text are passed over.
std::optional<RecoveredText> NewestRecoveredText(const QString &folder);

// True once an ending signal arrived while a SessionEnd lives. Long work in
// the event loop's thread (a container decode) checks it and stops, since the
// event loop can't close the window before that work returns.
bool SessionEnding();

// While it lives, SIGTERM, SIGHUP and SIGINT end `window`'s session: the signal
// handler only writes a byte into a socket pair, and the event loop then calls
// window->EndSession(). Also tells the window where recovered texts are kept.
// One at a time; the signals' earlier handling comes back when it goes.
class SessionEnd : public QObject {
    Q_OBJECT

public:
    SessionEnd(TForm1 *window, const QString &recoveryFolder);
    ~SessionEnd() override;

    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

private:
    void WakeUp();

    TForm1 *window_;
    int sockets_[2] = {-1, -1};  // [0] written by the handler, [1] watched
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace qdx

#endif
