#include "codec_files.h"

#include <filesystem>
#include <new>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#define QDX_FSTAT _fstat64
#define QDX_FILENO _fileno
#else
#define QDX_FSTAT fstat
#define QDX_FILENO fileno
#endif

namespace qdx_codec {

namespace {

// Whole files move in few, large reads and writes, so the files go unbuffered.
File Unbuffered(std::FILE *opened) {
    File file(opened);
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

#ifdef _WIN32
File OpenUnbuffered(const char *name, const char *mode) {
    return Unbuffered(std::fopen(name, mode));
}
#else
// Opens without waiting: a FIFO nobody writes to (or reads from) would hold a
// plain open forever.
int OpenWithoutWaiting(const char *name, int flags) {
    return ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

// On a regular file not waiting changes nothing; anything else waits again
// for its reads and writes, as it would have without the open's flag.
bool WaitAgainUnlessRegular(int fd) {
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return true;
    const int status = ::fcntl(fd, F_GETFL);
    return status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1;
}

File FromDescriptor(int fd, const char *mode) {
    std::FILE *file = fd < 0 ? nullptr : ::fdopen(fd, mode);
    if (!file && fd >= 0) ::close(fd);
    return Unbuffered(file);
}
#endif

bool IsSameFile(const Source &source, const char *target) {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(source.name), std::filesystem::u8path(target),
                                       error);
#else
    struct stat info;
    return stat(target, &info) == 0 && info.st_dev == source.status.st_dev &&
           info.st_ino == source.status.st_ino;
#endif
}

}  // namespace

Buffer Allocate(int64_t size) {
    return Buffer(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
}

bool OpenSource(const char *name, Source *source) {
    if (name == nullptr) return false;
    source->name = name;
#ifdef _WIN32
    source->file = OpenUnbuffered(name, "rb");
#else
    source->file = FromDescriptor(OpenWithoutWaiting(name, O_RDONLY), "rb");
#endif
    return source->file && QDX_FSTAT(QDX_FILENO(source->file.get()), &source->status) == 0 &&
           (source->status.st_mode & S_IFMT) == S_IFREG;
}

File CreateFile(const char *target) {
#ifdef _WIN32
    return OpenUnbuffered(target, "wb");
#else
    const int fd = OpenWithoutWaiting(target, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0 && !WaitAgainUnlessRegular(fd)) {
        ::close(fd);
        return nullptr;
    }
    return FromDescriptor(fd, "wb");
#endif
}

File CreateTarget(const Source &source, const char *target) {
    if (target == nullptr || IsSameFile(source, target)) return nullptr;
    return CreateFile(target);
}

int64_t ReadFully(std::FILE *file, unsigned char *buffer, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        const size_t got = std::fread(buffer + done, 1, static_cast<size_t>(size - done), file);
        if (got == 0) return std::ferror(file) ? -1 : done;
        done += static_cast<int64_t>(got);
    }
    return done;
}

bool WriteAll(std::FILE *file, const unsigned char *buffer, size_t size) {
    return std::fwrite(buffer, 1, size, file) == size;
}

bool Finish(File &file) {
    const bool flushed = std::fflush(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return flushed && closed;
}

}  // namespace qdx_codec
