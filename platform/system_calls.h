// The file, argument and interrupt calls that the codec, the rules and
// qdxtool make, taking UTF-8 names on every system. POSIX passes them
// through; Windows takes wide names and has no links, owners, permission
// bits beyond read-only, descriptor flags or signals, so there they keep the
// plain behaviour.
#ifndef QDX_SYSTEM_CALLS_H
#define QDX_SYSTEM_CALLS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qdx_sys {

#ifdef _WIN32
using Status = struct _stat64;
using Mode = int;
// Flags with no counterpart there add nothing.
constexpr int NoFollow = 0;
constexpr int NoWait = 0;
constexpr int CloseOnExec = O_NOINHERIT;
constexpr bool FilesHaveOwners = false;
#else
using Status = struct stat;
using Mode = mode_t;
constexpr int NoFollow = O_NOFOLLOW;
// Not waiting on a FIFO or a terminal; no controlling terminal either.
constexpr int NoWait = O_NONBLOCK | O_NOCTTY;
constexpr int CloseOnExec = O_CLOEXEC;
constexpr bool FilesHaveOwners = true;
#endif

// Every permission bit that allows writing.
extern const Mode AnyWriteBit;

bool IsRegular(const Status &status);
bool IsFolder(const Status &status);
bool IsLink(const Status &status);

// As open(2), in binary mode; -1 and errno on failure.
int Open(const char *path, int flags, Mode mode = 0);
int Close(int fd);
// At most `size` bytes; -1 and errno on failure.
int64_t Read(int fd, void *buffer, std::size_t size);
int64_t Write(int fd, const void *buffer, std::size_t size);
// Writes all `size` bytes, again after an interruption; false on failure
// (errno says why), a full disk included.
bool WriteAll(int fd, const void *buffer, std::size_t size);
int64_t Seek(int fd, int64_t offset, int whence);
int Truncate(int fd, int64_t size);
// Flushes what was written to the disk.
int Sync(int fd);

// Makes reads and writes wait again after an open with NoWait.
bool WaitAgain(int fd);

int StatusOf(const char *path, Status *status);
// The status of a link itself, not what it leads to.
int LinkStatusOf(const char *path, Status *status);
int StatusOfOpen(int fd, Status *status);

int Remove(const char *path);
int ChangeMode(const char *path, Mode mode);
int ChangeModeOfOpen(int fd, Mode mode);
int ChangeOwnerOfOpen(int fd, const Status &like);
// Whether the owner and group of both agree.
bool SameOwner(const Status &a, const Status &b);

// Puts `from` at `to` in one step, replacing whatever bears the name `to`
// (a link too: never followed). False and errno on failure.
bool RenameReplacing(const char *from, const char *to);
// Puts `from` at `to` only if nothing bears that name, not even something
// appearing meanwhile: errno EEXIST then.
bool RenameNoReplace(const char *from, const char *to);

// Volume and file number: two names lead to one file exactly when they agree.
struct FileNumber {
    uint64_t volume = 0;
    uint64_t file = 0;
    bool operator==(const FileNumber &other) const { return volume == other.volume && file == other.file; }
};
std::optional<FileNumber> NumberOf(const char *path);
std::optional<FileNumber> NumberOfOpen(int fd);

// Takes an exclusive lock on the open file without waiting; false when
// someone else holds one. The lock goes with the descriptor's close.
bool TryLockExclusively(int fd);

// Whether this user may write the file (root past the permission bits too).
bool MayWrite(const char *path);
// The longest file name the folder takes.
std::size_t LongestNameIn(const char *folder);

// Whether the descriptor is not open.
bool IsClosed(int fd);
bool IsTerminal(int fd);
// Bytes pass unchanged (no line-end translation).
void UseBinaryMode(int fd);
// Holds standard output and standard error for this thread, for good.
void LockStandardStreams();
// Opens the null device on any of 0, 1, 2 that came closed; false if that fails.
bool OpenClosedStandardStreams();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> Arguments(int argc, char **argv);

// Interruption (Ctrl+C, and on POSIX SIGINT, SIGTERM, SIGHUP, SIGPIPE).
// `cleanUp` runs once on the first; the process then ends as the
// interruption would have ended it. `cleanUpAtOnce` must be async-signal
// safe: it runs from a signal handler on POSIX (a broken pipe). Call before
// any other thread starts. A write past the file size limit fails like any
// other write rather than ending the process.
void CatchInterruptions(void (*cleanUp)(), void (*cleanUpAtOnce)());

}  // namespace qdx_sys

#endif
