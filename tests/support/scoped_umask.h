// The process's umask set for one test and put back at its end.
#ifndef QDX_SUPPORT_SCOPED_UMASK_H
#define QDX_SUPPORT_SCOPED_UMASK_H

#include <sys/stat.h>

namespace qdx_support {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t old_;
};

}  // namespace qdx_support

#endif
