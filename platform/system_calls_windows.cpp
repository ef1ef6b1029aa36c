/*
 * Maps the qdx_sys layer onto the Windows C runtime and Win32, turning each UTF-8 path into UTF-16
 * with Wide before calling the wide-character functions. Failed runtime calls leave errno as the
 * runtime sets it. Win32 calls that return BOOL go through Succeeded, which turns GetLastError
 * into the few errno values ErrnoOf knows. A file's number is its volume serial plus its 64-bit
 * file index, read from a handle that is either opened just for the query or borrowed from a
 * descriptor. Owners, per-descriptor modes and links reduce to fixed answers here.
 */
#ifdef _WIN32

#include "system_calls.h"

#include <windows.h>
// After windows.h.
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qdx_sys {

namespace {

// The first call, with no buffer, returns the needed length in wide characters including the
// terminator, because -1 marks the input as null-terminated. Invalid input gives an empty string.
std::wstring Wide(const char *utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
    // The second call also wrote the terminator into the string's storage, and popping it keeps
    // only the characters: "ab" needs length 3 and gives a 2-character result.
    wide.pop_back();
    return wide;
}

// Works like Wide in the other direction, except that the length counts bytes, so one wide
// character may take several of them.
std::string Utf8(const wchar_t *wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

// The errno that a failed Windows call stands for, as far as callers tell
// them apart.
int ErrnoOf(DWORD error) {
    // Several Windows codes share one errno, so a sharing violation reads exactly like a denied
    // access, and any code not listed becomes EIO.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

bool Succeeded(BOOL result) {
    // GetLastError is read at once, before another call can overwrite it. On success errno is left
    // untouched.
    if (!result) errno = ErrnoOf(::GetLastError());
    return result != 0;
}

// The calls take an unsigned int.
const std::size_t MaxPiece = 1u << 30;

// The file index arrives as two 32-bit halves, so high 1 and low 2 give 0x100000002. A handle that
// can't be queried gives nothing.
std::optional<FileNumber> NumberOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
    return FileNumber{information.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

const Mode AnyWriteBit = _S_IWRITE;

bool IsRegular(const Status &status) {
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
bool IsFolder(const Status &status) {
    return (status.st_mode & _S_IFMT) == _S_IFDIR;
}
bool IsLink(const Status &) {
    return false;
}

int Open(const char *path, int flags, Mode mode) {
    // O_BINARY is always added, so no newline translation happens. The mode is masked to the read
    // and write bits, the only ones _wopen accepts.
    return ::_wopen(Wide(path).c_str(), flags | O_BINARY, mode & (_S_IREAD | _S_IWRITE));
}
int Close(int fd) {
    return ::_close(fd);
}
int64_t Read(int fd, void *buffer, std::size_t size) {
    // A count above MaxPiece (1 GiB) is capped so that it fits the unsigned parameter. A caller
    // asking for more gets a short transfer and must loop.
    return ::_read(fd, buffer, static_cast<unsigned>(size < MaxPiece ? size : MaxPiece));
}
int64_t Write(int fd, const void *buffer, std::size_t size) {
    return ::_write(fd, buffer, static_cast<unsigned>(size < MaxPiece ? size : MaxPiece));
}
int64_t Seek(int fd, int64_t offset, int whence) {
    return ::_lseeki64(fd, offset, whence);
}
// _chsize_s returns an error number rather than -1, so any nonzero result is mapped to -1.
int Truncate(int fd, int64_t size) {
    return ::_chsize_s(fd, size) == 0 ? 0 : -1;
}
int Sync(int fd) {
    return ::_commit(fd);
}

bool WaitAgain(int) {
    return true;
}

int StatusOf(const char *path, Status *status) {
    return ::_wstat64(Wide(path).c_str(), status);
}
int LinkStatusOf(const char *path, Status *status) {
    return StatusOf(path, status);
}
int StatusOfOpen(int fd, Status *status) {
    return ::_fstat64(fd, status);
}

int Remove(const char *path) {
    return ::_wunlink(Wide(path).c_str());
}
int ChangeMode(const char *path, Mode mode) {
    return ::_wchmod(Wide(path).c_str(), mode & (_S_IREAD | _S_IWRITE));
}
// Files have no owners or permission bits to give an open file: the
// read-only mark goes with the name.
int ChangeModeOfOpen(int, Mode) {
    // This reports success without doing anything, so a caller copying a mode onto an open file
    // sees no failure.
    return 0;
}
int ChangeOwnerOfOpen(int, const Status &) {
    return 0;
}
bool SameOwner(const Status &, const Status &) {
    return true;
}

bool RenameReplacing(const char *from, const char *to) {
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite `to`. Neither rename passes
    // MOVEFILE_COPY_ALLOWED, so a move across volumes fails with ERROR_NOT_SAME_DEVICE, which
    // becomes EXDEV.
    return Succeeded(::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

bool RenameNoReplace(const char *from, const char *to) {
    // With no flags, an existing `to` fails with ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS, and
    // both become EEXIST.
    return Succeeded(::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0));
}

std::optional<FileNumber> NumberOf(const char *path) {
    // Backup semantics open folders too; no access asked, so nothing is denied.
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto number = NumberOfHandle(handle);
    ::CloseHandle(handle);
    return number;
}

std::optional<FileNumber> NumberOfOpen(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    // _get_osfhandle gives -1 for a descriptor with no handle. The handle is the descriptor's own,
    // so it is not closed here.
    if (handle == -1) return std::nullopt;
    return NumberOfHandle(reinterpret_cast<HANDLE>(handle));
}

bool TryLockExclusively(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    // A zeroed OVERLAPPED starts the lock at offset 0, and MAXDWORD in both length halves covers
    // the largest range, so the whole file is locked. With LOCKFILE_FAIL_IMMEDIATELY the call
    // returns false instead of waiting.
    OVERLAPPED whole{};
    return handle != -1 &&
           ::LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                        0, MAXDWORD, MAXDWORD, &whole);
}

bool MayWrite(const char *path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    // Only the read-only attribute is tested, and a path whose attributes can't be read counts as
    // not writable.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::size_t LongestNameIn(const char *) {
    return 255;
}

bool IsClosed(int fd) {
    return ::_get_osfhandle(fd) == -1;
}
bool IsTerminal(int fd) {
    return ::_isatty(fd) != 0;
}
void UseBinaryMode(int fd) {
    ::_setmode(fd, _O_BINARY);
}

// Nothing here releases these locks, so other threads writing to stdout or stderr block from now
// on.
void LockStandardStreams() {
    ::_lock_file(stdout);
    ::_lock_file(stderr);
}

bool OpenClosedStandardStreams() {
    // Descriptors 0 to 2 are checked in order. When the NUL device opens under another number,
    // _dup2 copies it onto fd and the spare is closed. Any failed step returns false.
    for (int fd = 0; fd <= 2; ++fd) {
        if (!IsClosed(fd)) continue;
        const int opened = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
        if (opened < 0 || (opened != fd && (::_dup2(opened, fd) != 0 || ::_close(opened) != 0))) return false;
    }
    return true;
}

std::vector<std::string> Arguments(int, char **) {
    int count = 0;
    // argc and argv are ignored. The wide command line is split again so that arguments outside
    // the ANSI code page survive, and index 0, the program name, is skipped.
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

namespace {

// CatchInterruptions stores this before it registers the handler.
void (*cleanUpOnce)() = nullptr;

// Runs on a thread of its own; the process ends here, as Ctrl+C ends it,
// without the exit handlers that could wait on the streams held meanwhile.
BOOL WINAPI OnConsoleEvent(DWORD) {
    cleanUpOnce();
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    // TerminateProcess on the current process does not return, so this line is never reached.
    return TRUE;
}

}  // namespace

void CatchInterruptions(void (*cleanUp)(), void (*)()) {
    // The second callback is unused here.
    cleanUpOnce = cleanUp;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace qdx_sys

#endif
