// What qdxtool alone adds to the shared file rules (files.h, output_files.h):
// its hidden temporaries and their failures in its words.
#ifndef QDXTOOL_FILE_OPS_H
#define QDXTOOL_FILE_OPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "output_files.h"

namespace qdxtool {

// Creates the empty temporary that `destination` will be made from, under a
// fresh hidden name (".qdxtool-...tmp") in its folder, readable by its owner
// only, telling each name tried to `beforeCreating` first. Returns its path,
// or "" and sets *error.
std::string CreateTemporaryFor(const std::string &destination, std::string *error,
                               const qdx::CandidateNameHook &beforeCreating);

// Whether `name` (a file name without its folder) is one of those temporaries.
bool IsTemporaryName(const std::string &name);

// Renames the finished temporary `from` to `to`, first giving it the
// permission bits of `source` (the file it was made from), less any the file
// it replaces lacks. Without `replace` an existing `to` is never replaced,
// not even one that appears while this runs; *error then reads
// qdx::OutputExists. With it, a write-protected `to` is never replaced, and a
// link at `to` is replaced, never followed.
bool MoveIntoPlace(const std::string &from, const std::string &to, const std::string &source, bool replace,
                   std::string *error);

// The most bytes qdxtool holds in memory for one file: what a container's
// stream can be made from.
extern const int64_t InputLimit;

// Reads `fd` to its end into *bytes, or to where it runs past InputLimit.
// Returns the problem in words, "" when all was read.
std::string ReadAll(int fd, std::vector<unsigned char> *bytes);

}  // namespace qdxtool

#endif
