// What qdxtool alone adds to the shared file rules (files.h, output_files.h):
// its hidden temporaries and their failures in its words, and the null device.
#ifndef QDXTOOL_FILE_OPS_H
#define QDXTOOL_FILE_OPS_H

#include <string>

#include "files.h"

namespace qdxtool {

// The container verdict words an unreadable source with this shared one.
using qdx::SourceProblem;

// Creates an empty file with a fresh hidden name (".qdxtool-...") in
// `folder`, a folder part as qdx::FolderPart gives it. Returns its path, or
// "" and sets *error.
std::string CreateTemporaryIn(const std::string &folder, std::string *error);

// Renames `from` to `to`. Without `replace` an existing `to` is never
// replaced, not even one that appears while this runs; *error then reads
// qdx::OutputExists.
bool MoveIntoPlace(const std::string &from, const std::string &to, bool replace, std::string *error);

// A path that swallows whatever is written to it.
const char *NullDevice();

}  // namespace qdxtool

#endif
