#include "codec_files.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <new>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qdx_codec {

namespace {

#ifdef _WIN32
const int OpenFlags = O_BINARY | O_NOINHERIT;
int OpenFile(const char *name, int flags) {
    return ::_open(name, flags | OpenFlags, _S_IREAD | _S_IWRITE);
}
int FileStatusOf(int fd, FileStatus *status) {
    return ::_fstat64(fd, status);
}
int CloseFile(int fd) {
    return ::_close(fd);
}
// The largest piece one call moves: the calls take an unsigned int.
const int64_t MaxPiece = 1 << 30;
int64_t ReadSome(int fd, unsigned char *buffer, int64_t size) {
    return ::_read(fd, buffer, static_cast<unsigned>(size < MaxPiece ? size : MaxPiece));
}
int64_t WriteSome(int fd, const unsigned char *buffer, size_t size) {
    return ::_write(fd, buffer, static_cast<unsigned>(size < MaxPiece ? size : MaxPiece));
}
#else
// Opens without waiting: a FIFO nobody writes to (or reads from) would hold a
// plain open forever.
int OpenFile(const char *name, int flags) {
    return ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}
int FileStatusOf(int fd, FileStatus *status) {
    return ::fstat(fd, status);
}
int CloseFile(int fd) {
    return ::close(fd);
}
int64_t ReadSome(int fd, unsigned char *buffer, int64_t size) {
    return ::read(fd, buffer, static_cast<size_t>(size));
}
int64_t WriteSome(int fd, const unsigned char *buffer, size_t size) {
    return ::write(fd, buffer, size);
}
#endif

bool IsRegular(const FileStatus &status) {
    return (status.st_mode & S_IFMT) == S_IFREG;
}

// On a regular file not waiting changes nothing; anything else waits again
// for its reads and writes, as it would have without the open's flag.
bool WaitAgainUnlessRegular(int fd) {
#ifndef _WIN32
    FileStatus status;
    if (FileStatusOf(fd, &status) == 0 && IsRegular(status)) return true;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
#else
    (void)fd;
    return true;
#endif
}

bool IsSameFile(const Source &source, const char *target) {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(source.name), std::filesystem::u8path(target),
                                       error);
#else
    struct stat info;
    return ::stat(target, &info) == 0 && info.st_dev == source.status.st_dev &&
           info.st_ino == source.status.st_ino;
#endif
}

}  // namespace

void File::reset(int fd) {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = fd;
}

Buffer Allocate(int64_t size) {
    return Buffer(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
}

bool OpenSource(const char *name, Source *source) {
    if (name == nullptr) return false;
    source->name = name;
    source->file = File(OpenFile(name, O_RDONLY));
    return source->file && FileStatusOf(source->file.get(), &source->status) == 0 &&
           IsRegular(source->status);
}

File CreateFile(const char *target) {
    File file(OpenFile(target, O_WRONLY | O_CREAT | O_TRUNC));
    if (file && !WaitAgainUnlessRegular(file.get())) file.reset();
    return file;
}

File CreateTarget(const Source &source, const char *target) {
    if (target == nullptr || IsSameFile(source, target)) return File();
    return CreateFile(target);
}

int64_t ReadFully(int fd, unsigned char *buffer, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        const int64_t got = ReadSome(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool WriteAll(int fd, const unsigned char *buffer, size_t size) {
    while (size > 0) {
        const int64_t put = WriteSome(fd, buffer, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        buffer += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool Finish(File &file) {
    return CloseFile(file.release()) == 0;
}

}  // namespace qdx_codec
