// Temporary files are removed when qdxtool is interrupted or killed by a
// signal it can catch, so an interrupted run leaves no stray files either.
#ifndef QDXTOOL_INTERRUPT_CLEANUP_H
#define QDXTOOL_INTERRUPT_CLEANUP_H

#include <functional>
#include <string>

namespace qdxtool {

// Call before any other thread starts. SIGINT, SIGTERM and SIGHUP are taken
// by a thread of their own, which removes the registered files and then lets
// the signal end the process as it would have; SIGPIPE removes them from a
// handler. SIGXFSZ is ignored, so a write past the file size limit fails
// like any other write, and the file is reported and cleaned up. On Windows
// Ctrl+C and closing the console remove them the same way.
void InstallInterruptCleanup();

// Runs `create`, which registers each name it is about to create. Once a
// signal has arrived no creation starts, and none is halfway through while
// the registered files are removed: no file can appear after the cleanup.
void CreateRegistered(const std::function<void()> &create);

// Registers a file to remove on interruption. Returns a ticket for
// ForgetOnInterrupt, or -1 when every slot is taken (the file then stays).
int RemoveOnInterrupt(const std::string &path);
void ForgetOnInterrupt(int ticket);

}  // namespace qdxtool

#endif
