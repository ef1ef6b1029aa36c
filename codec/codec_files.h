// Files and buffers as the codec uses them: sources opened read-only and
// only when regular, targets that are never the source, and reads, writes and
// closes that report every failure. Internal to the codec.
#ifndef QDX_CODEC_FILES_H
#define QDX_CODEC_FILES_H

#include "system_calls.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace qdx_codec {

// Buffers and counts that the routines' 32-bit results and sizes can express.
const int64_t MaxBufferSize = std::numeric_limits<int32_t>::max();

// An open file descriptor, closed on every way out. Whole files move in few,
// large reads and writes, so there is no buffering in between.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File &&other) noexcept : fd_(other.release()) {}
    File &operator=(File &&other) noexcept {
        reset(other.release());
        return *this;
    }
    ~File() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

using Buffer = std::unique_ptr<unsigned char[]>;

// A buffer of `size` bytes (at least one), or null when there is no memory.
Buffer Allocate(int64_t size);

using FileStatus = qdx_sys::Status;

struct Source {
    const char *name = nullptr;
    File file;
    FileStatus status{};
    int64_t size() const { return static_cast<int64_t>(status.st_size); }
};

// Opens `name` for reading without denying others any access. False for a
// file that can't be opened or isn't a regular file, without waiting on a
// FIFO or a device.
bool OpenSource(const char *name, Source *source);

// Creates or replaces `target`; not open on failure, also at once for a FIFO
// that nobody reads.
File CreateFile(const char *target);

// Creates or replaces `target`, refusing the source itself; not open on failure.
File CreateTarget(const Source &source, const char *target);

// Reads until `size` bytes arrived or the file ended: a short read is not the
// end. Returns the count, or -1 on a read error.
int64_t ReadFully(int fd, unsigned char *buffer, int64_t size);

// Closes; false when that failed, so a full disk can't pass as success.
bool Finish(File &file);

}  // namespace qdx_codec

#endif
