// qdxtool's commands. Each returns the exit status: 0 when no file failed,
// 1 when one did.
#ifndef QDXTOOL_COMMANDS_H
#define QDXTOOL_COMMANDS_H

#include "command_line.h"

namespace qdxtool {

int RunConversions(const Options &options);  // pack, unpack
int RunProbe(const Options &options);
int RunInfo(const Options &options);
int RunTest(const Options &options);
int RunFilter(const Options &options);  // cat, pack -c, unpack -c

}  // namespace qdxtool

#endif
