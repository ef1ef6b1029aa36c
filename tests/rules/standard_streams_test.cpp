// A program started with standard streams closed: what it opens next must not
// become its standard output or error.
#include "standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child with `closed` shut: the descriptor a file opened after the call
// gets, or -1.
int DescriptorOfNextFile(int closed) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::close(closed);
        int fd = -1;
        if (qdx::OpenClosedStandardStreams()) fd = ::open("/dev/zero", O_RDONLY);
        ::write(pipeFds[1], &fd, sizeof fd);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int fd = -1;
    if (::read(pipeFds[0], &fd, sizeof fd) != sizeof fd) fd = -1;
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return fd;
}

TEST(StandardStreams, AClosedStreamIsNotTakenByTheNextFile) {
    for (int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        EXPECT_GT(DescriptorOfNextFile(closed), 2);
    }
}

}  // namespace
