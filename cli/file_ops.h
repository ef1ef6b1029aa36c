// What qdxtool alone adds to the shared file rules (files.h, output_files.h):
// its hidden temporaries and their failures in its words.
#ifndef QDXTOOL_FILE_OPS_H
#define QDXTOOL_FILE_OPS_H

#include <string>

#include "output_files.h"

namespace qdxtool {

// Creates the empty temporary that `destination` will be made from, under a
// fresh hidden name (".qdxtool-...") in its folder (see
// qdx::CreateTemporaryFor), telling each name tried to `beforeCreating`
// first. Returns its path, or "" and sets *error.
std::string CreateTemporaryFor(const std::string &destination, std::string *error,
                               const qdx::CandidateNameHook &beforeCreating);

// Renames `from` to `to`. Without `replace` an existing `to` is never
// replaced, not even one that appears while this runs; *error then reads
// qdx::OutputExists. With it, `to` keeps its permission bits, and a
// write-protected `to` is never replaced (qdx::ReplaceTarget).
bool MoveIntoPlace(const std::string &from, const std::string &to, bool replace, std::string *error);

}  // namespace qdxtool

#endif
