/*
 * Implements the qdx_sys calls on POSIX, most of them as one-line forwards to the matching system
 * call, so return values and errno pass through unchanged. RenameNoReplace does more: it tries
 * renameat2, then link-and-unlink, then a check followed by a rename. CatchInterruptions stores
 * two clean-up callbacks in file-wide pointers and gives SIGPIPE a handler. It also blocks SIGINT,
 * SIGTERM and SIGHUP so that a detached thread takes them with sigwait. Both routes end in DieOf,
 * which lets the signal end the process.
 */
#ifndef _WIN32

#include "system_calls.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qdx_sys {

// The write bits for owner, group and others.
const Mode AnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsRegular(const Status &status) {
    return S_ISREG(status.st_mode);
}
bool IsFolder(const Status &status) {
    return S_ISDIR(status.st_mode);
}
bool IsLink(const Status &status) {
    return S_ISLNK(status.st_mode);
}

int Open(const char *path, int flags, Mode mode) {
    return ::open(path, flags, mode);
}
int Close(int fd) {
    return ::close(fd);
}
int64_t Read(int fd, void *buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}
int64_t Write(int fd, const void *buffer, std::size_t size) {
    return ::write(fd, buffer, size);
}
int64_t Seek(int fd, int64_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
int Truncate(int fd, int64_t size) {
    return ::ftruncate(fd, size);
}
int Sync(int fd) {
    return ::fsync(fd);
}

// Clears only O_NONBLOCK and keeps the other status flags. It returns false if either fcntl fails.
bool WaitAgain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

int StatusOf(const char *path, Status *status) {
    return ::stat(path, status);
}
int LinkStatusOf(const char *path, Status *status) {
    return ::lstat(path, status);
}
int StatusOfOpen(int fd, Status *status) {
    return ::fstat(fd, status);
}

int Remove(const char *path) {
    return ::unlink(path);
}
int ChangeMode(const char *path, Mode mode) {
    return ::chmod(path, mode);
}
int ChangeModeOfOpen(int fd, Mode mode) {
    return ::fchmod(fd, mode);
}
int ChangeOwnerOfOpen(int fd, const Status &like) {
    return ::fchown(fd, like.st_uid, like.st_gid);
}
bool SameOwner(const Status &a, const Status &b) {
    return a.st_uid == b.st_uid && a.st_gid == b.st_gid;
}

bool RenameReplacing(const char *from, const char *to) {
    return std::rename(from, to) == 0;
}

bool RenameNoReplace(const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
    // EINVAL, ENOSYS and ENOTSUP mean the kernel or file system lacks the flag, so the fallback is
    // tried. Any other error, EEXIST included, is final.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // link() refuses an existing name.
    if (::link(from, to) == 0) {
        ::unlink(from);
        // After link both names lead to the file; unlinking the old one completes the move.
        return true;
    }
    if (errno == EEXIST) return false;
    // A file system without hard links: the check and the rename are as close
    // together as it allows.
    Status existing;
    // lstat rather than stat, so that a link at `to`, even a dangling one, counts as taken.
    if (::lstat(to, &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

namespace {
// Device and inode number together name a file.
FileNumber NumberIn(const Status &status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}
}  // namespace

std::optional<FileNumber> NumberOf(const char *path) {
    Status status;
    if (::stat(path, &status) != 0) return std::nullopt;
    return NumberIn(status);
}

std::optional<FileNumber> NumberOfOpen(int fd) {
    Status status;
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return NumberIn(status);
}

bool TryLockExclusively(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// AT_EACCESS makes the check use the effective user and group.
bool MayWrite(const char *path) {
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

std::size_t LongestNameIn(const char *folder) {
    const long longest = ::pathconf(folder, _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or on error, so NAME_MAX is used then.
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// F_GETFD fails with EBADF only for a descriptor that is not open.
bool IsClosed(int fd) {
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}
bool IsTerminal(int fd) {
    return ::isatty(fd) != 0;
}
// POSIX does no line-end translation, so there is nothing to switch.
void UseBinaryMode(int) {}

void LockStandardStreams() {
    ::flockfile(stdout);
    ::flockfile(stderr);
}

bool OpenClosedStandardStreams() {
    // Going upward matters. When fd is reached, every lower standard descriptor is open, so a
    // closed fd is the lowest free one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!IsClosed(fd)) continue;
        // open() takes the lowest free descriptor: this one.
        if (::open("/dev/null", O_RDWR) != fd) return false;
    }
    return true;
}

std::vector<std::string> Arguments(int argc, char **argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

// Set by CatchInterruptions before the waiting thread starts. They are then read by that thread
// and by the SIGPIPE handler.
void (*cleanUpOnce)() = nullptr;
void (*cleanUpInHandler)() = nullptr;

// Restores the default action and unblocks only this signal, so that raise ends the process as the
// signal would. _exit follows in case raise returns, for example 130 for SIGINT (2).
void DieOf(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

// Runs inside the SIGPIPE handler, so only the async-signal-safe callback is called here.
void CleanUpAndDie(int signalNumber) {
    cleanUpInHandler();
    DieOf(signalNumber);
}

// SIGPIPE is left out: it goes to the thread that wrote, so it needs a handler rather than
// sigwait.
sigset_t AwaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signalNumber);
    return set;
}

void AwaitSignal(sigset_t awaited) {
    int signalNumber = 0;
    // sigwait returns nonzero only on error; it is retried until a signal arrives.
    while (::sigwait(&awaited, &signalNumber) != 0) {
    }
    cleanUpOnce();
    DieOf(signalNumber);
}

}  // namespace

void CatchInterruptions(void (*cleanUp)(), void (*cleanUpAtOnce)()) {
    cleanUpOnce = cleanUp;
    cleanUpInHandler = cleanUpAtOnce;
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = CleanUpAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);

    // Blocked here, so in every thread started later: only sigwait takes them.
    const sigset_t awaited = AwaitedSignals();
    ::pthread_sigmask(SIG_BLOCK, &awaited, nullptr);
    // The thread waits for the life of the process. Detaching it means nothing joins it before
    // exit.
    std::thread(AwaitSignal, awaited).detach();
}

}  // namespace qdx_sys

#endif
