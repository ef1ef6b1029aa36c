/*
 * Writes a whole buffer through Write, moving past each partial write and retrying after EINTR
 * until no bytes remain.
 */
#include "system_calls.h"

#include <cerrno>

namespace qdx_sys {

bool WriteAll(int fd, const void *buffer, std::size_t size) {
    const char *next = static_cast<const char *>(buffer);
    while (size > 0) {
        const int64_t put = Write(fd, next, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        next += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace qdx_sys
