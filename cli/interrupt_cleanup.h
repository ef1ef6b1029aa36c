// Temporary outputs are removed when qdxtool is interrupted or killed by a
// signal it can catch, so an interrupted run leaves no stray files either.
#ifndef QDXTOOL_INTERRUPT_CLEANUP_H
#define QDXTOOL_INTERRUPT_CLEANUP_H

#include <string>

namespace qdxtool {

// Catches SIGINT, SIGTERM, SIGHUP and SIGPIPE: removes the registered files,
// then dies of the signal as it would have.
void InstallInterruptCleanup();

// Registers a file to remove on interruption. Returns a ticket for
// ForgetOnInterrupt, or -1 when every slot is taken (the file then stays).
int RemoveOnInterrupt(const std::string &path);
void ForgetOnInterrupt(int ticket);

}  // namespace qdxtool

#endif
