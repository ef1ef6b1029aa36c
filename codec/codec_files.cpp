#include "codec_files.h"

#include <cerrno>
#include <new>

namespace qdx_codec {

namespace {

// Opens without waiting: a FIFO nobody writes to (or reads from) would hold a
// plain open forever.
int OpenFile(const char *name, int flags) {
    return qdx_sys::Open(name, flags | qdx_sys::NoWait | qdx_sys::CloseOnExec, 0666);
}

// On a regular file not waiting changes nothing; anything else waits again
// for its reads and writes, as it would have without the open's flag.
bool WaitAgainUnlessRegular(int fd) {
    FileStatus status;
    if (qdx_sys::StatusOfOpen(fd, &status) == 0 && qdx_sys::IsRegular(status)) return true;
    return qdx_sys::WaitAgain(fd);
}

bool IsSameFile(const Source &source, const char *target) {
    const auto sourceNumber = qdx_sys::NumberOfOpen(source.file.get());
    const auto targetNumber = qdx_sys::NumberOf(target);
    return sourceNumber && targetNumber && *sourceNumber == *targetNumber;
}

}  // namespace

void File::reset(int fd) {
    if (fd_ >= 0) qdx_sys::Close(fd_);
    fd_ = fd;
}

Buffer Allocate(int64_t size) {
    return Buffer(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
}

bool OpenSource(const char *name, Source *source) {
    if (name == nullptr) return false;
    source->name = name;
    source->file = File(OpenFile(name, O_RDONLY));
    return source->file && qdx_sys::StatusOfOpen(source->file.get(), &source->status) == 0 &&
           qdx_sys::IsRegular(source->status);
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
        const int64_t got = qdx_sys::Read(fd, buffer + done, static_cast<size_t>(size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool Finish(File &file) {
    return qdx_sys::Close(file.release()) == 0;
}

}  // namespace qdx_codec
